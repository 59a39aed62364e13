// A manual clock behind the main run loop, so animations, transitions and
// delayed calls happen at exact, test-chosen times.
#pragma once

#include "UIWindow.h"
#include "run_loop.h"

#include <gtest/gtest.h>

class UITest : public ::testing::Test {
protected:
    UITest() { RunLoop::setMain(&loop); }
    ~UITest() override
    {
        UIResponder* focus = UIResponder::currentFirstResponder();
        if (focus)
            focus->resignFirstResponder();
        RunLoop::setMain(nullptr);
    }
    void runFor(double seconds) { loop.runFor(seconds); }
    // A finger down and up at a window point.
    static void tap(UIWindow& window, CGPoint p, int finger = 1)
    {
        window.sendTouch(finger, UITouchPhase::Began, p);
        window.sendTouch(finger, UITouchPhase::Ended, p);
    }

    ManualClock clock;
    RunLoop loop{clock};
};
