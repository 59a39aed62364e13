// The application as the program starts it (the session, its delegate and
// the main controller's screens, startApp on a host with a headless
// drawing target), on fake time, past its start-up: ready without sound,
// the first launch's tutorial question declined (unless a fixture answers
// it otherwise). Each case starts the application in a process of its own
// (own_process.h): its body begins with
//     if (ran_in_a_process_of_its_own()) return;
// Without a server it runs as a player without a network: the game's
// addresses lead to a closed port.
#pragma once

#include "LocalUIController.h"
#include "PSLAppDelegate.h"
#include "PSLDataManager.h"
#include "TQHttpSettings.h"
#include "TQMediaClock.h"
#include "TQUIUtils.h"
#include "UIAlertView.h"
#include "UIKeyboard.h"
#include "UIRenderer.h"
#include "UITextField.h"
#include "UIWindow.h"
#include "app_run.h"
#include "host.h"
#include "own_process.h"
#include "test_dir.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include "set_up_skip.h"

class AppOnHost : public ::testing::Test {
protected:
    static constexpr const char* kNoServer = "http://127.0.0.1:9";

    void SetUp() override
    {
        // The application's start-up fills the process's services (the data
        // manager, the account, the user defaults) once in its life.
        if (ran_in_a_process_of_its_own())
            return;
        setenv("PETAL_HOME", fresh_test_dir("home").c_str(), 1);
        setenv("PETAL_RESOURCES", PETAL_ART_DIR, 1);
        configureNetwork(tqHttpSettings());
        installRendererServices();
        RunLoop::setMain(&loop);
        useClockAsMediaTimeSource(&clock);
        std::string error;
        target = makeHeadlessTarget(320, 480, error);
        if (!target)
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << error;
        window->backgroundColor = UIColor::clearColor();
        window->makeKeyAndVisible();
        host = std::make_unique<PetalHost>(loop, *target, *window, scene, 1.0);
        AppOptions options;
        options.engine = false;
        app = startApp(*host, loop, options, window);
        // Frames only while the scene moves: the screens' transitions run on
        // the loop's timers, and drawing every still frame would only cost time.
        app.session->delegate().framesWhileStill = false;
        host->stopAnimation();
        started();
        // Without sound the application is ready at once: the start-up
        // downloads and the account check begin, and a first launch asks
        // whether to see the tutorial.
        settle();
        answerFirstLaunch();
    }
    void TearDown() override
    {
        app.reset();
        host.reset();
        target.reset();
        RunLoop::setMain(nullptr);
        unpauseCurrentMediaTime();
        useClockAsMediaTimeSource(nullptr);
        tqHttpSettings().judgingServerURLSetting.clear();
    }

    // The game's addresses and the device's identity; without a server
    // they lead to a closed port.
    virtual void configureNetwork(TQHttpSettings& settings)
    {
        settings.appURL = kNoServer;
        settings.judgingServerURLSetting = kNoServer;
    }
    // The application has started; its engine is not ready yet.
    virtual void started() {}
    // The first launch's questions (the tutorial's among them): declined.
    virtual void answerFirstLaunch() { answerPanels(); }

    LocalUIController& controller() { return app.screens->controller(); }
    UIViewController* top() { return controller().nav->topViewController(); }
    std::string topName() { return controller().nameOfScreen(top()); }

    // The transitions end, the server's answers arrive and the delayed
    // steps they start run: the downloads' queue has ended its work, the
    // cached lists asked for have been read, and the calls handed to the
    // shared worker (the start-up content, the signed uploads) have run and
    // posted their answers, whatever the machine's load.
    void settle()
    {
        loop.runFor(0.5);
        PSLDataManager& data = PSLDataManager::defaultInstance();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((data.queue().isWorking() || data.readingCachedLists()) && std::chrono::steady_clock::now() < deadline) {
            loop.runFor(0.05);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        TQBackgroundThread::sharedBackgroundThread().performSelectorInBackground([] {}, true);
        loop.runFor(0.8);
    }
    void tap(CGPoint p)
    {
        host->touch(10, UITouchPhase::Began, p.x, p.y);
        host->touch(10, UITouchPhase::Ended, p.x, p.y);
        settle();
    }
    static CGPoint middleInWindow(const UIView& view)
    {
        return view.convertPointToWindow({view.bounds().midX(), view.bounds().midY()});
    }
    // A tap on the middle of the button of that title on the top screen;
    // false when the screen has none.
    bool tapButton(const std::string& title)
    {
        UIButton* button = buttonTitled(*top()->view(), title);
        if (!button)
            return false;
        tap(middleInWindow(*button));
        return true;
    }
    // The alerts and sheets that came up, answered with their cancel button
    // (the first when they have none).
    void answerPanels()
    {
        for (int guard = 0; guard < 8; ++guard) {
            UIModalButtonsView* panel = nullptr;
            for (const auto& view : window->subviews())
                if (auto* p = dynamic_cast<UIModalButtonsView*>(view.get()); p && p->isVisible())
                    panel = p;
            if (!panel)
                return;
            int index = 0;
            if (auto* alert = dynamic_cast<UIAlertView*>(panel); alert && alert->cancelButtonIndex() >= 0)
                index = alert->cancelButtonIndex();
            if (auto* sheet = dynamic_cast<UIActionSheet*>(panel); sheet && sheet->cancelButtonIndex() >= 0)
                index = sheet->cancelButtonIndex();
            UIButton* button = buttonTitled(*panel, panel->buttonTitleAtIndex(index));
            ASSERT_NE(button, nullptr);
            tap(middleInWindow(*button));
        }
    }
    // The alert on top of the others, when one shows.
    UIAlertView* alertOnTop()
    {
        const auto& views = window->subviews();
        for (auto view = views.rbegin(); view != views.rend(); ++view)
            if (auto* alert = dynamic_cast<UIAlertView*>(view->get()); alert && alert->isVisible())
                return alert;
        return nullptr;
    }
    // The alert showing, as "title: message".
    std::string alertShown()
    {
        UIAlertView* alert = alertOnTop();
        return alert ? alert->title() + ": " + alert->message() : "no alert";
    }
    // The field tapped, the text typed on the keyboard that comes, then return.
    void typeInto(UITextField& field, const std::string& text)
    {
        tap(middleInWindow(field));
        ASSERT_TRUE(UIKeyboard::shared().isVisible());
        UIKeyboard::shared().typeText(text);
        UIKeyboard::shared().pressReturn();
        settle();
    }

    ManualClock clock{50.0};
    RunLoop loop{clock};
    std::unique_ptr<GLTarget> target;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    ControllerScene scene;
    std::unique_ptr<PetalHost> host;
    AppRun app;
};
