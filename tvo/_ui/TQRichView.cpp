// Rich content: reading and checking the files, and the panel's link.
#include "TQRichView.h"

#include "UIApplication.h"
#include "plist_bytes.h"
#include "user_defaults.h"

#include <cassert>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

// Refused above this: a content text is a few lines.
constexpr std::streamsize kMaxContentBytes = 256 * 1024;

// Asks for one byte more than the limit, which tells a file of exactly the limit from a larger
// one: 262144 bytes are accepted, 262145 are refused. A shorter file ends the read early, and
// gcount() then gives its real length.
std::optional<std::string> readSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(size_t(kMaxContentBytes) + 1, '\0');
    in.read(bytes.data(), kMaxContentBytes + 1);
    if (in.gcount() > kMaxContentBytes)
        return std::nullopt;
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

// Title, body and link: the first three entries, each a string.
std::optional<std::vector<std::string>> readContentTexts(const std::string& path)
{
    auto bytes = readSmallFile(path);
    if (!bytes)
        return std::nullopt;
    plist_t root = plist_from_bytes(*bytes);
    if (!root)
        return std::nullopt;
    std::optional<std::vector<std::string>> texts;
    // Entries after the third are ignored.
    if (plist_get_node_type(root) == PLIST_ARRAY && plist_array_get_size(root) >= 3) {
        std::vector<std::string> found;
        for (uint32_t i = 0; i < 3; ++i) {
            // The entry still belongs to root, so it must not be freed by itself.
            plist_t entry = plist_array_get_item(root, i);
            if (!entry || plist_get_node_type(entry) != PLIST_STRING)
                break;
            char* value = nullptr;
            plist_get_string_val(entry, &value);
            // The library hands out an allocated copy of the string; it is copied again here so
            // that it can be freed at once.
            found.emplace_back(value ? value : "");
            free(value);
        }
        // An entry of the wrong type ended the loop early, so fewer than three texts means the
        // whole file is refused.
        if (found.size() == 3)
            texts = std::move(found);
    }
    // Reached on the refusing paths too, so the tree is released either way.
    plist_free(root);
    return texts;
}

} // namespace

bool TQRichView::loadRichContent(const std::string& path, const std::string& readyPrefKey)
{
    TQUIAppHooks& hooks = UIApplication::sharedApplication().hooks();
    if (!hooks.userDefaults().boolForKey(readyPrefKey))
        return false; // not downloaded yet
    const std::string imagePath = path + ".png";
    const std::string textPath = path + ".txt";
    hooks.logLine("loading rich content from " + path);
    auto texts = readContentTexts(textPath);
    if (!texts) {
        hooks.logLine("loading rich content failed");
        return false;
    }
    // The fields change only after the texts were accepted, so a refused file leaves the earlier
    // content in place. contentLoaded() comes last because it reads these fields.
    richViewImage = UIImage::imageWithContentsOfFile(imagePath);
    richViewTitle = (*texts)[0];
    richViewBody = (*texts)[1];
    richViewUrl = (*texts)[2];
    contentLoaded();
    return true;
}

TQInfoAddView::TQInfoAddView(CGRect frame) : TQRichView(frame) { opaque = false; }

void TQInfoAddView::contentLoaded()
{
    // Stops a debug build when the button is not connected; with NDEBUG defined the test below
    // just skips the image.
    assert(imageButton && "imageButton");
    if (imageButton) {
        imageButton->setImage(richViewImage, UIControlStateNormal);
        // The same image for the highlighted state, so a press does not change the picture.
        imageButton->setImage(richViewImage, UIControlStateHighlighted);
    }
    if (viewTitle)
        viewTitle->text = richViewTitle;
    if (viewBody)
        viewBody->text = richViewBody;
}

void TQInfoAddView::buttonPressed()
{
    // The content's own link goes before the default; with both empty a press does nothing.
    const std::string& address = !richViewUrl.empty() ? richViewUrl : defaultUrl;
    if (address.empty())
        return;
    // Only web addresses reach the browser (UIApplication::openURL checks).
    UIApplication::sharedApplication().openURL(address);
}
