// The online services' runtime settings and their defaults from the environment.
#include "TQHttpSettings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <curl/curl.h>

#include "TQLog.h"
#include "device_info.h"
#include "run_loop.h"

namespace {

// getenv returns null for an unset variable, and a std::string must not be built from null. Unset
// and empty variables therefore look the same to the caller, and both get the defaults.
std::string env_or_empty(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

TQHttpSettings tqHttpSettingsFromEnvironment()
{
    TQHttpSettings settings;
    settings.appURL = env_or_empty("PETAL_APP_URL");
    settings.shaHashSecret = env_or_empty("PETAL_SHA_HASH_SECRET");
    settings.tarvoShaHashSecret = env_or_empty("PETAL_TARVO_SHA_HASH_SECRET");
    settings.deviceIdentifier = env_or_empty("PETAL_DEVICE_ID");
    if (settings.deviceIdentifier.empty())
        settings.deviceIdentifier = device_identifier();
    settings.judgingServerURLSetting = env_or_empty("PETAL_JUDGING_URL");
    settings.supportEmailAddress = env_or_empty("PETAL_SUPPORT_EMAIL");
    if (settings.supportEmailAddress.empty())
        settings.supportEmailAddress = kDefaultSupportEmailAddress;
    // Only the exact text "1" switches this on; "true" or "yes" leaves it off.
    settings.passwordsOnlyOverHttps = env_or_empty("PETAL_PASSWORDS_HTTPS_ONLY") == "1";
    return settings;
}

// The base has no trailing slash and the segment starts with one, so "motd" with the default
// segment gives the base followed by "/psl/motd/".
std::string TQHttpSettings::appRequestURL(const std::string& name) const
{
    return appURL + appServerLocation + "/" + name + "/";
}

std::string TQHttpSettings::tarvoRequestURL(const std::string& name) const
{
    return appURL + tarvoServerLocation + "/" + name + "/";
}

bool TQHttpSettings::mayCarryPassword(const std::string& url) const
{
    if (!passwordsOnlyOverHttps)
        return true;
    // The scheme as curl reads it, so that a URL curl would send somewhere
    // else than it seems to say is judged by where it really goes.
    bool secure = false;
    // Stays false when the URL does not parse, which includes one without a scheme, so a doubtful
    // address gets no password.
    CURLU* parsed = curl_url();
    char* scheme = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme)
        secure = std::string(scheme) == "https";
    curl_free(scheme);
    curl_url_cleanup(parsed);
    return secure;
}

std::string TQHttpSettings::judgingServerURL() const
{
    if (!judgingServerURLSetting.empty())
        return judgingServerURLSetting;
    std::string url;
    CURLU* parsed = curl_url();
    // Keeps the scheme and host of the application URL and replaces the port and path. If any step
    // fails, the result is an empty string, which callers have to expect.
    if (curl_url_set(parsed, CURLUPART_URL, appURL.c_str(), 0) == CURLUE_OK &&
        curl_url_set(parsed, CURLUPART_PORT, "13000", 0) == CURLUE_OK &&
        curl_url_set(parsed, CURLUPART_PATH, "", 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
            url = text;
            // curl writes an empty path as "/", so "host:13000/" is cut to "host:13000", a base
            // without a trailing slash like appURL.
            if (!url.empty() && url.back() == '/')
                url.pop_back();
        }
        curl_free(text);
    }
    curl_url_cleanup(parsed);
    return url;
}

TQHttpSettings& tqHttpSettings()
{
    // The environment is read once, on the first call, and later changes to it are not seen. The
    // initialisation is thread-safe, but writes through the returned reference take no lock, so
    // they belong at start-up before workers run.
    static TQHttpSettings settings = tqHttpSettingsFromEnvironment();
    return settings;
}

void tqPostToMain(std::function<void()> call)
{
    RunLoop::main().post(std::move(call));
}

void tqConsoleLog(const char* format, ...)
{
    // Returns before the arguments are formatted, so a quiet console costs little.
    if (!tqHttpSettings().consoleVerbose)
        return;
    va_list args;
    va_start(args, format);
    TQ_vtell(format, args);
    va_end(args);
}
