// Signed forms, background uploads through the shared worker, and the plain
// device-form downloads of lists and texts.
#include "TQHttpRequest.h"

#include <chrono>
#include <cstring>

#include "TQBackgroundThread.h"
#include "TQCrypto.h"
#include "TQHttpPost.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQZlib.h"
#include "plist_bytes.h"

namespace {

// Concatenates the values alone, without keys or separators, in the byte order of their keys:
// {b:2, a:1} gives "12". Both hash forms sign this string, so a separator or another order would
// change the hash.
std::string joined_values(const TQRequestDict& dict)
{
    std::string values;
    for (const auto& [key, value] : dict)
        values += value;
    return values;
}

// Each pair ends in "&", the last one too, so that callers can append "d=" and the hash directly:
// {a:1, b:2} gives "a=1&b=2&". An empty dictionary gives an empty string. Nothing is escaped here.
std::string form_fields(const TQRequestDict& dict)
{
    std::string body;
    for (const auto& [key, value] : dict)
        body += key + "=" + value + "&";
    return body;
}

// "%" counts as legal, so it passes through unless the caller's set names it. A zero byte passes
// as well, because strchr matches the terminator; tqPercentEscape still escapes it, since its
// search of the set matches in the same way.
bool legal_in_url(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("-_.!~*'();/?:@&=+$,#[]%", c) != nullptr;
}

// The job runs after the caller has returned, so it owns copies of its arguments. The character
// sets in escapes are plain pointers and must outlive the job. URL and secret are fixed at the
// call, while the device identifier and the password rule are read from the settings when the job
// runs.
void upload_in_background(TQRequestDict dict, std::string url, std::string secret, bool deviceForm,
                          TQAnswerCallback callback, TQEscapes escapes = {}, bool carriesPassword = false)
{
    TQBackgroundThread::sharedBackgroundThread().performSelectorInBackground(
        [dict = std::move(dict), url = std::move(url), secret = std::move(secret), deviceForm,
         callback = std::move(callback), escapes = std::move(escapes), carriesPassword]() mutable {
            std::optional<std::string> answer =
                TQHttpPostDictionaryForm(url, dict, secret, deviceForm, escapes, carriesPassword);
            // Calling an empty std::function would throw, hence the test. A failed upload still
            // reaches a given callback, with no answer. The job is mutable so that the callback
            // can be moved on instead of copied.
            if (callback)
                tqPostToMain([callback = std::move(callback), answer = std::move(answer)] { callback(answer); });
        });
}

// One device-form download: the result, inflated when the reply says so.
struct Download {
    std::unique_ptr<TQHttpPostResult> result;
    std::optional<std::string> text;
};

Download post_device_request(const std::string& name)
{
    const TQHttpSettings& settings = tqHttpSettings();
    Download download;
    download.result = TQHttpPost(settings.appRequestURL(name), "device=" + settings.deviceIdentifier, nullptr,
                                 kTQDocumentReplyLimit);
    // The text is filled whatever the status, so callers must check the status themselves. Failed
    // inflation leaves it absent, and the same limit bounds the inflated size as the reply.
    if (download.result->deflate)
        download.text = decompress(download.result->body, kTQDocumentReplyLimit);
    else if (download.result->hasBody)
        download.text = download.result->body;
    return download;
}

} // namespace

std::string tarvoHashForSharedSecret(const TQRequestDict& dict, const std::string& secret)
{
    return TQCrypto::sha1HashStringOfString(secret + joined_values(dict));
}

std::string tarvoRequestWithHash(const TQRequestDict& dict, const std::string& hash)
{
    return form_fields(dict) + "d=" + hash;
}

// With device "D", secret "S" and {a:1, b:2} the hash covers "DS12" and the body is
// "device=D&a=1&b=2&d=<hash>". Values go out unescaped in this form.
std::string tarvoRequestForDevice(const TQRequestDict& dict, const std::string& device, const std::string& secret)
{
    std::string hash = TQCrypto::sha1HashStringOfString(device + secret + joined_values(dict));
    return "device=" + device + "&" + form_fields(dict) + "d=" + hash;
}

std::string tqPercentEscape(const std::string& value, const char* set)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        // The set wins over legality: "/" is legal in a URL but is escaped when the set holds it.
        if (legal_in_url(c) && std::strchr(set, c) == nullptr) {
            out.push_back(static_cast<char>(c));
        } else {
            // The high half of the byte comes first: "&" is 0x26, so the digits are 2 and 6 and
            // the output is "%26".
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string tarvoSignedBody(const TQRequestDict& dict, const std::string& secret, const TQEscapes& escapes)
{
    // The hash has to be taken before the escaping below. A value "a&b" is signed as "a&b" but
    // travels as "a%26b".
    std::string hash = tarvoHashForSharedSecret(dict, secret);
    TQRequestDict escaped = dict;
    // Keys that the dictionary lacks are skipped, so one escape table can serve requests with
    // optional fields.
    for (const auto& [key, set] : escapes)
        if (auto it = escaped.find(key); it != escaped.end())
            it->second = tqPercentEscape(it->second, set);
    return tarvoRequestWithHash(escaped, hash);
}

std::optional<std::string> TQHttpPostDictionaryForm(const std::string& url, const TQRequestDict& dict,
                                                    const std::string& secret, bool deviceForm,
                                                    const TQEscapes& escapes, bool carriesPassword)
{
    // Checked before the body is built or anything is posted. The caller sees the same empty
    // answer as for a failed request; the log line tells the two apart.
    if (carriesPassword && !tqHttpSettings().mayCarryPassword(url)) {
        TQLog::sharedTQLog().log("not sending a password to %s: only https may carry one", url.c_str());
        return std::nullopt;
    }
    TQLog::sharedTQLog().log("Uploading dictionary");
    // The escapes apply to the hash form alone; the device form ignores them.
    std::string body = deviceForm ? tarvoRequestForDevice(dict, tqHttpSettings().deviceIdentifier, secret)
                                  : tarvoSignedBody(dict, secret, escapes);
    std::unique_ptr<TQHttpPostResult> result = TQHttpPost(url, body, nullptr);
    std::optional<std::string> answer;
    if (result->status == 200)
        answer = result->body;
    TQLog::sharedTQLog().log("Done uploading dictionary to %s, http code: %d", url.c_str(), result->status);
    return answer;
}

std::optional<std::string> TQHttpPostDictionary(const std::string& url, const TQRequestDict& dict,
                                                const std::string& secret)
{
    return TQHttpPostDictionaryForm(url, dict, secret, true);
}

void uploadToAppUrlInBackground(TQRequestDict dict, const std::string& name, TQAnswerCallback callback,
                                TQEscapes escapes)
{
    const TQHttpSettings& settings = tqHttpSettings();
    upload_in_background(std::move(dict), settings.appRequestURL(name), settings.shaHashSecret, false,
                         std::move(callback), std::move(escapes));
}

void uploadToTarvoUrlInBackground(TQRequestDict dict, const std::string& name, TQAnswerCallback callback,
                                  TQEscapes escapes, bool carriesPassword)
{
    const TQHttpSettings& settings = tqHttpSettings();
    upload_in_background(std::move(dict), settings.tarvoRequestURL(name), settings.tarvoShaHashSecret, false,
                         std::move(callback), std::move(escapes), carriesPassword);
}

// Uses the device form and passes no callback, so the outcome shows up in the log only.
void uploadToRelativeUrlInBackground(TQRequestDict dict, const std::string& name)
{
    const TQHttpSettings& settings = tqHttpSettings();
    upload_in_background(std::move(dict), settings.appRequestURL(name), settings.shaHashSecret, true, {});
}

TQPlist downloadDictionary(const std::string& name)
{
    Download download = post_device_request(name);
    if (download.result->status != 200) {
        TQLog::sharedTQLog().log("error downloading dictionary from url: %s, code: %d", name.c_str(), download.result->status);
        return nullptr;
    }
    // An absent text skips the parser and falls into the same error path as a text that does not
    // parse.
    plist_t parsed = download.text ? plist_from_bytes(*download.text) : nullptr;
    if (!parsed) {
        const char* why = "inflation failed";
        // The limits are looked at here just to choose the wording of the log line; the parse has
        // already failed.
        if (download.text)
            why = plist_bytes_within_limits(*download.text) ? "not a property list" : "nested too deeply";
        TQLog::sharedTQLog().log("downloadDictionary: parsing plist failed for %s (%s)", name.c_str(), why);
        return nullptr;
    }
    // Ownership passes to the TQPlist, which frees the tree with plist_free.
    return TQPlist(parsed);
}

std::optional<std::string> downloadDataString(const std::string& name)
{
    auto started = std::chrono::steady_clock::now();
    Download download = post_device_request(name);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The size is that of the body as received, before inflation, while the time covers both the
    // transfer and the inflation.
    tqConsoleLog("Downloaded %d bytes in %f seconds", static_cast<int>(download.result->body.size()), seconds);
    if (download.result->status == 200 && download.text)
        return download.text;
    // Also reached by a 200 reply without text. The log gets at most the first 100 bytes of the
    // answer.
    std::string answer = download.text ? download.text->substr(0, 100) : "";
    TQLog::sharedTQLog().log("error downloading data from url: %s, code: %d, answer %s", name.c_str(), download.result->status,
            answer.c_str());
    return std::nullopt;
}

bool downloadDataToFile(const std::string& name, const std::string& fileName)
{
    std::optional<std::string> text = downloadDataString(name);
    // An empty text counts as a failure and is not written, so a file saved earlier under this
    // name is left as it was.
    return text && !text->empty() && TQLog::sharedTQLog().saveString(*text, fileName);
}
