// The start screen's rules, the way back, and every screen by name with the
// screen it is reached from, for scripts and the window's keys.
#include "LocalUIController.h"

#include <map>

namespace {

// Each screen and the screen it is reached from ("" for the start screen).
struct Route {
    const char* name;
    const char* parent;
};

constexpr Route kRoutes[] = {
    {"home", ""},
    {"playSong", "home"},
    {"songBrowser", "playSong"},
    {"downloader", "playSong"},
    {"windOrTouch", "playSong"},
    {"instrument", "home"},
    {"arena", "home"},
    {"perform", "arena"},
    {"performSubmit", "perform"},
    {"performSubmitProgress", "performSubmit"},
    {"arenaInteraction", "arena"},
    {"observeInteraction", "arena"},
    {"performerObserveInteraction", "perform"},
    {"performanceBrowser", "arena"},
    {"worldRankings", "arena"},
    {"myPerformances", "arena"},
    {"notifications", "arena"},
    {"registerScreen", "arena"},
    {"countryPicker", "registerScreen"},
    {"registerProgress", "registerScreen"},
    {"signingInScreen", "arena"},
    {"loggedInAccountSettings", "arena"},
    {"createPassword", "loggedInAccountSettings"},
    {"alertSettingsNoAccount", "arena"},
    {"alertSettings", "arena"},
    {"settings", "home"},
    {"help", "home"},
    {"helpHowToPlay", "help"},
    {"helpPlayASong", "help"},
    {"helpJudging", "help"},
    {"helpPerforming", "help"},
    {"helpObserving", "help"},
    {"helpEmoticon", "help"},
    {"helpComposing", "help"},
    {"helpAbout", "help"},
    {"moreTarvo", "help"},
};

const Route* findRoute(const std::string& name)
{
    for (const Route& route : kRoutes)
        if (name == route.name)
            return &route;
    return nullptr;
}

} // namespace

void LocalUIController::showStartScreen()
{
    UIViewController* top = nav->topViewController();
    willShowViewController(nav.get(), top, false);
    didShowViewController(nav.get(), top, false);
}

bool LocalUIController::goBack()
{
    UIViewController* top = nav->topViewController();
    if (isOpenGLScreen(top)) {
        if (fakeNavBar->superview() && fakeNavBar->alpha() > 0)
            return fakeNavBar->pressBackButton();
        return false;
    }
    if (top == nav->viewControllers().front().get() || navBar->alpha() <= 0)
        return false;
    return navBar->pressBackButton();
}

const std::vector<std::string>& LocalUIController::screenNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Route& route : kRoutes)
            all.push_back(route.name);
        return all;
    }();
    return names;
}

UIViewController* LocalUIController::screenNamed(const std::string& name) const
{
    const std::map<std::string, UIViewController*> byName = {
        {"home", screens.home.get()},
        {"instrument", screens.instrument.get()},
        {"arena", screens.arena.get()},
        {"arenaInteraction", screens.arenaInteraction.get()},
        {"observeInteraction", screens.observeInteraction.get()},
        {"performerObserveInteraction", screens.performerObserveInteraction.get()},
        {"help", screens.help.get()},
        {"helpHowToPlay", screens.helpHowToPlay.get()},
        {"helpPlayASong", screens.helpPlayASong.get()},
        {"helpJudging", screens.helpJudging.get()},
        {"helpPerforming", screens.helpPerforming.get()},
        {"helpObserving", screens.helpObserving.get()},
        {"helpEmoticon", screens.helpEmoticon.get()},
        {"helpComposing", screens.helpComposing.get()},
        {"helpAbout", screens.helpAbout.get()},
        {"moreTarvo", screens.moreTarvo.get()},
        {"songBrowser", screens.songBrowser.get()},
        {"performanceBrowser", screens.performanceBrowser.get()},
        {"worldRankings", screens.worldRankings.get()},
        {"myPerformances", screens.myPerformances.get()},
        {"notifications", screens.notifications.get()},
        {"settings", screens.settings.get()},
        {"countryPicker", screens.countryPicker.get()},
        {"playSong", screens.playSong.get()},
        {"perform", screens.perform.get()},
        {"performSubmit", screens.performSubmit.get()},
        {"performSubmitProgress", screens.performSubmitProgress.get()},
        {"windOrTouch", screens.windOrTouch.get()},
        {"downloader", screens.downloader.get()},
        {"registerScreen", screens.registerScreen.get()},
        {"registerProgress", screens.registerProgress.get()},
        {"signingInScreen", screens.signingInScreen.get()},
        {"loggedInAccountSettings", screens.loggedInAccountSettings.get()},
        {"createPassword", screens.createPassword.get()},
        {"alertSettingsNoAccount", screens.alertSettingsNoAccount.get()},
        {"alertSettings", screens.alertSettings.get()},
    };
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

std::string LocalUIController::nameOfScreen(const UIViewController* screen) const
{
    if (screen)
        for (const std::string& name : screenNames())
            if (screenNamed(name) == screen)
                return name;
    return "";
}

bool LocalUIController::showScreenNamed(const std::string& name)
{
    std::vector<std::shared_ptr<UIViewController>> path;
    for (const Route* route = findRoute(name); route; route = findRoute(route->parent)) {
        UIViewController* screen = screenNamed(route->name);
        if (!screen)
            return false;
        path.insert(path.begin(), screen->shared_from_this());
    }
    if (path.empty())
        return false;
    nav->setViewControllers(path, false);
    return true;
}
