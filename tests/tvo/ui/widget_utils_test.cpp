// The view utilities: fitting a multi-line text, rounded-rectangle corner
// masks, the depth-first search for tagged objects and the helpers built
// on it, fading sub views, the transparent button's defaults, and the light
// view controller.
#include "ui_fixture.h"
#include "widget_fakes.h"

#include "TQTransparentButton.h"
#include "TQUIUtils.h"
#include "TQUIViewController.h"
#include "UILabel.h"
#include "UIToolbar.h"

#include <cmath>

namespace {

using WidgetUtils = UITest;

// Measures a text as one line per 10 points of font size above zero, so a
// test decides exactly which sizes fit; records every size asked for.
struct SizeFitsBelow : UITextMeasurer {
    double largestFitting;
    // Mutable because measure() is const yet has to note each size it is asked for.
    mutable std::vector<double> tried;
    explicit SizeFitsBelow(double largest) : largestFitting(largest) {}
    CGSize measure(const std::string&, const UIFont& font, CGFloat, int) const override
    {
        tried.push_back(font.pointSize);
        // Only the height decides. The label in the test below is 50 points high, so 40 fits and
        // 80 does not; there is nothing in between.
        return {100, font.pointSize <= largestFitting ? 40.0 : 80.0};
    }
};

// Installs a measurer for the whole process through a plain pointer, and withdraws it at the end
// of the scope. The measurer must outlive this object.
struct MeasurerScope {
    explicit MeasurerScope(const UITextMeasurer& m) { setTextMeasurer(&m); }
    ~MeasurerScope() { setTextMeasurer(nullptr); }
};

// The sizes tried run down from 24 in half points until one fits or the next would fall below the
// minimum. Fitting at 18 takes (24 - 18) / 0.5 = 12 steps, so 13 sizes are measured.
TEST_F(WidgetUtils, AdjustMultiLineTextStepsDownByHalfPoints)
{
    struct Case {
        const char* what;
        double minimum, largestFitting;
        double expectedFont;   // the label's font afterwards
        size_t expectedTries;  // sizes measured
        double lastTried;
    };
    // The label's font starts at 17, so a result of 17 means that it was never set. With a minimum
    // of 10 the steps land on it after 29 sizes, and it is set although the text doesn't fit. With
    // 10.2 the last size tried is 10.5, the next would be too small, and the font stays as it was.
    const Case cases[] = {
        {"the start size fits", 10, 30, 24, 1, 24},
        {"fits at 18 after twelve steps", 10, 18, 18, 13, 18},
        {"nothing fits: the minimum is set", 10, 0, 10, 29, 10},
        {"minimum between steps: the font is left alone", 10.2, 0, 17, 28, 10.5},
        {"minimum above the start: nothing is tried", 30, 100, 17, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SizeFitsBelow measurer(c.largestFitting);
        // Declared after the measurer, so it is destroyed first and the global pointer never
        // outlives its target.
        MeasurerScope scope(measurer);
        UILabel label(CGRectMake(0, 0, 100, 50));
        label.text = "Some words that wrap";
        label.font = UIFont::systemFontOfSize(17);
        label.minimumFontSize = c.minimum;
        adjustMultiLineText(&label, 24);
        EXPECT_EQ(label.font.pointSize, c.expectedFont);
        ASSERT_EQ(measurer.tried.size(), c.expectedTries);
        // Halves are exact in binary floating point, so the sizes can be compared for equality.
        for (size_t i = 0; i < measurer.tried.size(); ++i)
            EXPECT_EQ(measurer.tried[i], 24 - 0.5 * double(i));
        // back() needs an element, and the last case measures nothing.
        if (c.expectedTries) {
            EXPECT_EQ(measurer.tried.back(), c.lastTried);
        }
    }
}

// The mask bits are 1 for top left, 2 for top right, 4 for bottom left and 8 for bottom right. The
// path runs clockwise, so bit 8 governs the third arc and bit 4 the fourth. A corner outside the
// mask still gets an arc call, with radius 0.
TEST_F(WidgetUtils, DrawRoundedRectRoundsOnlyTheCornersInTheMask)
{
    struct Case {
        int corners;
        CGFloat topLeft, topRight, bottomRight, bottomLeft; // arcs in path order
    };
    const Case cases[] = {
        {15, 6, 6, 6, 6}, {12, 0, 0, 6, 6}, {3, 6, 6, 0, 0}, {1, 6, 0, 0, 0}, {8, 0, 0, 6, 0}, {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corners);
        RecordingContext context;
        drawRoundedRect(context, CGRectMake(10, 20, 100, 40), 6, 2, CGPathDrawingMode::FillStroke, c.corners);
        EXPECT_EQ(context.lineWidth, 2);
        // Stops the test here if arcs are missing, because the lines below index all four.
        ASSERT_EQ(context.arcs.size(), 4u);
        EXPECT_EQ(context.arcs[0].radius, c.topLeft);
        EXPECT_EQ(context.arcs[1].radius, c.topRight);
        EXPECT_EQ(context.arcs[2].radius, c.bottomRight);
        EXPECT_EQ(context.arcs[3].radius, c.bottomLeft);
        // The corners of the rect inset by the line width, clockwise from the top left.
        EXPECT_EQ(context.arcs[0].corner, CGPointMake(12, 22));
        // The rectangle spans x from 10 to 110 and y from 20 to 60. An inset of 2 on each side
        // leaves 12 to 108 and 22 to 58.
        EXPECT_EQ(context.arcs[1].corner, CGPointMake(108, 22));
        EXPECT_EQ(context.arcs[2].corner, CGPointMake(108, 58));
        EXPECT_EQ(context.arcs[3].corner, CGPointMake(12, 58));
        EXPECT_EQ(context.drawn, std::vector<CGPathDrawingMode>{CGPathDrawingMode::FillStroke});
    }
}

// With radius 0 the path is one addRect, and the full corner mask makes no difference. The inset
// of 3 on each side turns 50 by 30 into 44 by 24.
TEST_F(WidgetUtils, DrawRoundedRectWithoutRadiusIsAPlainInsetRectangle)
{
    RecordingContext context;
    drawRoundedRect(context, CGRectMake(0, 0, 50, 30), 0, 3, CGPathDrawingMode::Stroke, 15);
    EXPECT_TRUE(context.arcs.empty());
    EXPECT_EQ(context.rects, std::vector<CGRect>{CGRectMake(3, 3, 44, 24)});
    EXPECT_EQ(context.drawn, std::vector<CGPathDrawingMode>{CGPathDrawingMode::Stroke});
}

// root
//   a (tag 1)
//     a1 (tag 5)
//       a1x (tag 6)
//   bar: toolbar (tag 2), items tagged 5 and 7, a subview tagged 7
//   b (tag 5)
struct TaggedTree {
    // Keeps the default tag 0, which is why a search for 0 from here finds the root itself.
    std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UIView> a = std::make_shared<UIView>(), a1 = std::make_shared<UIView>(),
                            a1x = std::make_shared<UIView>(), b = std::make_shared<UIView>(),
                            barChild = std::make_shared<UIView>();
    std::shared_ptr<UIToolbar> bar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
    std::shared_ptr<UIBarButtonItem> item5 = std::make_shared<UIBarButtonItem>("Five", UIBarButtonItemStyle::Bordered);
    std::shared_ptr<UIBarButtonItem> item7 = std::make_shared<UIBarButtonItem>("Seven", UIBarButtonItemStyle::Bordered);
    TaggedTree()
    {
        // Tags 5 and 7 are given out more than once on purpose: which holder is found reveals the
        // search order.
        a->tag = 1, a1->tag = 5, a1x->tag = 6, bar->tag = 2, b->tag = 5, barChild->tag = 7;
        item5->tag = 5, item7->tag = 7;
        root->addSubview(a);
        a->addSubview(a1);
        a1->addSubview(a1x);
        root->addSubview(bar);
        // Bar items are not views and don't appear among the subviews, so a search has to look at
        // the toolbar's item list separately.
        bar->setItems({item5, item7});
        bar->addSubview(barChild);
        root->addSubview(b);
    }
};

// The result carries either a view or a bar item and tests false when it has neither. Tag 5 sits
// on a1, on an item and on b; a1 wins because the subtree of a is finished before its siblings are
// looked at.
TEST_F(WidgetUtils, GetSubItemWithTagSearchesDepthFirstWithBarItemsBeforeSubviews)
{
    TaggedTree tree;
    EXPECT_EQ(getSubItemWithTag(tree.root.get(), 0).view, tree.root.get()); // the view itself first
    EXPECT_EQ(getSubItemWithTag(tree.root.get(), 5).view, tree.a1.get());   // a's subtree before b
    EXPECT_EQ(getSubItemWithTag(tree.root.get(), 6).view, tree.a1x.get());
    EXPECT_EQ(getSubItemWithTag(tree.root.get(), 7).barItem, tree.item7.get()); // items before subviews
    // A match on a bar item leaves the view empty, so callers must check which of the two they
    // received.
    EXPECT_EQ(getSubItemWithTag(tree.root.get(), 7).view, nullptr);
    // Started at the toolbar, the search sees only what lies below it, and the item is now the
    // first match.
    EXPECT_EQ(getSubItemWithTag(tree.bar.get(), 5).barItem, tree.item5.get());
    EXPECT_FALSE(getSubItemWithTag(tree.root.get(), 99));
    // A null start gives an empty result, even for the default tag.
    EXPECT_FALSE(getSubItemWithTag(nullptr, 0));
}

// Tag 7 is also on a subview of the toolbar, but the item is found first and so is the one
// changed. A tag that leads to a view or to nothing is passed over without effect.
TEST_F(WidgetUtils, UpdateUIBarItemChangesOnlyBarItems)
{
    TaggedTree tree;
    updateUIBarItem(tree.root.get(), 7, false);
    EXPECT_FALSE(tree.item7->enabled);
    updateUIBarItem(tree.root.get(), 7, true);
    EXPECT_TRUE(tree.item7->enabled);
    updateUIBarItem(tree.root.get(), 6, false); // a view: nothing to enable
    updateUIBarItem(tree.root.get(), 99, false);
    EXPECT_TRUE(tree.item5->enabled);
}

TEST_F(WidgetUtils, SetItemsFontReachesButtonsAndLabelsOnly)
{
    UIView root(CGRectMake(0, 0, 320, 480));
    auto button = std::make_shared<UIButton>();
    auto label = std::make_shared<UILabel>();
    auto plain = std::make_shared<UIView>();
    button->tag = 1, label->tag = 2, plain->tag = 3;
    root.addSubview(button), root.addSubview(label), root.addSubview(plain);
    // Tag 3 leads to a plain view, which has no font, and tag 4 to nothing; neither may stop the
    // others from being set.
    const int tags[] = {1, 2, 3, 4, 0};
    setItemsFont(&root, tags, UIFont::boldSystemFontOfSize(9));
    EXPECT_EQ(button->font, UIFont::boldSystemFontOfSize(9));
    EXPECT_EQ(label->font, UIFont::boldSystemFontOfSize(9));
}

// Opening adds the view to the parent and fades it in; closing fades it out but leaves it in the
// tree, so removing it is up to the caller.
TEST_F(WidgetUtils, OpenAndCloseSubViewFadeAndKeepTheView)
{
    UIView parent(CGRectMake(0, 0, 320, 480));
    auto sibling = std::make_shared<UIView>();
    parent.addSubview(sibling);
    auto panel = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    // Starts hidden so that opening has to show it.
    panel->setHidden(true);
    openSubView(panel, &parent, sibling.get(), true);
    ASSERT_EQ(parent.subviews().size(), 2u);
    EXPECT_EQ(parent.subviews()[0], panel); // below the sibling
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(panel->exclusiveTouch);
    // The view's own alpha takes its final value at once, while presentation() tells what is on
    // screen at a given time during the fade.
    EXPECT_EQ(panel->alpha(), 1);
    EXPECT_NEAR(panel->presentation(loop.now() + 0.375).alpha, 0.5, 1e-9); // halfway through 0.75 s

    std::vector<std::pair<std::string, void*>> ends;
    closeSubView(panel.get(), [&](const std::string& name, bool, void* context) { ends.emplace_back(name, context); });
    EXPECT_EQ(panel->alpha(), 0);
    // The clock has not moved since the call, so the end of the fade cannot have been reported
    // yet.
    EXPECT_TRUE(ends.empty());
    // The manual clock runs the loop past the end of the fade. The callback then arrives once,
    // with the animation's name and the closed view as its context.
    runFor(0.6);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].first, "kOpenSubViewAnimation");
    EXPECT_EQ(ends[0].second, panel.get());
    EXPECT_EQ(panel->superview(), &parent);

    auto other = std::make_shared<UIView>();
    openSubView(other, &parent, nullptr, false);
    EXPECT_EQ(parent.subviews().back(), other); // on top without a sibling
    // Without animation the view is opened in its final state and no fade is left running; closing
    // it again without a callback behaves the same way.
    EXPECT_FALSE(other->isAnimating(loop.now()));
    closeSubView(other.get());
    EXPECT_EQ(other->alpha(), 0);
    EXPECT_FALSE(other->isAnimating(loop.now()));
}

TEST_F(WidgetUtils, TransparentButtonHasTheSameDefaultsFromCodeAndFromAnInterfaceFile)
{
    TQTransparentButton made(CGRectMake(0, 0, 100, 40));
    TQTransparentButton loaded(CGRectMake(0, 0, 100, 40));
    // Sets values that differ from the defaults, so the checks below can pass for this button only
    // if awakeFromNib() sets each one again.
    loaded.radius = 1, loaded.lineWidth = 9, loaded.roundedCorners = 0;
    loaded.fillColor = UIColor::redColor();
    loaded.awakeFromNib();
    for (const TQTransparentButton* b : {&made, &loaded}) {
        EXPECT_EQ(b->radius, 7);
        EXPECT_EQ(b->lineWidth, 2);
        EXPECT_EQ(b->fillColor, UIColor::white(1, 0.1));
        EXPECT_EQ(b->strokeColor, UIColor::white(1, 0.7));
        EXPECT_EQ(b->drawMode, CGPathDrawingMode::FillStroke);
        EXPECT_EQ(b->roundedCorners, 15);
        EXPECT_EQ(b->titleColorForState(UIControlStateDisabled), UIColor::grayColor());
    }
    RecordingContext context;
    made.drawRect(context, made.bounds());
    EXPECT_EQ(context.fill, UIColor::white(1, 0.1));
    EXPECT_EQ(context.stroke, UIColor::white(1, 0.7));
    // The drawing is wrapped in one saved state, so its colours and line width don't leak into
    // what is drawn next.
    EXPECT_EQ(context.calls.front(), "save");
    EXPECT_EQ(context.calls.back(), "restore");
    EXPECT_EQ(context.depth, 0);
}

// The smallest concrete screen: it takes a ready view and counts how often it is told that its
// view will show.
struct PlainScreen : TQUIViewController {
    int shown = 0;
    explicit PlainScreen(std::shared_ptr<UIView> v) { setView(std::move(v)); }
    void willShowView() override { ++shown; }
};

TEST_F(WidgetUtils, LandscapeScreenIsTurnedAtTheFirstAccessOnly)
{
    // Needed here for its destructor, which puts the changed orientation back for later tests.
    InstalledHooks hooks;
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationLandscapeRight;
    PlainScreen screen(std::make_shared<UIView>(CGRectMake(0, 0, 480, 320)));
    const auto& view = screen.view();
    // The 480 by 320 view is centered on the upright 320 by 480 window and turned by a quarter, so
    // it covers the window exactly.
    EXPECT_EQ(view->center(), CGPointMake(160, 240));
    EXPECT_EQ(view->transform(), CGAffineTransform::rotation(M_PI / 2));
    // Clearing the transform by hand is the probe: if a later access turned the view again, the
    // transform would no longer be the identity.
    view->setTransform(CGAffineTransform::identity());
    screen.view();
    EXPECT_TRUE(screen.view()->transform().isIdentity()); // not turned again

    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
    PlainScreen portrait(std::make_shared<UIView>(CGRectMake(0, 0, 320, 480)));
    EXPECT_TRUE(portrait.view()->transform().isIdentity());
}

// A press on a connected button sends its tag to the delegate as a message. It is also counted
// under the screen's prefix followed by the tag, here "info" and 1005, but only if there is a
// prefix.
TEST_F(WidgetUtils, ScreenButtonsAreCountedAndPassedOn)
{
    InstalledHooks hooks;
    RecordingDelegate delegate;
    PlainScreen screen(std::make_shared<UIView>(CGRectMake(0, 0, 320, 480)));
    // The delegate is held by plain pointer; it is declared before the screen and so outlives it.
    screen.msgDelegate = &delegate;
    UIWindow window;
    window.addSubview(screen.view());
    auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 80, 40));
    button->tag = 1005;
    screen.view()->addSubview(button);
    screen.connectButton(*button);

    tap(window, {50, 30});
    EXPECT_TRUE(hooks.tracked.empty()); // no prefix: not counted
    screen.nameForStats = "info";
    tap(window, {50, 30});
    EXPECT_EQ(hooks.tracked, std::vector<std::string>{"info1005"});
    // Both presses reached the delegate; the missing prefix held back only the counting.
    EXPECT_EQ(delegate.messages, (std::vector<int>{1005, 1005}));

    // Only showing the screen's own view calls willShowView(). Showing another view or closing the
    // screen does not, so the count is one.
    screen.aboutToShowView(screen.view().get());
    screen.aboutToShowView(button.get());
    screen.aboutToCloseView(screen.view().get());
    EXPECT_EQ(screen.shown, 1);
}

// An address needs the http or https scheme, a host, and no spaces or line breaks. The scheme may
// be in capitals, and an accepted address is handed on unchanged.
TEST_F(WidgetUtils, OnlyWebAddressesAreOpened)
{
    InstalledHooks hooks;
    UIApplication& app = UIApplication::sharedApplication();
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x",
                             "http://", "https://exa mple.org", "http://example.org/\n; rm -rf ~", "", "tarvo://open"};
    for (const char* url : refused)
        EXPECT_FALSE(app.openURL(url)) << url;
    // The refused addresses were stopped before the launch hook, not merely reported as failed.
    EXPECT_TRUE(hooks.opened.empty());
    EXPECT_TRUE(app.openURL("https://example.org/psl/tutorialvideo"));
    EXPECT_TRUE(app.openURL("HTTP://example.org"));
    EXPECT_EQ(hooks.opened, (std::vector<std::string>{"https://example.org/psl/tutorialvideo", "HTTP://example.org"}));
}

} // namespace
