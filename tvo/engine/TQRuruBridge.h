// The application's one contact with the engine: holds the audio settings,
// starts the engine on a thread of its own with the stored engine programs,
// pauses, resumes, mutes and shuts it down, and turns the keys that engine
// programs raise through the shared registry into calls on the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Registry keys shared with the engine programs.
extern const std::string TQIGN_RURU_READY_KEY;         // "iPhone: ruru ready"
extern const std::string TQIGN_VIBRATE_KEY;            // "iPhone: vibrate"
extern const std::string TQIGN_SWITCH_TO_SPEAKER_KEY;  // "iPhone: switch to speaker"
extern const std::string TQIGN_SWITCH_TO_RECEIVER_KEY; // "iPhone: to receiver and mic"
extern const std::string TQIGN_MIC_POWER_KEY;          // "iPhone: Mic power"
extern const std::string TQIGN_IPHONE_GENERATION_KEY;  // "iPhone: g"

// Told on the main thread, without the engine waiting.
class TQRuruBridgeDelegate
{
public:
    virtual ~TQRuruBridgeDelegate() = default;
    // The engine programs are loaded and running.
    virtual void ruruReady() {}
    // The engine's host entry returned (see TQRuruBridge::finishedUnexpectedly).
    virtual void ruruFinished() {}
};

class TQRuruBridge
{
public:
    // The one bridge of the process; a second is a broken invariant.
    TQRuruBridge();
    // Shuts the engine down and waits for its thread.
    virtual ~TQRuruBridge();
    TQRuruBridge(const TQRuruBridge&) = delete;
    TQRuruBridge& operator=(const TQRuruBridge&) = delete;

    // Starts the engine thread with the named stored programs and
    // "iPhone.rr" last; returns at once.
    void startRuruWithFiles(const std::vector<std::string>& files);
    // The engine's argument list for these programs (the thread's first
    // step, exposed for tests): the options, then one temporary path per
    // stored program. A name the store does not hold is logged and left out.
    std::vector<std::string> engineArguments(const std::vector<std::string>& files);

    void pauseRuru();
    void resumeRuru();
    void muteRuru(bool mute);
    // Soft-paused, the engine is not run, so one that has not reported
    // ready yet never would: a soft pause asked for before then takes
    // effect at its readiness, unless a soft resume came meanwhile.
    void softPauseRuru();
    void softResumeRuru();
    // Stops the engine, waits (at most `timeout` seconds) for its thread to
    // end, then purges the temporary program files.
    void shutdownRuru(double timeout = 5.0);
    // Waits until the engine thread has ended and joins it; false when it
    // has not ended within the time.
    bool waitForEngineThread(double timeout);

    void switchToSpeaker();
    void switchToReceiverAndMicrophone();
    void switchToSpeakerAndMicrophone();
    bool allowSwitch();

    // Called from the ready key's callback (any thread): applies a soft
    // pause asked for before, and posts ruruReady to the delegate, or to
    // the application's delegate when none is set.
    virtual void ruruReady();
    // The engine's microphone power; nothing here.
    virtual void micPower(float power) { (void)power; }

    bool alive() const { return m_alive.load(); }
    // The engine ended without being asked to (it failed to start, or
    // stopped by itself): what the application reports as an audio failure.
    bool finishedUnexpectedly() const { return m_finished.load() && !m_shutdownRequested.load(); }

    int sampleRate = 16000;
    int bufferSize = 1024;
    int numberOfBuffers = 6;
    int adaptiveBufferSize = 1024;
    int channels = 2;
    // Not owned; told on the main thread.
    TQRuruBridgeDelegate* delegate = nullptr;

    // The process's application delegate, told when `delegate` is not set.
    static void setApplicationDelegate(TQRuruBridgeDelegate* appDelegate);

protected:
    // Engine thread body.
    void runRuruR(std::vector<std::string> files);

private:
    std::atomic<bool> m_alive{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_shutdownRequested{false};
    bool m_paused = false;
    // kEngineReady and kSoftPauseWanted: set by the ready callback (the
    // audio thread) and by the main thread's soft pause and resume.
    static constexpr int kEngineReady = 1, kSoftPauseWanted = 2;
    std::atomic<int> m_softPause{0};
    bool m_allowRouteSwitch = false;
    bool m_allowRouteSwitchIsSet = false;
    bool m_allowSpeakerAndMic = false;

    std::thread m_engineThread;
    std::mutex m_threadMutex;
    std::condition_variable m_threadEnded;
    bool m_threadDone = true;
};

// The bridge, or null before it exists.
TQRuruBridge* getRuruBridge();

// Runs the engine with this argument list (argument 0 the program name) and
// the application's engine modules; returns its exit status when it stops.
// It leaves the process's signals to the application.
int tq_run_engine(const std::vector<std::string>& args);
// Asks a running engine to stop; harmless when none runs.
void tq_stop_engine();
