// The snippet recorder and player: recording frames, the hand-over of a
// finished recording, the load checks of an enqueued snippet and playback.
#include "TarvoVCR.h"

#include <cstring>

#include "TQLog.h"
#include "TQSnippetCodec.h"
#include "ruru_native_call.h"

using namespace tq_snippet;

namespace {
uint32_t g_header_duration_offset = RR_INVALID_OFFSET;
}

// One recording: its frames, the handler's header bytes and what the
// preamble needs, fixed when it is handed over.
struct TarvoVCR::Recording {
    std::vector<uint8_t> frames;
    std::vector<uint8_t> header; // headerSize bytes; 16 onwards from the handler
    size_t frameSize = 0;
    uint16_t handlerType = 0;
    float duration = 0.0f;
    Recording* older = nullptr; // link in the hand-over stack
};

// An enqueued snippet and the handler that reads and owns its bytes.
struct TarvoVCR::Queued {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    std::unique_ptr<TQSnippetHandler> handler;
    ~Queued()
    {
        if (handler) handler->freeSnippet(bytes);
    }
};

TarvoVCR& TarvoVCR::defaultInstance()
{
    static TarvoVCR recorder;
    return recorder;
}

TarvoVCR::TarvoVCR() = default;

TarvoVCR::~TarvoVCR()
{
    Recording* r = m_finished.exchange(nullptr);
    while (r) {
        Recording* older = r->older;
        delete r;
        r = older;
    }
}

void TarvoVCR::setHeaderDurationOffset(uint32_t offset) { g_header_duration_offset = offset; }

void TarvoVCR::setHandler(std::unique_ptr<TQSnippetHandler> handler) { m_handler = std::move(handler); }

void TarvoVCR::enqueueSnippet(const uint8_t* bytes, size_t length, std::unique_ptr<TQSnippetHandler> handler)
{
    auto entry = std::make_unique<Queued>();
    entry->bytes = bytes;
    entry->length = length;
    entry->handler = std::move(handler);
    m_enqueued.store(entry.get());
    m_queuedEntries.push_back(std::move(entry));
    collectQueued();
}

// Frees every entry that is neither enqueued nor under the audio thread's
// hazard. The audio thread publishes its hazard and then re-reads the
// enqueued entry, so an entry it is about to load is never freed here.
void TarvoVCR::collectQueued()
{
    Queued* enqueued = m_enqueued.load();
    Queued* inUse = m_inUse.load();
    std::erase_if(m_queuedEntries, [&](const std::unique_ptr<Queued>& e) {
        return e.get() != enqueued && e.get() != inUse;
    });
}

size_t TarvoVCR::frameCount() const
{
    if (m_state == kRecording) return m_recording && m_recording->frameSize ? m_recording->frames.size() / m_recording->frameSize : 0;
    if (m_state == kPlayback) return m_frameCount;
    return 0;
}

// --- engine side ------------------------------------------------------------------------

void TarvoVCR::releaseLoaded()
{
    m_loaded = nullptr;
    m_frames = nullptr;
    m_frameCount = 0;
    m_playIndex = 0;
    m_inUse.store(nullptr);
}

void TarvoVCR::startRecording()
{
    releaseLoaded();
    if (!m_handler) {
        TQ_logf("error: TarvoVCR::startRecording: \n");
        return;
    }
    if (!m_recording) m_recording = std::make_unique<Recording>();
    Recording& r = *m_recording;
    r.frames.clear();
    r.frameSize = static_cast<size_t>(m_handler->frameSize());
    r.handlerType = static_cast<uint16_t>(m_handler->type());
    int headerSize = m_handler->headerSize();
    r.header.assign(headerSize > static_cast<int>(kPreambleSize) ? static_cast<size_t>(headerSize) : kPreambleSize, 0);
    if (r.frames.capacity() == 0) r.frames.reserve(64 * 1024);
    m_recordingFull = false;
    m_duration = 0.0f;
    m_state = kRecording;
}

void TarvoVCR::startPlayback()
{
    releaseLoaded();
    Queued* entry;
    do {
        entry = m_enqueued.load();
        m_inUse.store(entry);
    } while (m_enqueued.load() != entry);
    loadSnippet(entry);
    m_state = kPlayback;
}

// Checks the entry that startPlayback put under the hazard; a snippet that
// fails a check is not played and the log says why.
bool TarvoVCR::loadSnippet(Queued* entry)
{
    const uint8_t* bytes = entry ? entry->bytes : nullptr;
    const size_t length = entry ? entry->length : 0;
    TQSnippetHandler* handler = entry ? entry->handler.get() : nullptr;

    if (!bytes || length < kPreambleSize) {
        TQ_logf("error: TarvoVCR::loadSnippet: data size is not long enough to have a generic header\n");
        return false;
    }
    const Preamble p = read_preamble(bytes);
    if (p.magic != kMagic) {
        TQ_logf("error: TarvoVCR::loadSnippet: preamble check failed (snippet preamble: %hX)\n", p.magic);
        return false;
    }
    if (p.major != kMajorVersion) {
        TQ_logf("error: TarvoVCR::loadSnippet: version number incompatible (snippet major_version: %hhX; "
                "compiled major_version: %hhX)\n",
                p.major, kMajorVersion);
        return false;
    }
    // Summed in 64 bits: a body size near 2^32 cannot wrap around to match.
    if (static_cast<uint64_t>(length) != static_cast<uint64_t>(p.headerSize) + static_cast<uint64_t>(p.bodySize)) {
        TQ_logf("error: TarvoVCR::loadSnippet: data length not equal to snippet header and body size\n");
        return false;
    }
    if (!handler) {
        TQ_logf("error: TarvoVCR::loadSnippet: handler is NULL\n");
        return false;
    }
    const int frameSize = handler->frameSize();
    if (p.headerSize != handler->headerSize() || p.headerSize < kPreambleSize) {
        TQ_logf("error: TarvoVCR::loadSnippet: header size not valid\n");
        return false;
    }
    if (frameSize <= 0 || p.bodySize % static_cast<uint32_t>(frameSize) != 0) {
        TQ_logf("error: TarvoVCR::loadSnippet: body size not valid\n");
        return false;
    }
    if (!handler->setHeader(bytes)) {
        TQ_logf("error: TarvoVCR::loadSnippet: header failed verification by snippet handler\n");
        return false;
    }
    m_loaded = entry;
    m_frames = bytes + p.headerSize;
    m_frameSize = static_cast<size_t>(frameSize);
    m_frameCount = p.bodySize / m_frameSize;
    m_playIndex = 0;
    return true;
}

void TarvoVCR::stop(bool cancel)
{
    if (m_state != kRecording || cancel || !m_recording || !m_handler) return;
    // The recording is handed over once: a second stop finds none, and
    // frames offered after the stop are not recorded.
    Recording* done = m_recording.release();
    done->duration = m_duration;
    m_handler->getHeader(done->header.data());
    done->older = m_finished.load();
    while (!m_finished.compare_exchange_weak(done->older, done)) {
    }
    m_handler->uploadSnippet();
}

int TarvoVCR::header(Ruru_Object* h)
{
    switch (m_state) {
    case kRecording:
        if (!m_handler) {
            TQ_logf("error: TarvoVCR::header: handler is NULL\n");
            return 0;
        }
        if (h && g_header_duration_offset != RR_INVALID_OFFSET)
            m_duration = static_cast<float>(OBJ_MEMBER_FLOAT(h, g_header_duration_offset));
        return m_handler->ruruObjectToHeader(h) ? 1 : 0;
    case kPlayback:
        return 1;
    default:
        return 0;
    }
}

int TarvoVCR::next(Ruru_Object* f)
{
    if (m_state == kRecording) {
        if (!m_handler || !m_recording || m_recording->frameSize == 0) return 0;
        Recording& r = *m_recording;
        const size_t at = r.frames.size();
        if (at + r.frameSize > kMaxRecordedBodySize) {
            if (!m_recordingFull) TQ_logf("error: TarvoVCR::next: recording is full\n");
            m_recordingFull = true;
            return 0;
        }
        r.frames.resize(at + r.frameSize);
        if (!m_handler->ruruObjectToFrame(f, r.frames.data() + at)) {
            r.frames.resize(at);
            return 0;
        }
        return 1;
    }
    if (m_state == kPlayback) {
        if (!m_loaded || m_playIndex >= m_frameCount) return 0;
        const uint8_t* frame = m_frames + m_playIndex * m_frameSize;
        m_playIndex++;
        return m_loaded->handler->frameToRuruObject(frame, f) ? 1 : 0;
    }
    return 0;
}

// --- uploader's side -------------------------------------------------------------------

bool TarvoVCR::dataForUpload(std::vector<uint8_t>& out)
{
    out.clear();
    Recording* newest = m_finished.exchange(nullptr);
    if (!newest) return false;
    // Older recordings never collected are superseded by the newest.
    for (Recording* r = newest->older; r;) {
        Recording* older = r->older;
        delete r;
        r = older;
    }
    std::unique_ptr<Recording> r(newest);
    Preamble p;
    p.headerSize = static_cast<uint16_t>(r->header.size());
    p.bodySize = static_cast<uint32_t>(r->frames.size());
    p.handlerType = r->handlerType;
    p.duration = r->duration;
    out.resize(r->header.size() + r->frames.size());
    std::memcpy(out.data(), r->header.data(), r->header.size());
    write_preamble(out.data(), p);
    if (!r->frames.empty()) std::memcpy(out.data() + r->header.size(), r->frames.data(), r->frames.size());
    TQ_logf("TarvoVCR::stop: snippet size = %u; duration = %f\n", static_cast<unsigned>(out.size()),
            static_cast<double>(r->duration));
    return true;
}
