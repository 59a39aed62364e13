// The account requests: fields, signing, escaping and the answers' meaning.
#include "PSLHttpClient.h"

#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQLog.h"

namespace {

const TQEscapes kFreeText = {{"h", HTTP_UNFRIENDLY_CHARACTERS}, {"p", HTTP_UNFRIENDLY_CHARACTERS}};

// Posts the fields and the device identifier to APP_URL/tarvo/<verb>/; the
// body of a 200 reply, else none.
// A request with a non-empty password p goes only where the settings let a
// password go.
std::optional<std::string> post_account_request(const std::string& verb, TQRequestDict fields)
{
    const TQHttpSettings& settings = tqHttpSettings();
    fields["device"] = settings.deviceIdentifier;
    const auto password = fields.find("p");
    const bool carriesPassword = password != fields.end() && !password->second.empty();
    return TQHttpPostDictionaryForm(settings.tarvoRequestURL(verb), fields, settings.tarvoShaHashSecret, false,
                                    kFreeText, carriesPassword);
}

} // namespace

int PSLHttpClient::createAccountWithHandle(const std::string& handle, const std::string& country,
                                           const std::string& password)
{
    std::optional<std::string> answer =
        post_account_request("accountsetupwithhandle", {{"h", handle}, {"c", country}, {"p", password}});
    if (!answer)
        return 4;
    if (*answer == "ok")
        return 0;
    if (*answer == "handle exists")
        return 1;
    if (*answer == "invalid handle")
        return 2;
    if (*answer == "invalid credentials")
        return 3;
    return 4;
}

int PSLHttpClient::loginWithHandle(const std::string& handle)
{
    return post_account_request("loginwithhandle", {{"h", handle}}) == "ok" ? 0 : 3;
}

std::optional<std::string> PSLHttpClient::handleForDevice()
{
    std::optional<std::string> answer = post_account_request("isdeviceloggedin", {});
    if (!answer || answer->empty())
        return std::nullopt;
    return answer;
}

int PSLHttpClient::setAccountPassword(const std::string& password)
{
    std::optional<std::string> answer = post_account_request("setaccountpassword", {{"p", password}});
    if (answer)
        TQLog::sharedTQLog().saveString(*answer, "setAccountPassword.html");
    return answer == "ok" ? 0 : 1;
}
