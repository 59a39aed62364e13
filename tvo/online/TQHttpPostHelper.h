// One POST request with an abort flag and a progress listener: the base of
// the song download, snippet upload and list download requests.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "TQHttpPost.h"

class TQHttpProgressListener
{
public:
    virtual ~TQHttpProgressListener() = default;
    virtual void currentHttpProgress(float progress) = 0;
};

class TQHttpPostHelper
{
public:
    TQHttpPostHelper() = default;
    virtual ~TQHttpPostHelper() = default;

    // Posts postData to postURL on the calling (worker) thread. Progress 0.0
    // goes to the listener on the main thread before, 1.0 after, unless the
    // transfer was aborted. Does nothing unless both URL and data are set.
    void uploadData();
    // Sets the abort flag; callable from any thread. It is never reset.
    void abort() { shouldAbortPost.store(true); }
    // A flag of the caller's that also ends a transfer while it is set, and
    // which (unlike abort) the caller may clear for a later transfer; it must
    // outlive the transfers. Null: none.
    void setCancelFlag(const std::atomic<bool>* flag) { mCancelFlag = flag; }
    // The largest reply body, and inflated answer, taken (documents by default).
    void setMaxReplyBytes(std::size_t bytes) { mMaxReplyBytes = bytes; }
    bool wasSuccessful() const;
    // The body of a 200 reply, inflated when marked deflate; none otherwise,
    // when inflation fails or inflates past the reply limit.
    std::optional<std::string> getServerAnswer() const;
    // Writes the server answer atomically to documents/fileName.
    bool saveDownloadedDataToFile(const std::string& fileName) const;

    const std::optional<std::string>& postURL() const { return mPostURL; }
    void setPostURL(std::string url) { mPostURL = std::move(url); }
    const std::optional<std::string>& postData() const { return mPostData; }
    void setPostData(std::string data) { mPostData = std::move(data); }
    const TQHttpPostResult* postResult() const { return mPostResult.get(); }
    TQHttpProgressListener* httpProgressListener() const { return mListener; }
    void setHttpProgressListener(TQHttpProgressListener* listener) { mListener = listener; }

protected:
    std::atomic<bool> shouldAbortPost{false};

private:
    void reportProgress(float progress);

    std::optional<std::string> mPostURL;
    std::optional<std::string> mPostData;
    std::unique_ptr<TQHttpPostResult> mPostResult;
    TQHttpProgressListener* mListener = nullptr;
    const std::atomic<bool>* mCancelFlag = nullptr;
    std::size_t mMaxReplyBytes = kTQDocumentReplyLimit;
};
