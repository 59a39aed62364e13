// The checkbox, the unscaled background button and the navigation bar that
// can hide its background.
#include "PSLCheckbox.h"
#include "PSLNavigationBar.h"
#include "TQUnscaledBackgroundImageButton.h"
#include "ui_cells_fixture.h"

namespace {

using Controls = UICellsTest;

// The image gets no pixels, since the rectangle tests use just its size and name. Fractions in the
// sizes are cut off by the conversion to int.
std::shared_ptr<UIImage> sized(CGFloat w, CGFloat h, const char* name)
{
    return std::make_shared<UIImage>(int(w), int(h), 1, std::vector<uint32_t>{}, name);
}

std::string nameOf(const std::shared_ptr<UIImage>& image) { return image ? image->name() : "(none)"; }

// Every action of a tap reads the state the tap made, and the tap toggles
// once however many receivers there are.
TEST_F(Controls, CheckboxActionSeesTheToggledState)
{
    UIWindow window(CGRectMake(0, 0, 320, 480));
    auto box = std::make_shared<PSLCheckbox>(CGRectMake(10, 10, 40, 40));
    // The box has to be in a window because the taps are sent to the window, which finds the
    // control under the point; (30, 30) lies inside the box's 10 to 50 square.
    window.addSubview(box);
    std::vector<bool> seen;
    // Two different target keys register two receivers for the same event. If the toggle ran once
    // for each of them, the first tap would record true and then false instead of true twice.
    box->addTarget(&seen, [&](UIControl*) { seen.push_back(box->checked()); }, UIControlEventTouchUpInside);
    box->addTarget(&window, [&](UIControl*) { seen.push_back(box->checked()); }, UIControlEventTouchUpInside);
    tap(window, {30, 30});
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
    EXPECT_TRUE(box->checked());
    tap(window, {30, 30});
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(box->checked());
    // A touch that ends outside does not toggle.
    window.sendTouch(1, UITouchPhase::Began, {30, 30});
    window.sendTouch(1, UITouchPhase::Ended, {300, 400});
    EXPECT_FALSE(box->checked());
}

TEST_F(Controls, CheckboxImagesFollowTheState)
{
    auto off = UIImage::imageNamed("checkbox_unchecked.png");
    auto on = UIImage::imageNamed("checkbox_checked.png");
    // Without this check two missing pictures would pass the comparisons below, as null equals
    // null.
    ASSERT_TRUE(off && on);
    PSLCheckbox box(CGRectMake(0, 0, 40, 40));
    // The normal state supplies the unchecked picture and the highlighted state the checked one.
    // The box keeps both apart from what its states show later.
    box.setImage(off, UIControlStateNormal);
    box.setImage(on, UIControlStateHighlighted);
    EXPECT_EQ(box.uncheckedImage(), off);
    EXPECT_EQ(box.checkedImage(), on);
    struct Step {
        bool checked;
        const char* normal;
        const char* highlighted;
    };
    // The highlighted image shows what a press will give.
    const Step steps[] = {
        {true, "checkbox_checked.png", "checkbox_unchecked.png"},
        {true, "checkbox_checked.png", "checkbox_unchecked.png"},
        {false, "checkbox_unchecked.png", "checkbox_checked.png"},
    };
    for (const Step& s : steps) {
        // Checked is set twice on purpose: a setter that swapped the two pictures on every call
        // would put the unchecked one back as normal the second time.
        box.setChecked(s.checked);
        EXPECT_EQ(nameOf(box.imageForState(UIControlStateNormal)), s.normal);
        EXPECT_EQ(nameOf(box.imageForState(UIControlStateHighlighted)), s.highlighted);
        EXPECT_EQ(box.uncheckedImage(), off) << "the kept images never swap";
    }
}

TEST_F(Controls, CheckboxFromAnInterfaceFileKeepsItsStateImages)
{
    auto off = sized(20, 20, "off"), on = sized(20, 26, "on"), other = sized(5, 5, "other");
    PSLCheckbox loaded;
    // The qualified call goes past the checkbox's own setImage, so the picture sits in the button
    // state without being kept. awakeFromNib then has to take both pictures over from the states.
    loaded.UIButton::setImage(off, UIControlStateNormal);
    loaded.UIButton::setImage(on, UIControlStateHighlighted);
    loaded.awakeFromNib();
    EXPECT_EQ(loaded.uncheckedImage(), off);
    EXPECT_EQ(loaded.checkedImage(), on);

    PSLCheckbox preset;
    // This picture goes through the checkbox's own setter and is kept at once. The next line
    // changes the button state alone, so awakeFromNib finds two candidates and must prefer the
    // kept one.
    preset.setImage(other, UIControlStateNormal);
    preset.UIButton::setImage(off, UIControlStateNormal);
    preset.awakeFromNib();
    EXPECT_EQ(preset.uncheckedImage(), other) << "an image already kept stays";
}

// The current image is centred on the unchecked image's place and stands
// on its bottom edge.
TEST_F(Controls, CheckboxImageRect)
{
    struct Case {
        CGSize unchecked, checked;
        bool isChecked;
        CGRect content, expected;
    };
    // The unchecked size fixes the place, and the current picture shares its left and bottom
    // edges. A 20 by 20 image in 40 by 40 sits at (10, 10) with its bottom at 30, so a checked
    // image 26 high starts at y = 30 - 26 = 4 with x still 10. In the fourth row the bottom is 27,
    // which gives y = 1. The last row shows that a taller picture may rise above the content, to
    // -6.
    const Case cases[] = {
        {{20, 20}, {20, 20}, false, CGRectMake(0, 0, 40, 40), CGRectMake(10, 10, 20, 20)},
        {{20, 20}, {24, 26}, false, CGRectMake(0, 0, 40, 40), CGRectMake(10, 10, 20, 20)},
        {{20, 20}, {24, 26}, true, CGRectMake(0, 0, 40, 40), CGRectMake(10, 4, 24, 26)},
        {{20, 20}, {24, 26}, true, CGRectMake(5, 7, 30, 20), CGRectMake(10, 1, 24, 26)},
        {{24, 24}, {28, 30}, true, CGRectMake(0, 0, 24, 24), CGRectMake(0, -6, 28, 30)},
    };
    for (const Case& c : cases) {
        PSLCheckbox box(CGRectMake(0, 0, 40, 40));
        box.setImage(sized(c.unchecked.width, c.unchecked.height, "off"), UIControlStateNormal);
        box.setImage(sized(c.checked.width, c.checked.height, "on"), UIControlStateHighlighted);
        box.setChecked(c.isChecked);
        EXPECT_EQ(box.imageRectForContentRect(c.content), c.expected)
            << "checked " << c.isChecked << " content " << c.content.origin.x << "," << c.content.origin.y;
    }
}

// The current background image keeps its size relative to the normal one,
// centred on the bounds.
TEST_F(Controls, UnscaledBackgroundRect)
{
    struct Case {
        CGSize normal, current;
        CGRect bounds, expected;
    };
    // Each side of the bounds is multiplied by current over normal, then centred. In the second
    // row 80 * 60 / 40 = 120 and 40 * 30 / 20 = 60, so the origin is (40 - 60, 20 - 30) = (-20,
    // -10). The third row adds an origin to the bounds: the centre is (50, 25), and a 40 by 20
    // result starts at (30, 15). In the last row width alone grows, so y does not move.
    const Case cases[] = {
        {{40, 20}, {40, 20}, CGRectMake(0, 0, 80, 40), CGRectMake(0, 0, 80, 40)},
        {{40, 20}, {60, 30}, CGRectMake(0, 0, 80, 40), CGRectMake(-20, -10, 120, 60)},
        {{40, 20}, {20, 10}, CGRectMake(10, 5, 80, 40), CGRectMake(30, 15, 40, 20)},
        {{40, 20}, {50, 20}, CGRectMake(0, 0, 40, 20), CGRectMake(-5, 0, 50, 20)},
    };
    for (const Case& c : cases) {
        TQUnscaledBackgroundImageButton button(CGRectMake(0, 0, 80, 40));
        button.setBackgroundImage(sized(c.normal.width, c.normal.height, "n"), UIControlStateNormal);
        button.setBackgroundImage(sized(c.current.width, c.current.height, "h"), UIControlStateHighlighted);
        // Highlighting makes the "h" image the current one; otherwise the normal image would be
        // measured against itself and the bounds would come back unchanged.
        button.setHighlighted(true);
        EXPECT_EQ(button.backgroundRectForBounds(c.bounds), c.expected) << c.current.width;
        button.beAwesome();
    }
}

// Without a normal background image (or an empty one) there is no ratio:
// the background fills the bounds rather than dividing by zero.
TEST_F(Controls, UnscaledBackgroundWithoutANormalImageFillsTheBounds)
{
    TQUnscaledBackgroundImageButton button(CGRectMake(0, 0, 80, 40));
    const CGRect bounds = CGRectMake(0, 0, 80, 40);
    EXPECT_EQ(button.backgroundRectForBounds(bounds), bounds);
    // An image that exists but has no size is a separate case from no image at all: a null check
    // alone would let it through to 60 / 0 and 30 / 0.
    button.setBackgroundImage(sized(0, 0, "empty"), UIControlStateNormal);
    button.setBackgroundImage(sized(60, 30, "h"), UIControlStateHighlighted);
    button.setHighlighted(true);
    EXPECT_EQ(button.backgroundRectForBounds(bounds), bounds);
}

TEST_F(Controls, NavigationBarDrawsItsBackgroundOnlyWhenAsked)
{
    UIView root(CGRectMake(0, 0, 320, 44));
    auto bar = std::make_shared<PSLNavigationBar>(CGRectMake(0, 0, 320, 44));
    bar->setItems({std::make_shared<UINavigationItem>("Title")});
    root.addSubview(bar);
    EXPECT_FALSE(bar->drawBar());
    // The root has no background colour, so a clear corner means that nothing was painted there,
    // and the point lies away from the title. The lambda draws afresh on each call, so the second
    // reading sees the changed setting.
    auto corner = [&] { return draw(root, 320, 44)[3]; }; // alpha of pixel (0, 0)
    EXPECT_EQ(corner(), 0) << "only the items show";
    bar->setDrawBar(true);
    EXPECT_TRUE(bar->drawBar());
    EXPECT_EQ(corner(), 255);
}

} // namespace
