// The toolbars' views, laid out as their interface files describe.
#include "TQMainToolbarViews.h"

#include "TQTransparentButton.h"
#include "UILabel.h"
#include "UIToolbar.h"

#include <cmath>

namespace {

// Builds two ready-made toolbars: one from a table of image buttons with captions, the other
// around a UIToolbar with text items. Both factories follow the same order: create the views, give
// them tags and connect them, add them as subviews, assign them to the toolbar's members and only
// then call awakeFromNib, which does the first layout. The tags decide what a tap does, since
// TQMainToolbar handles its own messages and forwards the rest to its delegate.
struct BarButton {
    int tag;
    const char* image;
    const char* caption;
};

// Table order is the order on screen, from left to right.
const BarButton kMainButtons[] = {
    {kTQTagPlayMode, "tb_play.png", "Play"},     {kTQTagGlobeMode, "tb_arena.png", "Arena"},
    {kTQTagInfo, "tb_info.png", "Info"},         {kTQTagHelp, "tb_help.png", "Help"},
    {kTQTagSettings, "tb_settings.png", "Settings"}, {kTQMainToolbarCollapse, "tb_collapse.png", "Hide"},
};

// The captions' strip overlaps the bar's lower edge by 7 points and reaches
// the toolbar's bottom, in the bar's darkest colour.
constexpr CGFloat kWidth = 320, kHeight = 66, kBarHeight = 52, kLabelsHeight = kHeight - kBarHeight + 7;
constexpr CGFloat kCaptionHeight = 16;
// Button i starts at 8 + 52 * i, so the sixth covers 268 to 312 and leaves 8 points at the right.
// A seventh would start at 320, outside the bar.
constexpr CGFloat kButtonSide = 44, kButtonPitch = 52, kFirstButtonX = 8;

} // namespace

std::shared_ptr<TQMainToolbar> makeMainToolbar()
{
    auto toolbar = std::make_shared<TQMainToolbar>(CGRectMake(0, 0, kWidth, kHeight));
    // Collapsing moves the bar outside the toolbar's bounds instead of hiding it; clipping keeps
    // it from being drawn there.
    toolbar->clipsToBounds = true;

    auto bar = std::make_shared<UIImageView>(UIImage::imageNamed("tb_bar.png"));
    bar->setFrame(CGRectMake(0, 0, kWidth, kBarHeight));
    // Image views ignore touches by default, which would cut off the buttons inside.
    bar->userInteractionEnabled = true;
    auto labels = std::make_shared<UIView>(CGRectMake(0, kBarHeight - 7, kWidth, kLabelsHeight));
    // The strip lies above the bar from y 45, while the buttons reach down to 48; without this it
    // would take touches on their lowest 3 points.
    labels->userInteractionEnabled = false;
    labels->backgroundColor = UIColor::rgba(0.04, 0.05, 0.08, 0.96);
    for (size_t i = 0; i < std::size(kMainButtons); ++i) {
        const BarButton& b = kMainButtons[i];
        const CGFloat x = kFirstButtonX + kButtonPitch * CGFloat(i);
        auto button = std::make_shared<UIButton>(CGRectMake(x, 4, kButtonSide, kButtonSide));
        button->tag = b.tag;
        button->setImage(UIImage::imageNamed(b.image), UIControlStateNormal);
        button->showsTouchWhenHighlighted = true;
        toolbar->connectButton(*button);
        bar->addSubview(button);
        // Captions are 52 points wide, the same as the pitch, and start 4 points left of their
        // button, so they are centred under it and touch without overlapping: 4 to 56, then 56 to
        // 108.
        auto caption = std::make_shared<UILabel>(CGRectMake(x - 4, 0, kButtonSide + 8, kCaptionHeight));
        caption->text = b.caption;
        caption->font = UIFont::boldSystemFontOfSize(9);
        caption->textColor = UIColor::whiteColor();
        caption->shadowColor = UIColor::white(0, 0.8);
        caption->shadowOffset = {0, 1};
        caption->textAlignment = UITextAlignment::Center;
        labels->addSubview(caption);
    }

    auto menu = std::make_shared<UIButton>(CGRectMake(0, 0, 56, 30));
    menu->tag = kTQMainToolbarExpand;
    menu->setImage(UIImage::imageNamed("tb_menu.png"), UIControlStateNormal);
    toolbar->connectButton(*menu);
    // Half the button's height above the lower edge, so it covers y 36 to 66 and sits flush with
    // the bottom.
    menu->setCenter({kWidth / 2, kHeight - 15});

    toolbar->addSubview(bar);
    toolbar->addSubview(labels);
    toolbar->addSubview(menu);
    toolbar->expandedToolBar = bar;
    toolbar->labels = labels;
    toolbar->collapsedButton = menu;
    // Needs the members assigned above: without expandedToolBar it would skip the placement, and
    // the bar would stay in view although the state is collapsed.
    toolbar->awakeFromNib();
    return toolbar;
}

std::shared_ptr<TQMainToolbar> makeHelpToolbar()
{
    auto toolbar = std::make_shared<TQMainToolbar>(CGRectMake(0, 0, kWidth, 44));
    toolbar->clipsToBounds = true;

    // At the top the bar is turned a half turn; its items are turned back
    // inside it so they read upright.
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, kWidth, 44));
    auto items = std::make_shared<UIToolbar>(CGRectMake(0, 0, kWidth, 44));
    items->barStyle = UIBarStyle::BlackTranslucent;
    items->setTransform(CGAffineTransform::rotation(M_PI));
    auto back = std::make_shared<UIBarButtonItem>("Back", UIBarButtonItemStyle::Bordered);
    back->tag = kTQHelpPrevious;
    auto done = UIBarButtonItem::system(UIBarButtonSystemItem::Done);
    done->tag = kTQHelpFinish;
    auto next = std::make_shared<UIBarButtonItem>("Next", UIBarButtonItemStyle::Bordered);
    next->tag = kTQHelpNext;
    for (auto* item : {back.get(), done.get(), next.get()})
        toolbar->connectBarItem(*item);
    // The two flexible spaces share the free width, pushing Back and Next to the ends. They have
    // no tag or action, so they are left out of the connecting loop.
    items->setItems({back, UIBarButtonItem::flexibleSpace(), done, UIBarButtonItem::flexibleSpace(), next});
    bar->addSubview(items);

    auto help = std::make_shared<TQTransparentButton>(CGRectMake(0, 0, 60, 30));
    help->tag = kTQMainToolbarExpand;
    help->setTitle("Help", UIControlStateNormal);
    help->font = UIFont::boldSystemFontOfSize(13);
    toolbar->connectButton(*help);

    toolbar->addSubview(bar);
    toolbar->addSubview(help);
    toolbar->expandedToolBar = bar;
    toolbar->collapsedButton = help;
    // Works on collapsedButton, so it has to follow the assignment above.
    toolbar->centerMainButton();
    // This places the toolbar at location 2, where the bar itself gets no half turn; the items
    // read upright once the caller chooses location 1, as the help pages do before they appear.
    toolbar->awakeFromNib();
    return toolbar;
}
