// The snippet uploader: preparation, sending, cancelling and dropping of the
// last recording, on a worker thread of its own.
#include "TarvoVCRUploader.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "PSLSnippet.h"
#include "SnippetUploadHelper.h"
#include "TQBackgroundThread.h"
#include "TQHttpSettings.h"
#include "clock.h"
#include "TQLog.h"
#include "TarvoVCR.h"

namespace {

// The integer a reply begins with (optional sign, at least one digit),
// kept to 32 bits; none when it does not begin with one.
std::optional<int32_t> leading_integer(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    uint32_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); i++)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

} // namespace

TarvoVCRUploader& TarvoVCRUploader::defaultInstance()
{
    static TarvoVCRUploader uploader;
    return uploader;
}

// The worker's run loop uses the steady clock: made first, it outlives the
// uploader at exit.
TarvoVCRUploader::TarvoVCRUploader() { steadyClock(); }

// The worker ends before the state its calls use.
TarvoVCRUploader::~TarvoVCRUploader() { shutdown(); }

// Made by start() before the engine runs, so the audio thread's call finds it.
TQBackgroundThread& TarvoVCRUploader::uploadThread()
{
    if (TQBackgroundThread* thread = m_uploadThread.load()) return *thread;
    std::lock_guard<std::mutex> hold(m_threadLock);
    if (!m_uploadThread.load()) m_uploadThread.store(new TQBackgroundThread());
    return *m_uploadThread.load();
}

void TarvoVCRUploader::shutdown()
{
    std::lock_guard<std::mutex> hold(m_threadLock);
    delete m_uploadThread.exchange(nullptr);
}

void TarvoVCRUploader::start() { uploadThread(); }

void TarvoVCRUploader::prepareForUploadInBackground()
{
    uploadThread().performSelectorInBackground([this] { prepareForUpload(); });
}

void TarvoVCRUploader::doUpload(TarvoVCRUploaderDelegate* delegate)
{
    m_cancel.store(false);
    uploadThread().performSelectorInBackground([this, delegate] { runUpload(delegate); });
}

void TarvoVCRUploader::cancelUpload() { m_cancel.store(true); }

void TarvoVCRUploader::clearData()
{
    uploadThread().performSelectorInBackground([this] { reset(); });
}

void TarvoVCRUploader::waitUntilIdle()
{
    uploadThread().performSelectorInBackground([] {}, true);
}

void TarvoVCRUploader::reset()
{
    TQLog::sharedTQLog().log("resetting TarvoVCRUploader");
    m_data.clear();
    m_data.shrink_to_fit();
    m_uploadHelper.reset();
}

void TarvoVCRUploader::prepareForUpload()
{
    reset();
    if (!TarvoVCR::defaultInstance().dataForUpload(m_data)) return;
    auto helper = std::make_unique<SnippetUploadHelper>();
    helper->setCancelFlag(&m_cancel); // a cancel ends the POST in progress too
    TQRequestDict extra = {{"track", std::to_string(PSLSnippet::getCurrentSongId())}};
    if (helper->prepareSnippetUpload(m_data, false, extra)) m_uploadHelper = std::move(helper);
}

void TarvoVCRUploader::runUpload(TarvoVCRUploaderDelegate* delegate)
{
    if (m_cancel.load()) return;
    bool succeeded = false;
    if (m_uploadHelper) {
        TQLog::sharedTQLog().log("TarvoVCRUploader: uploading recording");
        m_uploadHelper->uploadSnippet();
        const TQHttpPostResult* result = m_uploadHelper->postResult();
        if (result && result->status == 200 && result->hasBody) {
            if (std::optional<std::string> answer = m_uploadHelper->getServerAnswer()) {
                if (std::optional<int32_t> id = leading_integer(*answer)) {
                    PSLSnippet::setLastPerformanceId(*id);
                    succeeded = true;
                }
            }
        }
        // A performance the server took is never sent again.
        if (succeeded) reset();
    }
    if (m_cancel.load() || !delegate) return;
    tqPostToMain([delegate, succeeded] {
        if (succeeded) delegate->uploadSucceeded();
        else delegate->uploadFailed();
    });
}
