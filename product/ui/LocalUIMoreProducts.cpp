// The more-products screen: five rows of the maker's other products, their
// fonts set on the first visit, and the link each row's button opens.
#include "LocalUIController.h"

#include "LocalUIScreenKit.h"
#include "TQUIUtils.h"
#include "UIApplication.h"

#include <array>

namespace {

struct Product {
    const char* title;
    const char* blurb;
    const char* key;      // analytics key of the row's button
    const char* store;    // path of the store page, before system 2.2
    const char* referral; // path of the referral page, from 2.2 on
};

constexpr std::array<Product, 5> kProducts{{
    {"Slidehorn Composer", "Write melodies for the Petal Slidehorn and publish them to the Arena.",
     "click_prod_composer", "/store/composer", "/referral/composer"},
    {"Petal Ocarina", "A breath-blown ocarina with twelve holes under your fingers.", "click_prod_ocarina",
     "/store/ocarina", "/referral/ocarina"},
    {"Tarvo Tuner", "A tuner that listens through the microphone and shows every cent.", "click_prod_tuner",
     "/store/tuner", "/referral/tuner"},
    {"Beat Garden", "Grow rhythms from seeds of sound and share them with friends.", "click_prod_beatgarden",
     "/store/beatgarden", "/referral/beatgarden"},
    {"Loop Kite", "Layer loops in the air by tilting and tapping.", "click_prod_loopkite", "/store/loopkite",
     "/referral/loopkite"},
}};

constexpr int kTitleTags[] = {11, 12, 13, 14, 15, 0};
constexpr int kLabelTags[] = {21, 22, 23, 24, 25, 0};

bool beforeVersion22(const std::array<int, 6>& version)
{
    return version[0] < 2 || (version[0] == 2 && version[1] < 2);
}

} // namespace

void LocalUIController::buildMoreProducts()
{
    screens.moreTarvo = std::make_shared<LocalUIScreen>("More from Tarvo", [this](UIView& view) {
        CGFloat y = 54;
        for (int row = 0; row < int(kProducts.size()); ++row) {
            const Product& product = kProducts[row];
            auto title = makeHeading(product.title, CGRectMake(16, y, 190, 24), 17);
            title->textAlignment = UITextAlignment::Left;
            title->tag = kTitleTags[row];
            view.addSubview(title);
            auto blurb = makeBodyText(product.blurb, CGRectMake(16, y + 24, 200, 52), 15);
            blurb->tag = kLabelTags[row];
            view.addSubview(blurb);
            view.addSubview(makeMenuButton("Get", CGRectMake(230, y + 14, 74, 40),
                                           [this](UIControl* s) { addbutton(s); }, row + 1));
            y += 84;
        }
    });
}

void LocalUIController::showProducts()
{
    if (setMoreTarvoFonts) {
        UIView* view = screens.moreTarvo->view().get();
        setItemsFont(view, kTitleTags, UIFont::boldSystemFontOfSize(16));
        setItemsFont(view, kLabelTags, UIFont::systemFontOfSize(14));
        setMoreTarvoFonts = false;
    }
    nav->pushViewController(screens.moreTarvo, true);
}

void LocalUIController::addbutton(UIControl* sender)
{
    const int tag = sender ? sender->tag : 0;
    if (tag < 1 || tag > int(kProducts.size()))
        return;
    const Product& product = kProducts[tag - 1];
    ctx.outlets.trackFeature(product.key);
    const std::string base = UIApplication::sharedApplication().hooks().setting("REDIRECT_URL") + "/psl";
    // openURL opens only a valid http or https address.
    ctx.outlets.openURL(base + (beforeVersion22(ctx.outlets.osVersion()) ? product.store : product.referral));
}
