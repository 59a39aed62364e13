// Animations: the model value changes at once, drawing moves from the old
// value to the new one, and the end comes on the run loop with its name.
#include "ui_fixture.h"

namespace {

// Compares a view's model values with presentation(t), the values drawn at time t, against the
// fixture's clock, which reads 0 as a test starts. A test commits a block or calls animate, then
// either samples presentation at a chosen time without moving the clock, or advances it with
// runFor so that the end callbacks arrive. The recorder notes each stop with the loop's time, so
// its loop pointer must be set before a stop is delivered.
class StopRecorder : public UIViewAnimationDelegate {
public:
    struct Stop {
        std::string name;
        bool finished;
        void* context;
        double at;
    };
    std::vector<std::string> started;
    std::vector<Stop> stops;
    RunLoop* loop = nullptr;
    void animationWillStart(const std::string& name, void*) override { started.push_back(name); }
    void animationDidStop(const std::string& name, bool finished, void* context) override
    {
        stops.push_back({name, finished, context, loop->now()});
    }
};

using Animation = UITest;

TEST_F(Animation, ModelChangesAtOnceWhileDrawingInterpolates)
{
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    StopRecorder recorder;
    recorder.loop = &loop;
    int context = 7;
    UIView::beginAnimations("kOpenSubViewAnimation", &context);
    UIView::setAnimationDuration(0.75);
    // The linear curve makes the halfway values exact: at 0.375 of 0.75 seconds alpha is 0.5, and
    // the centre's x, going from 50 to 150, is 100.
    UIView::setAnimationCurve(UIViewAnimationCurve::Linear);
    UIView::setAnimationDelegate(&recorder);
    v->setAlpha(0);
    v->setCenter({150, 50});
    UIView::commitAnimations();
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->center(), CGPointMake(150, 50));
    EXPECT_EQ(recorder.started, std::vector<std::string>{"kOpenSubViewAnimation"});
    auto at = [&](double t) { return v->presentation(t); };
    EXPECT_DOUBLE_EQ(at(0).alpha, 1);
    EXPECT_DOUBLE_EQ(at(0.375).alpha, 0.5);
    EXPECT_DOUBLE_EQ(at(0.375).center.x, 100);
    EXPECT_TRUE(v->isAnimating(0.7));
    // The two runs straddle the end at 0.75. The stop is recorded at 0.75, not 0.76, so the clock
    // must stand at the due time while the callback runs.
    runFor(0.74);
    EXPECT_TRUE(recorder.stops.empty());
    runFor(0.02);
    ASSERT_EQ(recorder.stops.size(), 1u);
    EXPECT_EQ(recorder.stops[0].name, "kOpenSubViewAnimation");
    EXPECT_TRUE(recorder.stops[0].finished);
    EXPECT_EQ(recorder.stops[0].context, &context);
    EXPECT_DOUBLE_EQ(recorder.stops[0].at, 0.75);
    EXPECT_FALSE(v->isAnimating(loop.now()));
    EXPECT_DOUBLE_EQ(v->presentation(loop.now()).alpha, 0);
}

TEST_F(Animation, EaseInOutIsSlowAtBothEnds)
{
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    UIView::beginAnimations("fade");
    UIView::setAnimationDuration(1);
    v->setAlpha(0);
    UIView::commitAnimations();
    // No curve is set, so this checks the default. A linear fade would have covered 0.1 by now and
    // fail the strict comparison below.
    double early = 1 - v->presentation(0.1).alpha;
    double middle = 1 - v->presentation(0.5).alpha;
    EXPECT_LT(early, 0.1);
    EXPECT_NEAR(middle, 0.5, 1e-12);
}

TEST_F(Animation, DelayedAnimationWaitsAndEndsAfterDelayPlusDuration)
{
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    bool done = false;
    UIView::beginAnimations("later");
    UIView::setAnimationDuration(0.5);
    UIView::setAnimationDelay(0.25);
    UIView::setAnimationDidStop([&](const std::string&, bool, void*) { done = true; });
    v->setAlpha(0.5);
    UIView::commitAnimations();
    // Still inside the 0.25 delay, so the old alpha is drawn although the model already holds 0.5.
    EXPECT_DOUBLE_EQ(v->presentation(0.2).alpha, 1);
    runFor(0.74);
    EXPECT_FALSE(done);
    runFor(0.02);
    EXPECT_TRUE(done);
}

TEST_F(Animation, ALaterChangeCutsTheRunningAnimationShort)
{
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::vector<std::pair<double, bool>> ends;
    UIView::animate(1.0, [&] { v->setAlpha(0); }, [&](bool finished) { ends.emplace_back(loop.now(), finished); });
    runFor(0.5);
    // Taken before the second block sets the model to 1, as the value the new animation has to
    // start from.
    double shown = v->presentation(loop.now()).alpha;
    UIView::beginAnimations("back");
    UIView::setAnimationDuration(1.0);
    UIView::setAnimationCurve(UIViewAnimationCurve::Linear);
    v->setAlpha(1);
    UIView::commitAnimations();
    EXPECT_DOUBLE_EQ(v->presentation(loop.now()).alpha, shown); // continues from what is drawn
    runFor(2);
    ASSERT_EQ(ends.size(), 1u);
    // The interrupted animation reports finished as false, and does so at its own planned end of
    // 1.0, not at 0.5 when it was replaced.
    EXPECT_DOUBLE_EQ(ends[0].first, 1.0);
    EXPECT_FALSE(ends[0].second);
}

TEST_F(Animation, ChangesOutsideABlockAndWithAnimationsOffAreImmediate)
{
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    v->setAlpha(0.3);
    EXPECT_FALSE(v->isAnimating(0));
    UIView::setAnimationsEnabled(false);
    UIView::animate(1.0, [&] { v->setAlpha(0.9); });
    // The switch is static and so shared by all views; left off, it would make animations in later
    // tests immediate too.
    UIView::setAnimationsEnabled(true);
    EXPECT_DOUBLE_EQ(v->presentation(0).alpha, 0.9);
}

} // namespace
