// The main loop's time step from a manual clock.
#include "FrameStep.h"

#include "clock.h"

#include <gtest/gtest.h>

namespace {

// The first step is a thirtieth of a second, written as the nearest float, for any starting time.
TEST(FrameStep, FirstFrameStepsOnePeriodWhateverTheClockSays)
{
    for (double start : {0.0, 5.0, 1234.5}) {
        ManualClock clock(start);
        FrameStep step(clock);
        EXPECT_FLOAT_EQ(step.next(), 0.033333335f) << "start " << start;
        EXPECT_EQ(step.next(), 0.0f) << "start " << start; // the clock has not moved
    }
}

TEST(FrameStep, StepIsTheTimeSinceThePreviousUpdateUnlessItStalled)
{
    struct Case {
        double elapsed;
        float step;
    };
    // Gaps up to and including 1 s pass through unchanged; longer ones are replaced by a
    // thirtieth.
    const Case cases[] = {
        {1.0 / 30.0, 1.0f / 30.0f},
        {0.05, 0.05f},
        {0.9, 0.9f},
        {1.0, 1.0f},      // exactly one second is not yet a stall
        {1.001, 0.033333335f},
        {2.0, 0.033333335f},
        {3600.0, 0.033333335f},
    };
    for (const Case& c : cases) {
        ManualClock clock(10.0);
        FrameStep step(clock);
        // Uses up the first frame's fixed step, so the next call measures the advance.
        step.next();
        clock.advance(c.elapsed);
        EXPECT_FLOAT_EQ(step.next(), c.step) << "after " << c.elapsed << " s";
        // Holds the last step in seconds, not frames per second.
        EXPECT_FLOAT_EQ(step.frameRate, c.step);
    }
}

// A previous time of 0 must not be taken for "no frame yet", which would give a thirtieth instead
// of 0.5.
TEST(FrameStep, ClockStartingAtZeroStillMeasuresTheSecondFrame)
{
    ManualClock clock(0.0);
    FrameStep step(clock);
    step.next();
    clock.advance(0.5);
    EXPECT_FLOAT_EQ(step.next(), 0.5f);
}

TEST(FrameStep, RunOfFramesAfterAStallAndAReset)
{
    ManualClock clock(1.0);
    FrameStep step(clock);
    // The clock reads 1.0, 1.04, 1.07, 3.07, 3.09. The last step is 0.02 because the stalled frame
    // still becomes the previous one.
    const double advances[] = {0.0, 0.04, 0.03, 2.0, 0.02};
    const float expected[] = {0.033333335f, 0.04f, 0.03f, 0.033333335f, 0.02f};
    for (int i = 0; i < 5; ++i) {
        clock.advance(advances[i]);
        EXPECT_NEAR(step.next(), expected[i], 1e-6) << "frame " << i;
    }
    EXPECT_DOUBLE_EQ(step.time2, clock.now());
    EXPECT_DOUBLE_EQ(step.time1, clock.now());

    // Without the reset this 0.5 s gap would be returned as it is.
    step.reset();
    clock.advance(0.5);
    EXPECT_FLOAT_EQ(step.next(), 0.033333335f);
}

} // namespace
