// The application as the program runs it on a host: the session launched
// with its main view in the window, and the screens over it, made by the
// main controller, on the start screen. The program and the tests that go
// through the application's screens start it the same way.
#pragma once

#include "app_screens.h"
#include "app_session.h"

#include <memory>

class UIWindow;

struct AppRun {
    std::unique_ptr<AppSession> session;
    std::unique_ptr<AppScreens> screens;

    // The screens go first: they hold on to the session's preferences.
    void reset()
    {
        screens.reset();
        session.reset();
    }
};

// Launches the session into `window` (its frames go on while the scene
// stands still: they draw the screens) and lays the screens over it, the
// start screen on top.
AppRun startApp(AppHost& host, RunLoop& loop, const AppOptions& options, const std::shared_ptr<UIWindow>& window);
