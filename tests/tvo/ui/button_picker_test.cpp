// The button picker: its list, opening under the picker, choosing an item,
// titles, enabling items and the chevrons; and the no-touch view that
// reports touches outside any picker.
#include "ui_fixture.h"
#include "widget_fakes.h"

#include "TQButtonPicker.h"
#include "TQMainToolbar.h"
#include "TQNoTouchView.h"

namespace {

// Drives a button picker with taps at window points and with direct calls, then reads back its
// frames, titles, selection and value changes. A tap on the picker puts its list into the window;
// a tap on an enabled item stores the index, fires one value change and closes the list, while
// selectItem stores the index without firing. The last test puts a picker and a plain view inside
// a no-touch view and counts the messages its delegate gets. Note is a list entry that supplies
// its title through getName(), beside entries that are plain strings.
struct Note : TQNamedItem {
    std::string name;
    explicit Note(std::string n) : name(std::move(n)) {}
    std::string getName() const override { return name; }
};

// A 200 x 40 picker at (50, 100) in a panel at (10, 20) of a window.
struct PickerRig {
    UIWindow window;
    std::shared_ptr<UIView> panel = std::make_shared<UIView>(CGRectMake(10, 20, 300, 400));
    // With the panel's origin added, the picker covers (60, 120) to (260, 160) in window points,
    // so the taps at (160, 140) hit its centre.
    std::shared_ptr<TQButtonPicker> picker = std::make_shared<TQButtonPicker>(CGRectMake(50, 100, 200, 40));
    int valueChanges = 0;
    PickerRig()
    {
        window.addSubview(panel);
        panel->addSubview(picker);
        // The callback holds the rig's address, so a rig must stay where it was built; a copy's
        // picker would still count into the original.
        picker->addTarget(this, [this](UIControl*) { ++valueChanges; }, UIControlEventValueChanged);
        picker->setList({std::string("C"), std::string("D"), std::shared_ptr<const TQNamedItem>(std::make_shared<Note>("E"))});
    }
    // Item tags start at 1, so index 0 looks up tag 1. The result is null if no view has the tag
    // or the view is of another type.
    TQTransparentButton* item(int index) const
    {
        return dynamic_cast<TQTransparentButton*>(picker->listView()->viewWithTag(index + 1));
    }
};

using ButtonPicker = UITest;

TEST_F(ButtonPicker, ListHasOneOverlappingButtonPerItem)
{
    PickerRig rig;
    const auto& list = rig.picker->listView();
    // Buttons are 40 high but placed 36 apart, so neighbours share 4 points. The list is 104 high,
    // while its buttons run from -4 to 108.
    EXPECT_EQ(list->frame(), CGRectMake(0, 0, 200, 36 * 3 - 4));
    EXPECT_FALSE(list->opaque);
    // The backdrop and three buttons. The backdrop comes first so that it lies beneath them.
    ASSERT_EQ(list->subviews().size(), 4u);
    const auto& backdrop = list->subviews()[0];
    EXPECT_EQ(backdrop->frame(), list->frame());
    EXPECT_EQ(backdrop->backgroundColor, UIColor::blackColor());
    EXPECT_EQ(backdrop->alpha(), 1);
    const char* names[] = {"C", "D", "E"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TQTransparentButton* b = rig.item(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->frame(), CGRectMake(0, 36 * i - 4, 200, 40));
        EXPECT_EQ(b->titleForState(UIControlStateNormal), names[i]);
        EXPECT_EQ(b->roundedCorners, i == 2 ? 12 : 0);
        EXPECT_EQ(b->strokeColor, UIColor::white(1, 1)); // the picker's
        EXPECT_TRUE(b->showsTouchWhenHighlighted);
        EXPECT_EQ(b->font, UIFont::systemFontOfSize(16));
    }
    EXPECT_EQ(rig.picker->font, UIFont::systemFontOfSize(16));
    EXPECT_EQ(rig.picker->titleColorForState(UIControlStateHighlighted), UIColor::rgba(0.1, 0.5, 0.1, 1));
}

TEST_F(ButtonPicker, OpensUnderItselfInTheWindowAndClosesAgain)
{
    PickerRig rig;
    EXPECT_EQ(rig.picker->getSelectedIndex(), -1);
    tap(rig.window, {160, 140}); // the picker
    ASSERT_TRUE(rig.picker->isListShown());
    const auto& list = rig.picker->listView();
    EXPECT_EQ(list->superview(), &rig.window);
    // The list is a child of the window, not of the panel, so its origin is in window points: x is
    // 10 + 50, y is 20 + 100 + 40.
    EXPECT_EQ(list->frame().origin, CGPointMake(60, 160)); // the picker's lower left corner
    EXPECT_EQ(rig.picker->roundedCorners, 3);
    tap(rig.window, {160, 140}); // pressing again closes it
    EXPECT_FALSE(rig.picker->isListShown());
    EXPECT_EQ(list->superview(), nullptr);
    EXPECT_EQ(rig.picker->roundedCorners, 15);
    // Opening and closing without a choice must not count as a change.
    EXPECT_EQ(rig.valueChanges, 0);
}

TEST_F(ButtonPicker, ChoosingAnItemSelectsItAndFiresOneValueChange)
{
    PickerRig rig;
    tap(rig.window, {160, 140});
    // This is 54 points down the list, inside the second button (32 to 72) and clear of the
    // 4-point overlaps with the first, which ends at 36, and the third, which starts at 68.
    tap(rig.window, {160, 160 + 36 + 18}); // the second item
    EXPECT_EQ(rig.picker->getSelectedIndex(), 1);
    EXPECT_EQ(rig.valueChanges, 1);
    EXPECT_EQ(rig.picker->titleForState(UIControlStateNormal), "D");
    EXPECT_FALSE(rig.picker->isListShown());

    rig.picker->autosetTitle = false;
    rig.picker->showList(true);
    // Calls the press handler directly; it has to find index 2 from the button it is given.
    rig.picker->listButtonWasPressed(rig.item(2));
    EXPECT_EQ(rig.picker->getSelectedIndex(), 2);
    EXPECT_EQ(rig.picker->titleForState(UIControlStateNormal), "D"); // title left alone
    EXPECT_EQ(rig.valueChanges, 2);
}

TEST_F(ButtonPicker, SelectItemSetsOrClearsTheTitle)
{
    PickerRig rig;
    struct Case {
        int index;
        const char* title;
    };
    // Both -1 and 3, one past the end, clear the title but are still stored as the selected index.
    // The row ends on a valid item so that there is a title to keep when autosetTitle goes off
    // below.
    const Case cases[] = {{0, "C"}, {2, "E"}, {-1, ""}, {3, ""}, {1, "D"}};
    for (const Case& c : cases) {
        rig.picker->selectItem(c.index);
        EXPECT_EQ(rig.picker->getSelectedIndex(), c.index);
        EXPECT_EQ(rig.picker->titleForState(UIControlStateNormal), c.title) << c.index;
        EXPECT_EQ(rig.picker->titleForState(UIControlStateHighlighted), c.title) << c.index;
    }
    rig.picker->autosetTitle = false;
    rig.picker->selectItem(-1);
    EXPECT_EQ(rig.picker->getSelectedIndex(), -1);
    EXPECT_EQ(rig.picker->titleForState(UIControlStateNormal), "D");
    EXPECT_EQ(rig.valueChanges, 0);
}

TEST_F(ButtonPicker, DisabledItemsTakeNoChoice)
{
    PickerRig rig;
    rig.picker->enableItem(1, false);
    EXPECT_FALSE(rig.item(1)->isEnabled());
    EXPECT_TRUE(rig.item(0)->isEnabled());
    rig.picker->enableItem(-1, false); // the list view itself is no control
    // No button exists for this index, and the call must pass without effect.
    rig.picker->enableItem(7, false);
    tap(rig.window, {160, 140});
    tap(rig.window, {160, 160 + 36 + 18});
    EXPECT_EQ(rig.picker->getSelectedIndex(), -1);
    EXPECT_EQ(rig.valueChanges, 0);
    rig.picker->enableItem(1, true);
    EXPECT_TRUE(rig.item(1)->isEnabled());

    // An open list hangs in the window, not under the picker, so the picker's own alpha would not
    // reach it; setAlphaValue has to set both.
    rig.picker->setAlphaValue(0.5);
    EXPECT_EQ(rig.picker->alpha(), 0.5);
    EXPECT_EQ(rig.picker->listView()->alpha(), 0.5);
}

TEST_F(ButtonPicker, ANewListReplacesAnOpenOne)
{
    PickerRig rig;
    rig.picker->showList(true);
    // Fetched before setList, because listView() returns the new list afterwards.
    auto old = rig.picker->listView();
    rig.picker->setList({std::string("A")});
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_FALSE(rig.picker->isListShown());
    // One item gives 36 * 1 - 4 = 32; the same sum for no items would be -4, which is why the
    // empty list below is checked for 0.
    EXPECT_EQ(rig.picker->listView()->frame().size.height, 32);
    rig.picker->setList({}); // no items: an empty list, not a negative one
    EXPECT_EQ(rig.picker->listView()->frame().size.height, 0);
    rig.picker->showList(true);
    // Three points below the picker's lower edge, where a first item would take the tap.
    tap(rig.window, {160, 163});
    EXPECT_EQ(rig.picker->getSelectedIndex(), -1);
}

TEST_F(ButtonPicker, DrawsTheButtonThenTwoChevronsAtItsRightEnd)
{
    PickerRig rig;
    RecordingContext context;
    rig.picker->drawRect(context, rig.picker->bounds());
    ASSERT_EQ(context.segments.size(), 8u);
    // The points go in pairs, each pair one line from a chevron's tip up to an arm: (160, 18) to
    // (152, 10), then to (168, 10). The second chevron is the same shape 7 points lower.
    const CGPoint expected[] = {{160, 18}, {152, 10}, {160, 18}, {168, 10}, {160, 25}, {152, 17}, {160, 25}, {168, 17}};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(context.segments[i], expected[i]) << i;
    EXPECT_EQ(context.stroke, UIColor::white(1, 1));
    EXPECT_EQ(context.arcs.size(), 4u); // the rounded rectangle came first
    EXPECT_EQ(context.depth, 0);
}

TEST_F(ButtonPicker, NoTouchViewReportsEveryTouchButOnAPicker)
{
    RecordingDelegate delegate;
    UIWindow window;
    auto backdrop = std::make_shared<TQNoTouchView>(CGRectMake(0, 0, 320, 300));
    backdrop->msgDelegate = &delegate;
    auto picker = std::make_shared<TQButtonPicker>(CGRectMake(20, 20, 200, 40));
    picker->setList({std::string("One"), std::string("Two")});
    auto label = std::make_shared<UIView>(CGRectMake(20, 100, 100, 30));
    window.addSubview(backdrop);
    backdrop->addSubview(picker);
    backdrop->addSubview(label);

    tap(window, {100, 40}); // the picker: no message, and it opens
    EXPECT_TRUE(delegate.messages.empty());
    EXPECT_TRUE(picker->isListShown());
    // Closes the list again. Left open, it would cover the label from y 60 to 128, and the touch
    // at (60, 110) would land on its second item.
    tap(window, {100, 40});

    // Sent phase by phase, since the return value of Began shows which view was hit. It is the
    // label, yet the no-touch view around it still reports, once for the whole touch.
    EXPECT_EQ(window.sendTouch(1, UITouchPhase::Began, {60, 110}), label.get());
    window.sendTouch(1, UITouchPhase::Ended, {60, 110});
    EXPECT_EQ(delegate.messages, std::vector<int>{kTQNoTouchOutsidePicker});
    tap(window, {300, 250}); // the backdrop itself swallows it
    EXPECT_EQ(delegate.messages.size(), 2u);
    tap(window, {160, 400}); // below the backdrop: the touch never reached it
    EXPECT_EQ(delegate.messages.size(), 2u);
}

} // namespace
