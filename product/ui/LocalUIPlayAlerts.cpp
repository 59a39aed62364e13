/*
 * Builds the wording of the alerts and leaves showing them to the caller: each alert function
 * returns a title and a message by value and keeps no state. Three of the messages end in the
 * shared support sentence, whose address, like the web domain, is looked up through settingOr each
 * time the text is made. A changed setting therefore shows in the next alert built.
 */
#include "LocalUIPlayAlerts.h"

#include "TQHttpSettings.h"
#include "UIApplication.h"

namespace LocalUIPlayAlerts {
namespace {
// An empty setting counts as unset, so a setting cannot be used to blank out a text. The fallback
// is built before the call, even when the setting wins.
std::string settingOr(const char* name, const std::string& fallback)
{
    std::string value = UIApplication::sharedApplication().hooks().setting(name);
    return value.empty() ? fallback : value;
}
} // namespace

// The one support address the feedback mail goes to as well.
std::string supportEmailAddress() { return settingOr("SUPPORT_EMAIL_ADDRESS", tqHttpSettings().supportEmailAddress); }
std::string makerWebDomain() { return settingOr("MAKER_WEB_DOMAIN", "www.tarvo.example"); }

std::string contactSupport()
{
    return "Please make sure you have network access, and contact Tarvo Support (" + supportEmailAddress() +
           ") if this issue persists.";
}

LocalUIAlertText networkError()
{
    return {"Network Error", "Please note that you will only get updated song lists when you have network access"};
}

LocalUIAlertText downloadFailed(const std::string& songName)
{
    return {"Failed to Download Song", "'" + songName + "' could not be downloaded. " + contactSupport()};
}

LocalUIAlertText songLoading(const std::string& songName)
{
    return {"Error loading song '" + songName + "'", "Unable to read song file. " + contactSupport()};
}

LocalUIAlertText unableToPerform()
{
    return {"Unable to Perform Song",
            "This song cannot be performed because it is not published. You can publish this song in the Petal "
            "Slidehorn Composer at " +
                makerWebDomain() + "."};
}

LocalUIAlertText notEnoughTokens(std::uint32_t price)
{
    // Only a price of 1 takes the singular: 1 gives "1 Petal Token", while 0 and 5 give "0 Petal
    // Tokens" and "5 Petal Tokens".
    return {"Not enough Petal Tokens", "You need " + std::to_string(price) + " Petal Token" +
                                           (price == 1 ? "" : "s") +
                                           " to perform on the Arena. Judge more on the Arena to get Petal Tokens."};
}

LocalUIAlertText uploadFailed()
{
    return {"Failed to Upload Performance", "Your performance could not be uploaded. " + contactSupport()};
}
} // namespace LocalUIPlayAlerts
