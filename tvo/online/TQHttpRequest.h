// Signed request bodies, background uploads and plain device-form downloads.
// A request dictionary maps keys to their values' text; std::map keeps the
// keys in plain byte order, which is the signing order (upper case first).
#pragma once

#include <plist/plist.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

using TQRequestDict = std::map<std::string, std::string>;
using TQAnswerCallback = std::function<void(std::optional<std::string>)>;

// Characters of the form's syntax escaped in passwords, and in Base64 data.
inline constexpr const char* HTTP_UNFRIENDLY_CHARACTERS = "=+/%&";
inline constexpr const char* BASE64_UNFRIENDLY_CHARACTERS = "=+/";

// Hash form: SHA-1(secret + values in key order); body "k1=v1&k2=v2&d=<hash>".
std::string tarvoHashForSharedSecret(const TQRequestDict& dict, const std::string& secret);
std::string tarvoRequestWithHash(const TQRequestDict& dict, const std::string& hash);
// Device form: SHA-1(device + secret + values); body "device=<id>&k1=v1&...&d=<hash>".
std::string tarvoRequestForDevice(const TQRequestDict& dict, const std::string& device,
                                  const std::string& secret);
// Percent-escapes every character of `set` and every character not legal in a URL.
std::string tqPercentEscape(const std::string& value, const char* set);
// Keys whose values may hold the form's syntax, with the characters to escape:
// such values are hashed as they are and sent escaped.
using TQEscapes = std::map<std::string, const char*>;
// The hash form with escaped values: hash over the raw values, body with escapes.
std::string tarvoSignedBody(const TQRequestDict& dict, const std::string& secret, const TQEscapes& escapes);

// Posts the dictionary signed (device form or hash form) and returns the raw
// body of a 200 reply (not inflated), else none. Request bodies are never
// logged. A dictionary that carries a password is not sent, and gets none,
// where the settings keep passwords off plain http (mayCarryPassword).
std::optional<std::string> TQHttpPostDictionaryForm(const std::string& url, const TQRequestDict& dict,
                                                    const std::string& secret, bool deviceForm,
                                                    const TQEscapes& escapes = {}, bool carriesPassword = false);
std::optional<std::string> TQHttpPostDictionary(const std::string& url, const TQRequestDict& dict,
                                                const std::string& secret);

// Background uploads on the shared worker; the callback, when given, gets the
// answer on the main thread.
void uploadToAppUrlInBackground(TQRequestDict dict, const std::string& name,
                                TQAnswerCallback callback = {}, TQEscapes escapes = {});
void uploadToTarvoUrlInBackground(TQRequestDict dict, const std::string& name,
                                  TQAnswerCallback callback = {}, TQEscapes escapes = {},
                                  bool carriesPassword = false);
void uploadToRelativeUrlInBackground(TQRequestDict dict, const std::string& name);

struct TQPlistFree {
    void operator()(plist_t plist) const { plist_free(plist); }
};
using TQPlist = std::unique_ptr<void, TQPlistFree>;

// Posts "device=<id>" to the application server's request `name`.
TQPlist downloadDictionary(const std::string& name);
std::optional<std::string> downloadDataString(const std::string& name);
bool downloadDataToFile(const std::string& name, const std::string& fileName);
