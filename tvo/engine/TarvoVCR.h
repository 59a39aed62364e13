// The snippet recorder and player. The engine programs drive it through the
// engine class TarvoVCR: during a performance they hand it one frame object
// after another; for playback they ask it for the frames of the snippet the
// application enqueued. Everything product-specific is a TQSnippetHandler's.
//
// Threads: the engine-side calls (startRecording, startPlayback, stop,
// header, next) run on the audio thread and neither lock nor free memory;
// setHandler and enqueueSnippet run on the main thread; dataForUpload on the
// uploader's thread. A finished recording passes from the audio thread to
// the uploader through a lock-free hand-over; enqueued snippets are shared
// with the audio thread through a hazard pointer and freed on the main
// thread once the audio thread no longer plays them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "TQSnippetHandler.h"

struct Ruru_Object;
class ITQRuruFunctionsRegisterer;

class TarvoVCR
{
public:
    enum State { kIdle = 0, kRecording = 1, kPlayback = 2 };
    // Recordings stop taking frames at this many body bytes: a performance
    // left recording cannot grow without bound.
    static constexpr size_t kMaxRecordedBodySize = 1u << 20;

    // The one recorder of the process, made on first use.
    static TarvoVCR& defaultInstance();
    // Once per process: adds the engine classes' registerer to the registry.
    static void enable();
    // A query run after class TarvoVCR is imported (the product's classes);
    // it is destroyed after its turn.
    static void add_ruru_external_query(std::unique_ptr<ITQRuruFunctionsRegisterer> query);

    TarvoVCR();
    ~TarvoVCR();
    TarvoVCR(const TarvoVCR&) = delete;
    TarvoVCR& operator=(const TarvoVCR&) = delete;

    // Main thread, before the engine records: the handler used for recording.
    // It stays the recorder's whatever snippets are played meanwhile.
    void setHandler(std::unique_ptr<TQSnippetHandler> handler);
    // Main thread: the snippet the next startPlayback loads, with the handler
    // that reads it (and owns the bytes: its freeSnippet releases them).
    // Nothing is examined or copied here. Frees the snippets enqueued earlier
    // that the audio thread no longer plays.
    void enqueueSnippet(const uint8_t* bytes, size_t length, std::unique_ptr<TQSnippetHandler> handler);

    // Uploader's thread: the last recording handed over by stop(0) as
    // snippet bytes; false (and `out` emptied) when none is waiting. Each
    // recording is handed out once.
    bool dataForUpload(std::vector<uint8_t>& out);

    // Engine side (audio thread).
    void startRecording();
    void startPlayback();
    void stop(bool cancel);
    int header(Ruru_Object* h);
    int next(Ruru_Object* f);

    State state() const { return m_state; }
    size_t frameCount() const; // recorded or loaded frames

    // Engine class support: the data offset of SnippetHeader.duration.
    static void setHeaderDurationOffset(uint32_t offset);

private:
    struct Recording;
    struct Queued;

    void releaseLoaded();
    bool loadSnippet(Queued* queued);
    void collectQueued();

    State m_state = kIdle;
    std::unique_ptr<TQSnippetHandler> m_handler; // recording handler
    float m_duration = 0.0f;

    // Recording (audio thread), and the recordings handed over by stop(0),
    // newest first, waiting for dataForUpload.
    std::unique_ptr<Recording> m_recording;
    bool m_recordingFull = false;
    std::atomic<Recording*> m_finished{nullptr};

    // Playback: the entry being played, its frames and the next index.
    Queued* m_loaded = nullptr;
    const uint8_t* m_frames = nullptr;
    size_t m_frameCount = 0;
    size_t m_frameSize = 0;
    size_t m_playIndex = 0;

    // Enqueued snippets: the latest, the one the audio thread may be reading
    // (its hazard), and every entry not yet freed (main thread only).
    std::atomic<Queued*> m_enqueued{nullptr};
    std::atomic<Queued*> m_inUse{nullptr};
    std::vector<std::unique_ptr<Queued>> m_queuedEntries;
};
