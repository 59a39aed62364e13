// The application started on a host.
#include "app_run.h"

#include "PSLController.h"
#include "UIWindow.h"

// Creates the session first because the screens take its preferences and delegate. The window is
// set before launch, and the start screen is shown once the screens exist.
AppRun startApp(AppHost& host, RunLoop& loop, const AppOptions& options, const std::shared_ptr<UIWindow>& window)
{
    AppRun run;
    run.session = std::make_unique<AppSession>(host, loop, options);
    AppSession& session = *run.session;
    session.delegate().framesWhileStill = true;
    session.setWindow(window.get());
    session.launch();
    run.screens = std::make_unique<AppScreens>(session.prefs(), PSLController::getInstance(), session.delegate(), window);
    run.screens->showStartScreen();
    return run;
}
