// The application's services as the widget library reaches them: presses
// counted in the usage statistics, lines into the application log, the
// configuration values, the feedback mail, the user defaults and the
// opener of web addresses (the desktop's browser; a test may record instead).
#pragma once

#include "UIApplication.h"

#include <functional>
#include <string>

class TQStatsProtocol;

class PSLAppHooks final : public TQUIAppHooks {
public:
    TQStatsProtocol* stats = nullptr; // not owned
    // Given an address already checked as http or https; empty: the browser.
    std::function<bool(const std::string& url)> opener;

    void trackStat(const std::string& key) override;
    void logLine(const std::string& line) override;
    std::string setting(const std::string& name) const override;
    void generateFeedbackEmail(int type) override;
    bool launchURL(const std::string& url) override;
};
