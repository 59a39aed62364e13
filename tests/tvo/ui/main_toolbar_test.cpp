// The main toolbar: counted presses and the messages it passes on, the
// show/hide and expand rules, placement around the screen, fading, and the
// toolbars built as their interface files describe.
#include "ui_fixture.h"
#include "widget_fakes.h"

#include "TQMainToolbar.h"
#include "TQMainToolbarViews.h"
#include "TQTransparentButton.h"
#include "UIToolbar.h"

#include <algorithm>
#include <cmath>

namespace {

// A toolbar as an interface file would make it: 320 x 60, a 40-point bar,
// a 14-point caption strip and a 50 x 30 collapsed button, in a 320 x 480
// container.
struct ToolbarRig {
    // The toolbar is placed by the size of its superview, so the container stands in for the 320 x
    // 480 screen.
    std::shared_ptr<UIView> container = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<TQMainToolbar> toolbar = std::make_shared<TQMainToolbar>(CGRectMake(0, 0, 320, 60));
    std::shared_ptr<UIView> bar = std::make_shared<UIView>(CGRectMake(0, 0, 320, 40));
    std::shared_ptr<UIView> labels = std::make_shared<UIView>(CGRectMake(0, 40, 320, 14));
    std::shared_ptr<UIButton> collapsed = std::make_shared<UIButton>(CGRectMake(135, 30, 50, 30));
    // Without the bar the caption strip and the collapsed button are still there; only
    // expandedToolBar stays null.
    explicit ToolbarRig(bool withBar = true)
    {
        container->addSubview(toolbar);
        if (withBar) {
            toolbar->addSubview(bar);
            toolbar->expandedToolBar = bar;
        }
        toolbar->addSubview(labels);
        toolbar->addSubview(collapsed);
        toolbar->labels = labels;
        toolbar->collapsedButton = collapsed;
        // Has to come last: it places the toolbar at once, using the superview and the outlets set
        // above.
        toolbar->awakeFromNib();
    }
};

struct CountingListener : TQMainToolbarListener {
    int calls = 0;
    void mainbarAboutToExpand() override { ++calls; }
};

using MainToolbar = UITest;

TEST_F(MainToolbar, LoadsCollapsedAtTheBottomWithDefaults)
{
    ToolbarRig rig;
    EXPECT_FALSE(rig.toolbar->isExpanded());
    EXPECT_TRUE(rig.toolbar->isAnimated);
    EXPECT_EQ(rig.toolbar->expandMode, 0);
    EXPECT_TRUE(rig.toolbar->nameForStats.empty());
    EXPECT_EQ(rig.toolbar->uiLocation(), 2);
    // Half the toolbar's height above the bottom edge: 480 - 30 = 450.
    EXPECT_EQ(rig.toolbar->center(), CGPointMake(160, 450));

    ToolbarRig bare(false); // no expanded bar: not placed
    EXPECT_EQ(bare.toolbar->uiLocation(), 1);
    EXPECT_EQ(bare.toolbar->center(), CGPointMake(160, 30));
}

TEST_F(MainToolbar, PressesAreCountedUnderThePrefixAndPassedOnButMessagesNeverEchoBack)
{
    InstalledHooks hooks;
    RecordingDelegate delegate;
    ToolbarRig rig;
    rig.toolbar->msgDelegate = &delegate;
    // With no prefix the press is not counted but still reaches the delegate. It is the first of
    // the two 7s expected below.
    rig.toolbar->toolbarButtonPressed(7);
    EXPECT_TRUE(hooks.tracked.empty()); // no prefix yet
    rig.toolbar->nameForStats = "mainTB";
    rig.toolbar->toolbarButtonPressed(7);
    // The counted name is the prefix followed by the tag, and it is recorded even for a tag the
    // toolbar handles itself and keeps from its delegate.
    rig.toolbar->toolbarButtonPressed(kTQMainToolbarExpand);
    EXPECT_EQ(hooks.tracked, (std::vector<std::string>{"mainTB7", "mainTB102"}));
    EXPECT_EQ(delegate.messages, (std::vector<int>{7, 7})); // 102 is the toolbar's own
    EXPECT_TRUE(rig.toolbar->isExpanded());

    // A message from outside is not sent on to the delegate, which would otherwise get its own
    // message back, so the count stays 2. The receiving flag is still set after the call and must
    // not block the next press.
    rig.toolbar->receiveMsg(7);
    EXPECT_TRUE(rig.toolbar->isReceivingMsg());
    EXPECT_EQ(delegate.messages.size(), 2u);
    rig.toolbar->toolbarButtonPressed(8); // a press after a message from outside goes out again
    EXPECT_EQ(delegate.messages.back(), 8);

    rig.toolbar->msgDelegate = nullptr;
    rig.toolbar->toolbarButtonPressed(9); // dropped
}

TEST_F(MainToolbar, ShowingRevealsExactlyOneForm)
{
    ToolbarRig rig;
    // Expanded before hiding: the state outlives the hide, and showing uses it to pick which form
    // to reveal.
    rig.toolbar->receiveMsg(kTQMainToolbarExpand);
    rig.toolbar->receiveMsg(kTQMainToolbarHide);
    EXPECT_TRUE(rig.toolbar->isHidden());
    rig.toolbar->receiveMsg(kTQMainToolbarShow);
    EXPECT_FALSE(rig.toolbar->isHidden());
    EXPECT_FALSE(rig.bar->isHidden());
    EXPECT_TRUE(rig.collapsed->isHidden());

    rig.toolbar->receiveMsg(kTQMainToolbarCollapse);
    rig.toolbar->receiveMsg(kTQMainToolbarShow);
    EXPECT_TRUE(rig.bar->isHidden());
    EXPECT_FALSE(rig.collapsed->isHidden());
}

TEST_F(MainToolbar, ExpandingWhileHiddenOnlyRecordsTheState)
{
    CountingListener listener;
    ToolbarRig rig;
    rig.toolbar->listener = &listener;
    rig.toolbar->receiveMsg(kTQMainToolbarHide);
    // Taken after the hide, so the comparisons below show that expanding a hidden toolbar moves
    // and fades nothing. The listener is told all the same.
    const CGPoint barAt = rig.bar->center(), buttonAt = rig.collapsed->center();
    const double buttonAlpha = rig.collapsed->alpha();
    rig.toolbar->receiveMsg(kTQMainToolbarExpand);
    EXPECT_TRUE(rig.toolbar->isExpanded());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(rig.bar->center(), barAt);
    EXPECT_EQ(rig.collapsed->alpha(), buttonAlpha);

    rig.toolbar->receiveMsg(kTQMainToolbarShow);
    EXPECT_FALSE(rig.bar->isHidden());
    EXPECT_TRUE(rig.collapsed->isHidden());
    // Showing only switches which form is hidden and does no layout, so both centres are still the
    // ones taken before.
    EXPECT_EQ(rig.bar->center(), barAt);
    EXPECT_EQ(rig.collapsed->center(), buttonAt);
}

TEST_F(MainToolbar, ExpandAndCollapseSlideTheBarByLocation)
{
    struct Case {
        int location;
        CGFloat collapsedBarY, collapsedLabelsY, expandedLabelsY;
    };
    // Bh 60, Eh 40, Lh 14: the bar's centre y is 20 + d; the labels' is
    // 47 + d at location 1 and 40 + d elsewhere (7 points over the bar).
    const Case cases[] = {{1, -40, -13, 47}, {2, 80, 100, 40}, {3, -40, -20, 40}, {4, 80, 100, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        CountingListener listener;
        ToolbarRig rig;
        rig.toolbar->listener = &listener;
        rig.toolbar->setUILocation(c.location);
        EXPECT_EQ(listener.calls, 0); // placing never tells the listener
        // When collapsed, d is one toolbar height, upwards at locations 1 and 3 and downwards at 2
        // and 4: 20 - 60 = -40 and 20 + 60 = 80.
        EXPECT_EQ(rig.bar->center(), CGPointMake(160, c.collapsedBarY));
        // The same shift moves the labels: 47 - 60 = -13 at location 1, 40 - 60 = -20 at 3, and 40
        // + 60 = 100 at 2 and 4.
        EXPECT_EQ(rig.labels->center(), CGPointMake(160, c.collapsedLabelsY));
        EXPECT_EQ(rig.collapsed->alpha(), 1);

        rig.toolbar->doExpand(true);
        EXPECT_EQ(listener.calls, 1);
        // When expanded, d is 0, so the bar ends at the same centre for all four locations, half
        // its own height of 40.
        EXPECT_EQ(rig.bar->center(), CGPointMake(160, 20));
        EXPECT_EQ(rig.labels->center(), CGPointMake(160, c.expandedLabelsY));
        EXPECT_EQ(rig.collapsed->alpha(), 0);
        EXPECT_FALSE(rig.bar->isHidden());
        EXPECT_EQ(rig.bar->alpha(), 1);
        EXPECT_TRUE(rig.bar->isAnimating(loop.now())); // animated over 0.25 s
        runFor(0.3);
        EXPECT_FALSE(rig.bar->isAnimating(loop.now()));
    }
}

TEST_F(MainToolbar, FullScreenModeCoversTheScreenWhileExpanded)
{
    ToolbarRig rig;
    rig.toolbar->expandMode = 1;
    rig.toolbar->isAnimated = false;
    rig.toolbar->doExpand(true);
    EXPECT_EQ(rig.toolbar->frame(), CGRectMake(0, 0, 320, 480));
    // The middle of the enlarged toolbar, whatever the location offsets used in the other mode.
    EXPECT_EQ(rig.bar->center(), CGPointMake(160, 240));
    // Collapsing must also shrink the toolbar, which otherwise would go on covering the screen: 50
    // x 30, with its top at 480 - 30 = 450.
    rig.toolbar->doExpand(false);
    // The collapsed button's size at the lower left; the bar out of sight to the left.
    EXPECT_EQ(rig.toolbar->frame(), CGRectMake(0, 450, 50, 30));
    // The bar is 320 wide, so a centre at x = -160 puts its right edge exactly at 0.
    EXPECT_EQ(rig.bar->center(), CGPointMake(-160, 240 + 480));
}

TEST_F(MainToolbar, PortraitPlacesBottomForLocationTwoAndTopOtherwise)
{
    ToolbarRig rig;
    // A size unlike the screen's, so the expected centres can come only from the superview: 300 /
    // 2 = 150 and 400 - 30 = 370.
    rig.container->setBounds(CGRectMake(0, 0, 300, 400));
    rig.toolbar->setUILocation(2);
    EXPECT_EQ(rig.toolbar->center(), CGPointMake(150, 370)); // half its height above the bottom edge
    EXPECT_TRUE(rig.bar->transform().isIdentity());
    // Location 1 is last on purpose: the check after the loop looks at the turn it leaves on the
    // bar.
    for (int location : {3, 4, 1}) {
        rig.toolbar->setUILocation(location);
        EXPECT_EQ(rig.toolbar->center(), CGPointMake(150, 30)) << location;
    }
    EXPECT_EQ(rig.bar->transform(), CGAffineTransform::rotation(M_PI)); // location 1 turns the bar

    // Has neither outlets nor a superview; placing must cope with both and falls back to 480 - 30
    // = 450.
    auto alone = std::make_shared<TQMainToolbar>(CGRectMake(0, 0, 320, 60));
    alone->setUILocation(2); // no superview: the main screen
    EXPECT_EQ(alone->center(), CGPointMake(160, 450));
}

TEST_F(MainToolbar, LandscapePlacesAndTurnsByLocation)
{
    InstalledHooks hooks;
    // Set before the rig is built, because loading already places the toolbar by the orientation
    // in force.
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationLandscapeRight;
    ToolbarRig rig;
    EXPECT_EQ(rig.toolbar->orientation(), 3);
    // Loading put it at location 2: the left edge, turned a quarter.
    EXPECT_EQ(rig.toolbar->center(), CGPointMake(30, 240));
    // The quarter turn lays the toolbar's 60-point height along x, which is why its centre lies 30
    // from the left edge.
    EXPECT_EQ(rig.toolbar->transform(), CGAffineTransform::rotation(M_PI / 2));

    // The quarter turn left from location 2 has to be cleared first. Here the bar and the
    // collapsed button are turned, each by its own angle, and the toolbar stays upright.
    rig.toolbar->setUILocation(3);
    EXPECT_TRUE(rig.toolbar->transform().isIdentity());
    EXPECT_EQ(rig.bar->transform(), CGAffineTransform::rotation(M_PI));
    EXPECT_EQ(rig.collapsed->transform(), CGAffineTransform::rotation(M_PI / 2));
    EXPECT_EQ(rig.toolbar->center(), CGPointMake(160, 30));

    rig.toolbar->setUILocation(4);
    EXPECT_TRUE(rig.bar->transform().isIdentity());
    EXPECT_EQ(rig.toolbar->center(), CGPointMake(160, 450));

    rig.toolbar->setUILocation(1); // nothing moves
    EXPECT_EQ(rig.toolbar->center(), CGPointMake(160, 450));
}

TEST_F(MainToolbar, FadingAnimatesOnlyAChangeAndLogsIt)
{
    InstalledHooks hooks;
    ToolbarRig rig;
    // The argument is true to fade out. Asking for the state already in force does nothing and
    // logs nothing, which also holds for the repeated call below.
    rig.toolbar->fadeToolbar(false); // already shown
    EXPECT_TRUE(hooks.logged.empty());
    rig.toolbar->fadeToolbar(true);
    EXPECT_EQ(hooks.logged, std::vector<std::string>{"fadeToolbar: 1"});
    EXPECT_EQ(rig.bar->alpha(), 0);
    // Halfway through a half-second fade: 0.25 s in, the shown alpha is 0.5 while the model is
    // already at 0.
    EXPECT_NEAR(rig.bar->presentation(loop.now() + 0.25).alpha, 0.5, 1e-9);
    rig.toolbar->fadeToolbar(true);
    EXPECT_EQ(hooks.logged.size(), 1u);
    rig.toolbar->fadeToolbar(false);
    EXPECT_EQ(hooks.logged.back(), "fadeToolbar: 0");
}

TEST_F(MainToolbar, SavedStateIsRestoredAndANewBarIsLaidOut)
{
    ToolbarRig rig;
    rig.toolbar->isAnimated = false;
    rig.toolbar->doExpand(true);
    // Saves the expanded state. The collapse that follows must not overwrite it, or the restore
    // would have nothing to undo.
    rig.toolbar->saveToolbarState();
    rig.toolbar->doExpand(false);
    rig.toolbar->restoreToolbarState();
    EXPECT_TRUE(rig.toolbar->isExpanded());

    // Ten points taller than the old bar, so the centre y of 25 checked below shows that the
    // layout used the new bar's height.
    auto other = std::make_shared<UIView>(CGRectMake(0, 0, 320, 50));
    rig.toolbar->setViewForExpandedToolbar(other);
    EXPECT_EQ(rig.bar->superview(), nullptr);
    EXPECT_EQ(other->superview(), rig.toolbar.get());
    const auto& subs = rig.toolbar->subviews();
    // Gives a view's place in the subview list. Later entries lie on top, so a smaller position
    // means further below.
    auto at = [&](const UIView* v) { return std::find_if(subs.begin(), subs.end(), [&](auto& s) { return s.get() == v; }); };
    EXPECT_LT(at(other.get()), at(rig.collapsed.get())); // below the collapsed button
    EXPECT_EQ(other->center(), CGPointMake(160, 25));    // laid out, expanded

    rig.toolbar->setViewForExpandedToolbar(nullptr);
    EXPECT_EQ(other->superview(), nullptr);
    EXPECT_EQ(rig.toolbar->expandedToolBar, nullptr);
    // Works without an expanded bar: the button goes to the middle of the 320 x 60 toolbar.
    rig.toolbar->centerMainButton();
    EXPECT_EQ(rig.collapsed->center(), CGPointMake(160, 30));
}

TEST_F(MainToolbar, MainToolbarButtonsReachTheDelegateThroughTaps)
{
    InstalledHooks hooks;
    RecordingDelegate delegate;
    // A real window, so that the taps have to find their way to the buttons by position.
    UIWindow window;
    auto toolbar = makeMainToolbar();
    window.addSubview(toolbar);
    toolbar->setUILocation(2);
    toolbar->msgDelegate = &delegate;
    toolbar->nameForStats = "mainTB";
    toolbar->isAnimated = false;
    const CGRect frame = toolbar->frame();
    EXPECT_EQ(frame, CGRectMake(0, 414, 320, 66));

    // The point is given in the collapsed button's own coordinates and converted, so it holds
    // wherever the toolbar is placed.
    tap(window, toolbar->collapsedButton->convertPointToWindow({28, 15})); // the menu button
    EXPECT_TRUE(toolbar->isExpanded());
    auto* info = dynamic_cast<UIButton*>(toolbar->viewWithTag(kTQTagInfo));
    ASSERT_NE(info, nullptr);
    tap(window, info->convertPointToWindow({22, 22}));
    EXPECT_EQ(delegate.messages, std::vector<int>{kTQTagInfo});
    // Both presses are counted, but only the info tag went to the delegate: the expand press was
    // used up by the toolbar.
    EXPECT_EQ(hooks.tracked, (std::vector<std::string>{"mainTB102", "mainTB1004"}));
}

} // namespace
