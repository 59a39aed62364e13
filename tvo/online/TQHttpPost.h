// One synchronous HTTP POST: URL, body and an optional abort flag another
// thread may set. Blocks the calling (worker) thread for the whole transfer.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "file_bytes.h"

struct TQHttpPostResult {
    int status = -1;        // HTTP status; -1 when no complete reply came
    std::string body;       // empty when status is -1
    bool hasBody = false;   // a reply body was received (possibly empty)
    bool deflate = false;   // "Content-Encoding" equals "deflate" exactly
};

// The largest reply body taken, by kind of request: a larger one (or one that
// inflates to more) fails the request as if no reply came. Generous: the
// answers of signed requests and settings are a few lines; lists, song texts,
// content files and images stay well within the second.
inline constexpr std::size_t kTQAnswerReplyLimit = std::size_t(4) << 20;
inline constexpr std::size_t kTQDocumentReplyLimit = kLargestDocumentBytes;

struct TQHttpPostOptions {
    // Flags another thread may set to end the transfer at once: the request
    // object's own, and a caller's cancel that may be cleared again later.
    const std::atomic<bool>* abortFlag = nullptr;
    const std::atomic<bool>* cancelFlag = nullptr;
    std::size_t maxReplyBytes = kTQAnswerReplyLimit;
};

// Never null. The request carries the method, URL, body and Content-Length,
// no content type and no other header of ours. A reply whose body is shorter
// than its Content-Length, or cut off, counts as no reply (status -1); so do
// a reply larger than the limit, a connection not made or a transfer stalled
// within the settings' time-outs (TQHttpSettings), a set flag, and the
// stopping of the worker thread the transfer runs on.
std::unique_ptr<TQHttpPostResult> TQHttpPost(const std::string& url, const std::string& body,
                                             const TQHttpPostOptions& options);
std::unique_ptr<TQHttpPostResult> TQHttpPost(const std::string& url, const std::string& body,
                                             const std::atomic<bool>* abortFlag,
                                             std::size_t maxReplyBytes = kTQAnswerReplyLimit);
void TQHttpPostResultRelease(std::unique_ptr<TQHttpPostResult> result);

// Nonzero (2, "reachable") when the application server's host name resolves;
// no connection is opened.
int isTarvoReachable();
