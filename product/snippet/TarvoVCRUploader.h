// Uploads the last recording: stop(0) in the engine prepares the request on
// the upload thread at once; the user's decision then sends it (doUpload) or
// drops it (clearData, cancelUpload). Preparation, reset and the POST run one
// after another on the uploader's own worker thread; the delegate hears the
// outcome on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SnippetUploadHelper;
class TQBackgroundThread;

class TarvoVCRUploaderDelegate
{
public:
    virtual ~TarvoVCRUploaderDelegate() = default;
    virtual void uploadSucceeded() = 0;
    virtual void uploadFailed() = 0;
};

class TarvoVCRUploader
{
public:
    static TarvoVCRUploader& defaultInstance();

    TarvoVCRUploader();
    ~TarvoVCRUploader();

    // Makes the upload thread (the first call of any operation does too).
    void start();
    // Lets the call in progress finish, drops the rest and ends the upload
    // thread (the application calls it before exit; a later call makes a
    // new thread).
    void shutdown();
    // Queues the preparation of the recording the recorder handed over.
    void prepareForUploadInBackground();
    // Main thread: clears the cancel flag and sends the prepared upload; the
    // delegate gets uploadSucceeded or uploadFailed on the main thread. The
    // delegate must outlive the upload.
    void doUpload(TarvoVCRUploaderDelegate* delegate);
    // Ends the upload's POST in progress; no delegate call follows for it. The
    // prepared upload stays for a later doUpload.
    void cancelUpload();
    // Drops the prepared upload.
    void clearData();

    // Returns when everything queued on the upload thread so far has run.
    void waitUntilIdle();
    // Upload thread's state, read after waitUntilIdle (tests, tools).
    std::vector<uint8_t> preparedSnippet() const { return m_data; }
    bool hasPreparedUpload() const { return m_uploadHelper != nullptr; }

private:
    TQBackgroundThread& uploadThread();
    void prepareForUpload();
    void reset();
    void runUpload(TarvoVCRUploaderDelegate* delegate);

    std::atomic<TQBackgroundThread*> m_uploadThread{nullptr};
    std::mutex m_threadLock; // making and ending the thread
    std::unique_ptr<SnippetUploadHelper> m_uploadHelper;
    std::vector<uint8_t> m_data;
    std::atomic<bool> m_cancel{false};
};
