// The application delegate in a test: a manual clock behind the main run
// loop (retries and pauses happen at exact, test-chosen times), a key window
// holding the main view, a fresh documents folder, and a main controller
// and an address opener that record what reaches them.
#pragma once

#include "PSLAppDelegate.h"
#include "PSLAppHooks.h"
#include "PSLController.h"
#include "PSLMainUIController.h"
#include "PSLMainView.h"
#include "PSLPrefs.h"
#include "TQBackgroundThread.h"
#include "TQLog.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIWindow.h"
#include "run_loop.h"
#include "test_dir.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class RecordingMainController final : public PSLMainUIController {
public:
    std::shared_ptr<UIView> navigationView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UIView> home = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    int launches = 0, postRurus = 0, judging = 0, observing = 0, previews = 0, judgingEnds = 0;
    std::vector<bool> inbox;

    std::shared_ptr<UIView> view() override { return navigationView; }
    void applicationDidFinishLaunching() override { ++launches; }
    void postRuru() override { ++postRurus; }
    void previewEnded() override { ++previews; }
    void jumpToJudging() override { ++judging; }
    void jumpToObserving() override { ++observing; }
    void judgingEnded() override { ++judgingEnds; }
    void setShowAlertInbox(bool show) override { inbox.push_back(show); }
    UIView* homeView() override { return home.get(); }
};

class DelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = fresh_test_dir("home");
        setenv("PETAL_HOME", home.c_str(), 1);
        RunLoop::setMain(&loop);
        window->makeKeyAndVisible();
        UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
        PSLController& controller = PSLController::getInstance();
        controller.judgeRequested = false;
        controller.uploadPending = false;
        controller.goPlayMode(); // the instrument, not animating: the user is free
    }
    void TearDown() override
    {
        delegate.reset();
        TQBackgroundThread::shutdownSharedBackgroundThread();
        RunLoop::setMain(nullptr);
    }

    // A delegate without engine, drawing or achievements files, its main
    // view in the window.
    PSLAppDelegate& make()
    {
        delegate.reset();
        delegate = std::make_unique<PSLAppDelegate>(loop);
        delegate->withEngine = false;
        delegate->withScene = false;
        delegate->withAchievements = false;
        delegate->glView = std::make_shared<PSLMainView>(CGRectMake(0, 0, 320, 480));
        delegate->mainUI = &ui;
        window->addSubview(delegate->glView);
        delegate->appHooks().opener = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        return *delegate;
    }

    static UIButton* buttonTitled(UIView& root, const std::string& title)
    {
        for (auto& sub : root.subviews()) {
            if (auto* b = dynamic_cast<UIButton*>(sub.get()); b && b->currentTitle() == title && !b->isHidden())
                return b;
            if (UIButton* found = buttonTitled(*sub, title))
                return found;
        }
        return nullptr;
    }
    void tapButton(const std::string& title)
    {
        UIButton* b = buttonTitled(*window, title);
        ASSERT_NE(b, nullptr) << "no button " << title;
        const CGPoint p = b->convertPointToWindow({b->bounds().midX(), b->bounds().midY()});
        window->sendTouch(1, UITouchPhase::Began, p);
        window->sendTouch(1, UITouchPhase::Ended, p);
    }
    // The visible alerts and sheets in the window, bottom to top.
    std::vector<UIModalButtonsView*> panels() const
    {
        std::vector<UIModalButtonsView*> found;
        for (auto& sub : window->subviews())
            if (auto* panel = dynamic_cast<UIModalButtonsView*>(sub.get()); panel && panel->isVisible())
                found.push_back(panel);
        return found;
    }
    // Lines of the application log that begin with the prefix, in order.
    static std::vector<std::string> logLines(const std::string& prefix)
    {
        TQLog::sharedTQLog().flushLog();
        std::vector<std::string> lines;
        for (const std::string& entry : TQLog::sharedTQLog().logEntries()) {
            const size_t at = entry.find("] ");
            const std::string text = at == std::string::npos ? entry : entry.substr(at + 2);
            if (text.rfind(prefix, 0) == 0)
                lines.push_back(text);
        }
        return lines;
    }
    // Runs the calls the workers post to the main loop until `done` holds
    // (the manual clock stands still meanwhile).
    template <class Done>
    bool runPostsUntil(Done done, int seconds = 20)
    {
        return wait_until([&] {
            loop.runPending();
            return done();
        }, seconds);
    }

    std::string home;
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    RecordingMainController ui;
    std::vector<std::string> opened;
    std::unique_ptr<PSLAppDelegate> delegate;
};
