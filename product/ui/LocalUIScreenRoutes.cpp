// The start screen's rules, the way back, and every screen by name with the
// screen it is reached from, for scripts and the window's keys.
#include "LocalUIController.h"

#include "GlobeModel.h"

namespace {

// Each screen by name, the screen it is reached from ("" for the start
// screen) and where the controller keeps it.
struct Route {
    const char* name;
    const char* parent;
    UIViewController* (*screen)(const LocalUIScreens&);
};

#define LOCAL_UI_ROUTE(field, parent, Class) \
    {#field, parent, [](const LocalUIScreens& s) -> UIViewController* { return s.field.get(); }},
constexpr Route kRoutes[] = {LOCAL_UI_SCREENS(LOCAL_UI_ROUTE)};
#undef LOCAL_UI_ROUTE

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
        // While the globe waits for the others, its drawn Cancel is the way back.
        const int state = ctx.outlets.globeSessionState();
        if (top != screens.instrument.get() && (state == GLOBE_LOADING || state == GLOBE_GATHERING)) {
            ctx.outlets.pressGlobeCancel();
            return true;
        }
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
    const Route* route = findRoute(name);
    return route ? route->screen(screens) : nullptr;
}

std::string LocalUIController::nameOfScreen(const UIViewController* screen) const
{
    if (screen)
        for (const Route& route : kRoutes)
            if (route.screen(screens) == screen)
                return route.name;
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
