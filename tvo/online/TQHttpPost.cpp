// The POST transport over libcurl: one easy handle per request, driven
// through a multi handle so that the abort flags and the worker's stop are
// polled every 36 ms; time-outs (connection, stall, the whole request) and a
// size limit bound every transfer.
#include "TQHttpPost.h"

#include <curl/curl.h>
#include <netdb.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQOpenSSLLifetime.h"
#include "worker_thread.h"

namespace {

// Sends one POST and waits for its reply on the calling thread. TQHttpPost sets up an easy handle,
// drives it through a multi handle and between steps asks should_stop whether to give up;
// meanwhile read_header and collect_body fill a Transfer on its stack. The result starts with
// status -1 and is filled in only after a whole reply, so an early return reports no reply, and
// EasyHandle frees the curl objects on the way out. isTarvoReachable only resolves the server's
// host name.
void global_init_once()
{
    static std::once_flag once;
    std::call_once(once, [] {
        tqUseOpenSSL();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

struct Transfer {
    std::string body;
    bool deflate = false;
    std::size_t maxBody = 0;
    bool tooLarge = false;
};

// curl's callbacks are C: nothing may be thrown through them. Returning
// less than was handed over ends the transfer with an error.
size_t collect_body(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Subtracting cannot wrap, because the body never grows past maxBody, whereas adding the
    // lengths might. With a limit of 10 and 8 bytes held, 2 more are taken and 3 are refused. This
    // also bounds a reply that announces no length.
    if (length > transfer->maxBody - transfer->body.size()) {
        transfer->tooLarge = true;
        return 0;
    }
    try {
        transfer->body.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

size_t read_header(char* data, size_t size, size_t count, void* user) noexcept
{
    auto* transfer = static_cast<Transfer*>(user);
    // curl hands over one header line at a time, not ended by a zero, hence the view with its
    // explicit length.
    const std::string_view line(data, size * count);
    // A new status line (after a 100 Continue, for example) starts a new header.
    if (line.starts_with("HTTP/"))
        transfer->deflate = false;
    const std::string_view name = "content-encoding:";
    if (line.size() >= name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
        std::string_view value = line.substr(name.size());
        std::size_t first = value.find_first_not_of(" \t");
        std::size_t last = value.find_last_not_of(" \t\r\n");
        value = first == std::string_view::npos ? std::string_view() : value.substr(first, last - first + 1);
        // The name matches in upper or lower case, but the value must be exactly this: "gzip,
        // deflate" or "Deflate" leaves the flag false.
        transfer->deflate = value == "deflate";
    }
    return size * count;
}

bool should_stop(const TQHttpPostOptions& options)
{
    return (options.abortFlag && options.abortFlag->load()) || (options.cancelFlag && options.cancelFlag->load()) ||
           WorkerThread::currentIsStopping();
}

struct EasyHandle {
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    // The easy handle leaves the multi handle before either is cleaned up, and the header list
    // goes last because the easy handle refers to it until then.
    ~EasyHandle()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
};

} // namespace

std::unique_ptr<TQHttpPostResult> TQHttpPost(const std::string& url, const std::string& body,
                                             const std::atomic<bool>* abortFlag, std::size_t maxReplyBytes)
{
    TQHttpPostOptions options;
    options.abortFlag = abortFlag;
    options.maxReplyBytes = maxReplyBytes;
    return TQHttpPost(url, body, options);
}

std::unique_ptr<TQHttpPostResult> TQHttpPost(const std::string& url, const std::string& body,
                                             const TQHttpPostOptions& options)
{
    global_init_once();
    auto result = std::make_unique<TQHttpPostResult>();
    EasyHandle handle;
    if (!handle.easy || !handle.multi)
        return result;
    Transfer transfer;
    transfer.maxBody = options.maxReplyBytes;
    const TQHttpSettings& settings = tqHttpSettings();
    // Only Content-Length goes with the body: curl's default content type,
    // Accept and Expect headers are removed.
    for (const char* header : {"Content-Type:", "Accept:", "Expect:"})
        handle.headers = curl_slist_append(handle.headers, header);
    CURL* easy = handle.easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // curl does not copy the body, so it must stay unchanged until the transfer ends; the caller's
    // string outlives this blocking call. The size is given separately, so zero bytes in it are
    // sent too.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handle.headers);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, read_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    // Together with the next option: less than 1 byte a second for stallTimeoutSeconds ends the
    // transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, settings.requestTimeoutSeconds);
    // A reply announcing more than the limit is refused before its body comes.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxReplyBytes));
    curl_multi_add_handle(handle.multi, easy);

    CURLcode outcome = CURLE_OK;
    for (;;) {
        // Tested before the first step too, so with a flag already set nothing is sent.
        if (should_stop(options)) {
            tqConsoleLog("aborting TQHttpPost");
            return result;
        }
        int running = 0;
        if (curl_multi_perform(handle.multi, &running) != CURLM_OK)
            return result;
        // The multi handle holds only this one transfer, so none running means it has ended, well
        // or not; its message carries the outcome.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(handle.multi, &left))
                if (message->msg == CURLMSG_DONE)
                    outcome = message->data.result;
            break;
        }
        // Returns early on socket activity; otherwise the 36 ms bound how long a set flag goes
        // unnoticed here.
        curl_multi_poll(handle.multi, nullptr, 0, 36, nullptr);
    }
    // collect_body sets tooLarge when the bytes received would pass the limit; the other code is
    // curl's own refusal under CURLOPT_MAXFILESIZE_LARGE.
    if (transfer.tooLarge || outcome == CURLE_FILESIZE_EXCEEDED) {
        TQLog::sharedTQLog().log("reply from %s refused: larger than %zu bytes", url.c_str(), options.maxReplyBytes);
        return result;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // No reply header, or a body cut short of its length: not a reply.
    if (outcome != CURLE_OK || status == 0)
        return result;
    // An error status such as 404 is a complete reply too and is handed back with its body.
    result->status = static_cast<int>(status);
    result->body = std::move(transfer.body);
    result->hasBody = true;
    result->deflate = transfer.deflate;
    return result;
}

void TQHttpPostResultRelease(std::unique_ptr<TQHttpPostResult> result)
{
    result.reset();
}

int isTarvoReachable()
{
    global_init_once();
    const std::string& appURL = tqHttpSettings().appURL;
    CURLU* parsed = curl_url();
    char* host = nullptr;
    int reachable = 0;
    if (curl_url_set(parsed, CURLUPART_URL, appURL.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        addrinfo* found = nullptr;
        // This lookup blocks the calling thread; neither the abort flags nor the settings'
        // time-outs apply to it.
        if (getaddrinfo(host, nullptr, nullptr, &found) == 0 && found) {
            reachable = 2;
            freeaddrinfo(found);
        }
    }
    curl_free(host);
    curl_url_cleanup(parsed);
    return reachable;
}
