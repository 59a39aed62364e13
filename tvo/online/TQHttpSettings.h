// Runtime settings of the online services: server addresses, the request-signing
// secrets, the device identifier and the hand-off to the main thread. Nothing
// here is built in: values come from the environment or are set by the
// application at start-up (secrets are never logged).
#pragma once

#include <functional>
#include <string>

// The maker's support address, when PETAL_SUPPORT_EMAIL names none.
inline constexpr const char* kDefaultSupportEmailAddress = "support@tarvo.example";

struct TQHttpSettings {
    // Base URL of the application server, scheme and host without a trailing slash.
    std::string appURL;
    // The application's and the maker-wide path segments.
    std::string appServerLocation = "/psl";
    std::string tarvoServerLocation = "/tarvo";
    // Request-signing shared secrets (40 lowercase hexadecimal characters).
    std::string shaHashSecret;
    std::string tarvoShaHashSecret;
    // Base URL of the judging server; when empty, the application server's
    // host at port 13000.
    std::string judgingServerURLSetting;
    std::string judgingServerURL() const;
    // The random per-install identifier sent as "device" (never a hardware
    // serial): the one kept in the user defaults (device_identifier()), unless
    // PETAL_DEVICE_ID overrides it.
    std::string deviceIdentifier;
    // Every transfer gives up when no connection is made within the first
    // time, when less than a byte a second moves for the second (a server
    // that stops answering mid-way), or when it has not ended within the
    // third (a server that trickles a few bytes a second holds no worker
    // for longer).
    long connectTimeoutSeconds = 15;
    long stallTimeoutSeconds = 30;
    long requestTimeoutSeconds = 120;
    // When set, a request that carries a password (the account's or the
    // third-party one) goes only to an https address; to any other it is
    // not sent at all. From PETAL_PASSWORDS_HTTPS_ONLY=1.
    bool passwordsOnlyOverHttps = false;
    // Whether a password may be sent to `url` under the setting above.
    bool mayCarryPassword(const std::string& url) const;
    // Where the feedback mail goes, and the address the alerts ask the
    // player to write to.
    std::string supportEmailAddress;
    // Lines meant for the system console only are written when true.
    bool consoleVerbose = false;

    // APP_URL + segment + "/" + name + "/".
    std::string appRequestURL(const std::string& name) const;
    std::string tarvoRequestURL(const std::string& name) const;
};

// The process's settings; first filled from PETAL_APP_URL, PETAL_SHA_HASH_SECRET,
// PETAL_TARVO_SHA_HASH_SECRET, PETAL_DEVICE_ID, PETAL_SUPPORT_EMAIL and
// PETAL_PASSWORDS_HTTPS_ONLY when those are set.
TQHttpSettings& tqHttpSettings();
// What tqHttpSettings() starts from: the environment's values and, without
// PETAL_DEVICE_ID, this installation's device identifier; without
// PETAL_SUPPORT_EMAIL, the maker's support address.
TQHttpSettings tqHttpSettingsFromEnvironment();

// Hands `call` to the main thread's run loop without waiting.
void tqPostToMain(std::function<void()> call);

// A line for the system console only (not the application log).
void tqConsoleLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
