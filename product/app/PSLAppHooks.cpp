// The application's services for the widget library.
#include "PSLAppHooks.h"

#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQSessionStats.h"
#include "TQUserFeedback.h"
#include "open_url.h"

#include <cstdlib>

void PSLAppHooks::trackStat(const std::string& key)
{
    if (stats)
        stats->track(key);
}

void PSLAppHooks::logLine(const std::string& line) { TQLog::sharedTQLog().log("%s", line.c_str()); }

// The maker's addresses come from the server settings; a redirect base may
// be set for the run (PETAL_REDIRECT_URL), else the application server serves.
std::string PSLAppHooks::setting(const std::string& name) const
{
    const TQHttpSettings& settings = tqHttpSettings();
    if (name == "APP_SERVER_LOCATION")
        return settings.appServerLocation;
    if (name == "SUPPORT_EMAIL_ADDRESS")
        return settings.supportEmailAddress;
    if (name == "REDIRECT_URL" || name == "TARVO_HOMEPAGE_URL") {
        const char* redirect = std::getenv("PETAL_REDIRECT_URL");
        return redirect && *redirect ? redirect : settings.appURL;
    }
    return {};
}

void PSLAppHooks::generateFeedbackEmail(int type) { TQUserFeedback::generateFeedbackEmailWithType(type); }

bool PSLAppHooks::launchURL(const std::string& url) { return opener ? opener(url) : open_url(url); }
