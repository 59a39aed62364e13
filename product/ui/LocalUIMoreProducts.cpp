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
    {"Slidehorn Composer", "Write melodies for the Slidehorn and publish them.", "click_prod_composer",
     "/store/composer", "/referral/composer"},
    {"Petal Chimes", "Wind chimes that ring as you breathe.", "click_prod_chimes", "/store/chimes",
     "/referral/chimes"},
    {"Tarvo Tuner", "Listens as you play and shows every cent.", "click_prod_tuner", "/store/tuner",
     "/referral/tuner"},
    {"Beat Garden", "Grow rhythms from seeds of sound.", "click_prod_beatgarden", "/store/beatgarden",
     "/referral/beatgarden"},
    {"Loop Kite", "Layer loops by tilting and tapping.", "click_prod_loopkite", "/store/loopkite",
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
        // Drawn in the fonts the first visit gives them, so the screen looks
        // the same however it was reached.
        CGFloat y = kScreenContentTop;
        for (int row = 0; row < int(kProducts.size()); ++row) {
            const Product& product = kProducts[row];
            auto title = makeHeading(product.title, CGRectMake(16, y, 200, 22), 16);
            title->textAlignment = UITextAlignment::Left;
            title->tag = kTitleTags[row];
            view.addSubview(title);
            auto blurb = makeBodyText(product.blurb, CGRectMake(16, y + 24, 200, 40), 14);
            blurb->tag = kLabelTags[row];
            view.addSubview(blurb);
            view.addSubview(makeMenuButton("Get", CGRectMake(230, y + 12, 74, 40),
                                           [this](UIControl* s) { addbutton(s); }, row + 1));
            y += 82;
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

std::string LocalUIController::makerPageAddress(const std::string& path)
{
    TQUIAppHooks& hooks = UIApplication::sharedApplication().hooks();
    return hooks.setting("REDIRECT_URL") + hooks.setting("APP_SERVER_LOCATION") + path;
}

void LocalUIController::addbutton(UIControl* sender)
{
    const int tag = sender ? sender->tag : 0;
    if (tag < 1 || tag > int(kProducts.size()))
        return;
    const Product& product = kProducts[tag - 1];
    ctx.outlets.trackFeature(product.key);
    // openURL opens only a valid http or https address.
    ctx.outlets.openURL(makerPageAddress(beforeVersion22(ctx.outlets.osVersion()) ? product.store : product.referral));
}
