// The request object with progress reports on the main thread.
#include "TQHttpPostHelper.h"

#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQZlib.h"

void TQHttpPostHelper::reportProgress(float progress)
{
    // The helper may be gone when the main thread runs the call: it carries
    // the listener, not the helper.
    TQHttpProgressListener* listener = mListener;
    if (!listener)
        return;
    tqPostToMain([listener, progress] { listener->currentHttpProgress(progress); });
}

void TQHttpPostHelper::uploadData()
{
    if (!mPostURL || !mPostData)
        return;
    reportProgress(0.0f);
    TQHttpPostOptions options;
    options.abortFlag = &shouldAbortPost;
    options.cancelFlag = mCancelFlag;
    options.maxReplyBytes = mMaxReplyBytes;
    mPostResult = TQHttpPost(*mPostURL, *mPostData, options);
    if (!shouldAbortPost.load())
        reportProgress(1.0f);
}

bool TQHttpPostHelper::wasSuccessful() const
{
    return mPostResult && mPostResult->status == 200;
}

std::optional<std::string> TQHttpPostHelper::getServerAnswer() const
{
    if (!wasSuccessful())
        return std::nullopt;
    if (mPostResult->deflate)
        return decompress(mPostResult->body, mMaxReplyBytes);
    return mPostResult->body;
}

bool TQHttpPostHelper::saveDownloadedDataToFile(const std::string& fileName) const
{
    std::optional<std::string> answer = getServerAnswer();
    return answer && TQLog::sharedTQLog().saveString(*answer, fileName);
}
