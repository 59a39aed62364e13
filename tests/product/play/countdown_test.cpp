// The mode controller's countdown, slide zone and busy rule.
#include "PSLCountdown.h"

#include <gtest/gtest.h>

namespace {

// Covers three rules of the mode controller that need no view: the countdown, the edge of the
// slide zone and when the user counts as busy. The countdown holds the seconds left; update()
// takes the frame time off, and the digit is read from what remains. The busy rule is a function
// of a plain state struct, so each case changes just the fields it is about.
TEST(PSLCountdown, DigitsFollowTheSecondsLeft)
{
    struct Case {
        float elapsed;
        bool active;
        int digit; // index: 0 shows "3", 1 "2", 2 "1"
    };
    // The digit changes as a whole second is passed: 0.99 s leaves 2.01 and shows "3", 1.01 s
    // leaves 1.99 and shows "2". At exactly 0 left the countdown is still active; it ends below
    // zero.
    const Case cases[] = {
        {0.0f, true, 0}, {0.5f, true, 0}, {0.99f, true, 0}, {1.01f, true, 1},
        {2.5f, true, 2}, {3.0f, true, 2}, {3.01f, false, 2},
    };
    for (const Case& c : cases) {
        PSLCountdown countdown;
        countdown.start();
        countdown.update(c.elapsed);
        EXPECT_EQ(countdown.countdownActive, c.active) << "after " << c.elapsed;
        if (c.active) {
            EXPECT_EQ(countdown.digitIndex(), c.digit) << "after " << c.elapsed;
        }
    }
}

TEST(PSLCountdown, TimesLeftOfTheChecks)
{
    PSLCountdown countdown;
    countdown.countdownActive = true;
    countdown.countdownTime = 2.5f;
    EXPECT_EQ(countdown.digitIndex(), 0);
    countdown.countdownTime = 0.5f;
    EXPECT_EQ(countdown.digitIndex(), 2);
    countdown.countdownTime = 0.01f;
    countdown.update(0.02f); // -0.01 s: the overlay is gone
    EXPECT_FALSE(countdown.countdownActive);
    countdown.update(1.0f); // a finished countdown stays put
    EXPECT_FLOAT_EQ(countdown.countdownTime, -0.01f);
}

TEST(PSLCountdown, FramesOfAThirtyHertzLoopEndItAfterThreeSeconds)
{
    PSLCountdown countdown;
    countdown.start();
    int frames = 0;
    // The frame limit keeps a countdown that never ends from hanging the test.
    while (countdown.countdownActive && frames < 1000) {
        countdown.update(1.0f / 30.0f);
        ++frames;
    }
    // Three seconds make 90 frames, but 1/30 is not exact in binary and zero left still counts as
    // active, so one more frame may be needed.
    EXPECT_GE(frames, 90);
    EXPECT_LE(frames, 91);
}

TEST(PSLController, SlideZoneStartsRightOf180)
{
    // The edge itself does not belong to the slide.
    EXPECT_FALSE(PSLController_isSlideTouch(180.0f));
    EXPECT_TRUE(PSLController_isSlideTouch(180.01f));
    EXPECT_FALSE(PSLController_isSlideTouch(60.0f));
    EXPECT_TRUE(PSLController_isSlideTouch(319.0f));
}

TEST(PSLController, IsUserBusyTruthTable)
{
    struct Case {
        const char* what;
        PSLBusyState state;
        bool busy;
    };
    auto with = [](auto change) {
        PSLBusyState s;
        change(s);
        return s;
    };
    // An unchanged state means play with the loop stopped. A running loop makes the user busy in
    // play but not in the globe, whereas a shown screen does so in both.
    const Case cases[] = {
        {"play, loop stopped", with([](PSLBusyState&) {}), false},
        {"play, loop running", with([](PSLBusyState& s) { s.isAnimating = true; }), true},
        {"id entry", with([](PSLBusyState& s) { s.idEntryActive = true; }), true},
        {"judge requested", with([](PSLBusyState& s) { s.judgeRequested = true; }), true},
        {"upload pending", with([](PSLBusyState& s) { s.uploadPending = true; }), true},
        {"screen shown", with([](PSLBusyState& s) { s.screenShown = true; }), true},
        {"globe idle", with([](PSLBusyState& s) { s.mode = 1; s.isAnimating = true; }), false},
        {"globe in session", with([](PSLBusyState& s) { s.mode = 1; s.globeSessionIdle = false; }), true},
        {"globe idle, screen shown",
         with([](PSLBusyState& s) { s.mode = 1; s.screenShown = true; }), true},
        {"other mode", with([](PSLBusyState& s) { s.mode = 0; }), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PSLController_isUserBusy(c.state), c.busy) << c.what;
}

} // namespace
