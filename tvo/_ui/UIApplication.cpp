// The application object and the default hooks.
#include "UIApplication.h"

#include "UIView.h"
#include "open_url.h"
#include "user_defaults.h"

#include <cmath>

UserDefaults& TQUIAppHooks::userDefaults() { return UserDefaults::standard(); }

bool TQUIAppHooks::launchURL(const std::string& url) { return open_url(url); }

UIApplication& UIApplication::sharedApplication()
{
    static UIApplication application;
    return application;
}

void UIApplication::placeOverScreen(UIView& view, CGRect screen) const
{
    const bool landscape = statusBarOrientation == UIInterfaceOrientationLandscapeRight;
    view.setTransform(CGAffineTransform::identity());
    view.setFrame(landscape ? CGRect{screen.origin, {screen.size.height, screen.size.width}} : screen);
    if (landscape) {
        view.setCenter({screen.midX(), screen.midY()});
        view.setTransform(CGAffineTransform::rotation(M_PI / 2));
    }
}

TQUIAppHooks& UIApplication::hooks()
{
    static TQUIAppHooks defaults;
    return m_hooks ? *m_hooks : defaults;
}

bool UIApplication::openURL(const std::string& url)
{
    // Checked here, whatever opener is installed: an address from a server
    // or a settings file must never reach anything but a web browser.
    if (!is_openable_url(url))
        return false;
    return hooks().launchURL(url);
}
