// The application as the widgets see it: the status bar orientation, the
// main screen's bounds, opening web addresses, and the services of the
// application around the library (usage statistics, log, settings,
// feedback mail, user defaults), which the application installs as hooks.
#pragma once

#include "UIGeometry.h"

#include <string>

class UIView;
class UserDefaults;

// What the widget library asks of the application. Without an installed
// one, presses go uncounted, log lines are dropped and settings read empty.
class TQUIAppHooks {
public:
    virtual ~TQUIAppHooks() = default;
    // Counts one event in the usage statistics.
    virtual void trackStat(const std::string& key) {}
    // One line of the application log.
    virtual void logLine(const std::string& line) {}
    // A configuration value (REDIRECT_URL, APP_SERVER_LOCATION, ...).
    virtual std::string setting(const std::string& name) const { return {}; }
    // The application's bundle name.
    virtual std::string productName() const { return "Petal Slidehorn"; }
    // Composes the feedback mail with the device report and the saved log.
    virtual void generateFeedbackEmail(int type) {}
    virtual UserDefaults& userDefaults();
    // Hands an address already checked as http or https to the desktop.
    virtual bool launchURL(const std::string& url);
};

enum UIInterfaceOrientation { UIInterfaceOrientationPortrait = 1, UIInterfaceOrientationLandscapeRight = 3 };

class UIApplication {
public:
    static UIApplication& sharedApplication();

    int statusBarOrientation = UIInterfaceOrientationPortrait;
    CGRect mainScreenBounds = CGRectMake(0, 0, 320, 480);

    // Places a view over the whole of a portrait screen area in the status
    // bar's orientation: the area itself in portrait; in landscape the
    // area's sides swapped, turned a quarter about its center, so that the
    // view reads upright with the phone on its side.
    void placeOverScreen(UIView& view, CGRect screen) const;

    // Null restores the defaults. Not owned.
    void setHooks(TQUIAppHooks* hooks) { m_hooks = hooks; }
    TQUIAppHooks& hooks();

    // Opens an http or https address in the browser; anything else (file:,
    // javascript:, custom schemes, addresses with spaces or controls) is
    // refused and false returned.
    bool openURL(const std::string& url);

private:
    TQUIAppHooks* m_hooks = nullptr;
};
