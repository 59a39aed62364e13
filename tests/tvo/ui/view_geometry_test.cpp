// Views: frame, bounds and center under transforms, conversions, and hit
// testing past hidden, transparent and turned views.
#include "ui_fixture.h"

#include "UIButton.h"
#include "UILabel.h"

namespace {

using ViewGeometry = UITest;

// The frame is derived from center, size and transform, so a change to one of them shows up in the
// others. The center of the first frame is (10 + 100/2, 20 + 50/2) = (60, 45).
TEST_F(ViewGeometry, FrameBoundsAndCenterFollowEachOther)
{
    auto v = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 50));
    EXPECT_EQ(v->center(), CGPointMake(60, 45));
    v->setCenter({100, 100});
    // Moving the center keeps the size: the origin becomes (100 - 50, 100 - 25).
    EXPECT_EQ(v->frame(), CGRectMake(50, 75, 100, 50));
    // The turn is about the center, which stays at (100, 100). The frame becomes the upright box
    // around the turned view, 50 wide and 100 tall, while the bounds keep the view's own size.
    v->setTransform(CGAffineTransform::rotation(M_PI / 2));
    EXPECT_EQ(v->frame(), CGRectMake(75, 50, 50, 100)); // the turned box
    EXPECT_EQ(v->bounds().size, CGSizeMake(100, 50));
}

TEST_F(ViewGeometry, PointsConvertThroughScrolledAndTurnedAncestors)
{
    UIWindow window;
    auto parent = std::make_shared<UIView>(CGRectMake(100, 100, 100, 100));
    parent->setBounds(CGRectMake(0, 30, 100, 100)); // scrolled down by 30
    auto child = std::make_shared<UIView>(CGRectMake(10, 40, 20, 20));
    window.addSubview(parent);
    parent->addSubview(child);
    // The child's origin (10, 40) less the parent's bounds origin (0, 30) gives (10, 10), and the
    // parent's frame origin adds (100, 100).
    EXPECT_EQ(child->convertPointToWindow({0, 0}), CGPointMake(110, 110));
    // The parent turns about its center, (150, 150) in the window. The child's origin lies (-40,
    // -40) from there; a quarter turn maps (x, y) to (-y, x), so it moves to (40, -40) from the
    // center, which is (190, 110).
    parent->setTransform(CGAffineTransform::rotation(M_PI / 2));
    CGPoint inWindow = child->convertPointToWindow({0, 0});
    EXPECT_NEAR(inWindow.x, 190, 1e-9);
    EXPECT_NEAR(inWindow.y, 110, 1e-9);
    // The way back has to undo both the turn and the scroll. The comparisons allow a tiny error
    // because the cosine of M_PI / 2 is not exactly zero in floating point.
    CGPoint back = child->convertPointFromWindow(inWindow);
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

// Refuses each touch by returning null, which must make the search go on with the views below it
// instead of ending there.
class AlwaysMissView : public UIView {
public:
    using UIView::UIView;
    UIView* hitTest(CGPoint, const UIEvent*) override { return nullptr; }
};

TEST_F(ViewGeometry, HitTestingSkipsHiddenTransparentAndRefusingViews)
{
    UIWindow window;
    // Added first and covering the area of the other views, this one lies at the bottom and
    // receives whatever they let through.
    auto under = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    auto hidden = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto faint = std::make_shared<UIView>(CGRectMake(100, 0, 100, 100));
    auto almost = std::make_shared<UIView>(CGRectMake(200, 0, 100, 100));
    auto refusing = std::make_shared<AlwaysMissView>(CGRectMake(0, 100, 100, 100));
    auto inert = std::make_shared<UIView>(CGRectMake(100, 100, 100, 100));
    // Covers (100, 100) to (150, 150) in the window, so the point (120, 120) would find it if the
    // search entered a parent that takes no interaction.
    auto inertChild = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    window.addSubview(under);
    // The braced list needs a single element type, hence the explicit conversion of the derived
    // pointer.
    for (auto& v : {hidden, faint, almost, std::shared_ptr<UIView>(refusing), inert})
        window.addSubview(v);
    inert->addSubview(inertChild);
    hidden->setHidden(true);
    faint->setAlpha(0.005);
    almost->setAlpha(0.02);
    inert->userInteractionEnabled = false;
    struct Case {
        CGPoint at;
        UIView* expected;
    } cases[] = {
        {{50, 50}, under.get()},   // hidden view passed over
        {{150, 50}, under.get()},  // alpha below 0.01
        {{250, 50}, almost.get()}, // alpha 0.02 still takes touches
        {{50, 150}, under.get()},  // overridden hit test refuses
        {{120, 120}, under.get()}, // no user interaction: subviews ignored too
        {{300, 400}, under.get()},
    };
    for (auto& c : cases)
        EXPECT_EQ(window.hitTest(c.at), c.expected) << c.at.x << "," << c.at.y;
}

// The turned bar covers x from 150 to 170 and y from 140 to 340. Hit testing has to carry the
// point back through the transform before comparing it with the bounds.
TEST_F(ViewGeometry, QuarterTurnedViewIsHitWhereItIsDrawn)
{
    UIWindow window;
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 200, 20));
    bar->setCenter({160, 240});
    bar->setTransform(CGAffineTransform::rotation(M_PI / 2)); // now 20 wide, 200 tall
    auto end = std::make_shared<UIView>(CGRectMake(0, 0, 20, 20)); // the bar's left end
    bar->addSubview(end);
    window.addSubview(bar);
    // The end's middle lies 90 points left of the bar's center. The turn puts it 90 points above,
    // at (160, 150).
    EXPECT_EQ(window.hitTest({160, 150}), end.get()); // the left end turned to the top
    EXPECT_EQ(window.hitTest({160, 300}), bar.get());
    // Unturned, the bar would cover x from 60 to 260 and y from 230 to 250, so this point and the
    // next would both hit it. With no subview under the point, the window itself is the answer.
    EXPECT_EQ(window.hitTest({100, 240}), &window); // where the unturned bar would be
    EXPECT_EQ(window.hitTest({240, 240}), &window);
}

// The point (70, 10) lies inside the child but beyond its parent's 50 points. A parent that
// doesn't contain the point ends the search of its whole subtree, so content that hangs outside
// must be added higher up to take touches.
TEST_F(ViewGeometry, SubviewsOutsideTheirParentAreNotHit)
{
    UIWindow window;
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    auto outside = std::make_shared<UIView>(CGRectMake(60, 0, 50, 50));
    window.addSubview(parent);
    parent->addSubview(outside);
    EXPECT_EQ(window.hitTest({70, 10}), &window);
}

TEST_F(ViewGeometry, TreeOperationsKeepOrderAndOwnership)
{
    auto root = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(), c = std::make_shared<UIView>();
    a->tag = 1, b->tag = 2, c->tag = 3;
    root->addSubview(a);
    root->addSubview(b);
    // The order is now a, c, b, from the bottom to the top.
    root->insertSubviewBelow(c, b.get());
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[1], c);
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(root->subviews().back(), a);
    root->addSubview(a); // already there: moves to the top, no duplicate
    EXPECT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->viewWithTag(3), c.get());
    std::weak_ptr<UIView> weakB = b;
    // From here the root holds the last strong reference to b, so removing it from the tree must
    // destroy it. The raw pointer from viewWithTag must not be used after that.
    b.reset();
    root->viewWithTag(2)->removeFromSuperview();
    EXPECT_TRUE(weakB.expired());
    // The root already owns a. Were a to own the root as well, the two shared pointers would keep
    // each other alive for good.
    a->addSubview(root); // a cycle is refused
    EXPECT_TRUE(a->subviews().empty());
}

// Follows one touch that leaves the button and one that stays inside, then checks that neither a
// disabled button nor one without targets reports anything.
TEST_F(ViewGeometry, ButtonTracksATouchAndSendsItsEvents)
{
    UIWindow window;
    auto button = std::make_shared<UIButton>(CGRectMake(100, 100, 80, 40));
    window.addSubview(button);
    std::vector<std::string> events;
    // The fixture's address serves as the key under which the four actions are registered; the
    // removal below names the same key.
    button->addTarget(this, [&](UIControl*) { events.push_back("down"); }, UIControlEventTouchDown);
    button->addTarget(this, [&](UIControl*) { events.push_back("up-inside"); }, UIControlEventTouchUpInside);
    button->addTarget(this, [&](UIControl*) { events.push_back("up-outside"); }, UIControlEventTouchUpOutside);
    button->addTarget(this, [&](UIControl*) { events.push_back("exit"); }, UIControlEventTouchDragExit);
    window.sendTouch(1, UITouchPhase::Began, {120, 120});
    EXPECT_TRUE(button->isHighlighted());
    // The button keeps the touch it received at the start, so it still hears of a move and an end
    // far outside its frame.
    window.sendTouch(1, UITouchPhase::Moved, {300, 300}); // beyond the tracking slop
    EXPECT_FALSE(button->isHighlighted());
    window.sendTouch(1, UITouchPhase::Ended, {300, 300});
    tap(window, {110, 110});
    button->setEnabled(false);
    tap(window, {110, 110});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "up-outside", "down", "up-inside"}));
    // One call with the mask of all events drops the four actions together. The button is enabled
    // again afterwards, so the unchanged count of five shows that the targets are gone and not
    // that touches are ignored.
    button->removeTarget(this, UIControlEventAllEvents);
    button->setEnabled(true);
    tap(window, {110, 110});
    EXPECT_EQ(events.size(), 5u);
}

// Disabled wins over selected, and a state without a title of its own falls back. Highlighted
// alone shows "Play", and highlighted with selected shows "Playing".
TEST_F(ViewGeometry, ButtonValuesFallBackToNormalPerState)
{
    UIButton b;
    b.setTitle("Play", UIControlStateNormal);
    b.setTitle("Playing", UIControlStateSelected);
    b.setTitle("Wait", UIControlStateDisabled);
    struct Case {
        bool enabled, highlighted, selected;
        const char* title;
    } cases[] = {
        {true, false, false, "Play"},  {true, true, false, "Play"},     {true, false, true, "Playing"},
        {true, true, true, "Playing"}, {false, false, false, "Wait"},   {false, false, true, "Wait"},
    };
    for (auto c : cases) {
        b.setEnabled(c.enabled);
        b.setHighlighted(c.highlighted);
        b.setSelected(c.selected);
        EXPECT_EQ(b.currentTitle(), c.title) << c.enabled << c.highlighted << c.selected;
    }
    auto img = UIImage::filled(4, 4, 0xff00ff00);
    b.setImage(img, UIControlStateHighlighted);
    // The last case left the button disabled and selected; both are reset so that highlighted is
    // the only state in play.
    b.setEnabled(true);
    b.setSelected(false);
    b.setHighlighted(true);
    EXPECT_EQ(b.currentImage(), img);
    b.setHighlighted(false);
    // Only the highlighted state was given an image, so the fallback to normal finds none.
    EXPECT_EQ(b.currentImage(), nullptr);
}

// At size 20 the text is 120 points wide in a 60-point label. Size 10 makes it exactly 60, which
// counts as fitting.
TEST_F(ViewGeometry, LabelShrinksToFitOnlyOnOneLine)
{
    UILabel l(CGRectMake(0, 0, 60, 20));
    l.text = "0123456789"; // 10 characters: 6 points each at size 10 with the estimate
    l.font = UIFont::systemFontOfSize(20);
    EXPECT_EQ(l.fittedFont().pointSize, 20); // not asked to shrink
    l.adjustsFontSizeToFitWidth = true;
    l.minimumFontSize = 5;
    EXPECT_EQ(l.fittedFont().pointSize, 10);
    l.minimumFontSize = 14;
    // At 14 the text still takes 84 points; the minimum holds even though the text doesn't fit.
    EXPECT_EQ(l.fittedFont().pointSize, 14); // stops at the minimum
    // With more than one line the shrinking is off, although the flag and the minimum are still
    // set.
    l.numberOfLines = 2;
    EXPECT_EQ(l.fittedFont().pointSize, 20);
}

} // namespace
