// One synchronous HTTP POST: URL, body and an optional abort flag another
// thread may set. Blocks the calling (worker) thread for the whole transfer.
#pragma once

#include <atomic>
#include <memory>
#include <string>

struct TQHttpPostResult {
    int status = -1;        // HTTP status; -1 when no complete reply came
    std::string body;       // empty when status is -1
    bool hasBody = false;   // a reply body was received (possibly empty)
    bool deflate = false;   // "Content-Encoding" equals "deflate" exactly
};

// Never null. The request carries the method, URL, body and Content-Length,
// no content type and no other header of ours. A reply whose body is shorter
// than its Content-Length, or cut off, counts as no reply (status -1).
std::unique_ptr<TQHttpPostResult> TQHttpPost(const std::string& url, const std::string& body,
                                             const std::atomic<bool>* abortFlag);
void TQHttpPostResultRelease(std::unique_ptr<TQHttpPostResult> result);

// Nonzero (2, "reachable") when the application server's host name resolves;
// no connection is opened.
int isTarvoReachable();
