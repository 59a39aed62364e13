// The engine bridge: the engine thread with its argument list, the engine's
// lifecycle operations and the registry callbacks for the engine's keys.
#include "TQRuruBridge.h"

#include <cassert>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "TQALL.h"
#include "TQIgn.h"
#include "TQLog.h"
#include "TQOB_File.h"
#include "Tarvo_Integration.h"
#include "device_info.h"
#include "run_loop.h"
#include "ruru_compile.h"
#include "ruru_main.h"

const std::string TQIGN_RURU_READY_KEY = "iPhone: ruru ready";
const std::string TQIGN_VIBRATE_KEY = "iPhone: vibrate";
const std::string TQIGN_SWITCH_TO_SPEAKER_KEY = "iPhone: switch to speaker";
const std::string TQIGN_SWITCH_TO_RECEIVER_KEY = "iPhone: to receiver and mic";
const std::string TQIGN_MIC_POWER_KEY = "iPhone: Mic power";
const std::string TQIGN_IPHONE_GENERATION_KEY = "iPhone: g";

namespace {

std::atomic<TQRuruBridge*> gRuruBridge{nullptr};
std::atomic<TQRuruBridgeDelegate*> gAppDelegate{nullptr};

// Audio categories of a phone's audio session; this platform has one route
// for both, so the request is only logged.
enum class AudioCategory { LiveAudio, PlayAndRecord };

void set_audio_category(AudioCategory category)
{
    (void)category;
}

// --- registry callbacks (the thread that raises the key) ------------------------------
// They reach the bridge that exists now: the registry keeps callbacks for
// the process's life, also those a bridge gone before registered.

void _bcb_ruru_ready_callback(void*, const std::string&)
{
    if (TQRuruBridge* bridge = gRuruBridge.load()) bridge->ruruReady();
}

void _bcb_vibrate_callback(void*, const std::string&) { TQALL::vibrate(); }

void _bcb_switch_to_speaker_callback(void*, const std::string&)
{
    TQ_logf("switching to speaker\n");
    set_audio_category(AudioCategory::LiveAudio);
}

void _bcb_switch_to_receiver_and_mic_callback(void*, const std::string&)
{
    set_audio_category(AudioCategory::PlayAndRecord);
}

void _bcb_mic_power_set_callback(void*, const std::string& key)
{
    float power = static_cast<float>(Tarvo_Integration::instance().get_float(key));
    if (TQRuruBridge* bridge = gRuruBridge.load()) bridge->micPower(power);
}

// A bridge still running at exit is stopped before static objects go.
void shutdown_at_exit()
{
    if (TQRuruBridge* bridge = gRuruBridge.load()) bridge->shutdownRuru();
}

bool system_version_at_least_2_1()
{
    const std::string& v = device_info().systemVersion;
    int major = std::atoi(v.c_str());
    size_t dot = v.find('.');
    int minor = dot == std::string::npos ? 0 : std::atoi(v.c_str() + dot + 1);
    return major > 2 || (major == 2 && minor > 0);
}

} // namespace

TQRuruBridge* getRuruBridge() { return gRuruBridge.load(); }

void TQRuruBridge::setApplicationDelegate(TQRuruBridgeDelegate* appDelegate) { gAppDelegate.store(appDelegate); }

int tq_run_engine(const std::vector<std::string>& args)
{
    // The application's engine classes load after the built-in libraries;
    // the process's signals are the application's.
    return ruru_main_embedded(args, {tqign_module_row()});
}

void tq_stop_engine() { ruru_request_stop(); }

TQRuruBridge::TQRuruBridge()
{
    TQRuruBridge* none = nullptr;
    if (!gRuruBridge.compare_exchange_strong(none, this)) {
        TQ_tell("Assertion failed: gRuruBridge == nil");
        std::abort();
    }
    static bool exit_hook = (std::atexit(shutdown_at_exit), true);
    (void)exit_hook;
    m_allowSpeakerAndMic = system_version_at_least_2_1();

    Tarvo_Integration& reg = Tarvo_Integration::instance();
    reg.register_key_callback(TQIGN_RURU_READY_KEY, {_bcb_ruru_ready_callback, this});
    reg.register_key_callback(TQIGN_VIBRATE_KEY, {_bcb_vibrate_callback, this});
    reg.register_key_callback(TQIGN_SWITCH_TO_SPEAKER_KEY, {_bcb_switch_to_speaker_callback, this});
    reg.register_key_callback(TQIGN_SWITCH_TO_RECEIVER_KEY, {_bcb_switch_to_receiver_and_mic_callback, this});
    reg.set_float(TQIGN_MIC_POWER_KEY, 0.0);
    reg.register_set_callback(TQIGN_MIC_POWER_KEY, {_bcb_mic_power_set_callback, this});
}

TQRuruBridge::~TQRuruBridge()
{
    shutdownRuru();
    // The registry's callbacks keep pointing here; they run only for keys an
    // engine raises, and no engine runs any more.
    TQRuruBridge* self = this;
    gRuruBridge.compare_exchange_strong(self, nullptr);
}

// --- engine thread ------------------------------------------------------------------------

std::vector<std::string> TQRuruBridge::engineArguments(const std::vector<std::string>& files)
{
    std::vector<std::string> args = {
        "ruru",
        "--out" + std::to_string(channels),
        "--in" + std::to_string(channels),
        "--bufsize" + std::to_string(bufferSize),
        "--bufnum" + std::to_string(numberOfBuffers),
        "--srate" + std::to_string(sampleRate),
        "--adaptive" + std::to_string(adaptiveBufferSize),
    };
    for (const std::string& name : files) {
        TQOB_File* file = TQOB_File::get_file_with_filename(name.c_str());
        if (!file) {
            TQ_logf("error: no stored engine program named '%s'; starting without it\n", name.c_str());
            continue;
        }
        const char* path = file->write_to_tmpfile();
        if (!path) {
            TQ_logf("error: unable to write engine program '%s'; starting without it\n", name.c_str());
            continue;
        }
        args.push_back(path);
    }
    return args;
}

void TQRuruBridge::startRuruWithFiles(const std::vector<std::string>& files)
{
    std::vector<std::string> all = files;
    all.push_back("iPhone.rr");
    std::lock_guard<std::mutex> hold(m_threadMutex);
    if (m_engineThread.joinable()) return; // one engine per bridge
    m_alive = true;
    m_finished = false;
    m_shutdownRequested = false;
    m_threadDone = false;
    m_engineThread = std::thread(&TQRuruBridge::runRuruR, this, std::move(all));
}

void TQRuruBridge::runRuruR(std::vector<std::string> files)
{
    TQ_logf("starting ruru...\n");
    // The programs are named by absolute paths; the process's working
    // folder stays the caller's, for the paths the user names.
    std::vector<std::string> args = engineArguments(files);
    m_alive = true;
    if (!m_shutdownRequested.load()) tq_run_engine(args);
    m_alive = false;
    m_finished = true;
    if (TQRuruBridgeDelegate* target = delegate) {
        RunLoop::main().post([target] { target->ruruFinished(); });
    }
    TQ_logf("ruru finished...\n");
    std::lock_guard<std::mutex> hold(m_threadMutex);
    m_threadDone = true;
    m_threadEnded.notify_all();
}

bool TQRuruBridge::waitForEngineThread(double timeout)
{
    std::unique_lock<std::mutex> hold(m_threadMutex);
    if (!m_engineThread.joinable()) return true;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
    // The stop request is repeated: one made while the engine was still
    // starting may come before the machine can take it.
    while (!m_threadDone) {
        if (m_shutdownRequested.load()) tq_stop_engine();
        auto step = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        m_threadEnded.wait_until(hold, step);
        if (!m_threadDone && std::chrono::steady_clock::now() >= deadline) return false;
    }
    m_engineThread.join();
    return true;
}

// --- lifecycle ------------------------------------------------------------------------------

void TQRuruBridge::pauseRuru()
{
    if (!m_alive || m_paused || !TQALL::m_isRunning) return;
    m_paused = true;
    TQALL::stop();
}

void TQRuruBridge::resumeRuru()
{
    if (!m_alive || !m_paused) return;
    m_paused = false;
    TQALL::resume();
}

void TQRuruBridge::muteRuru(bool mute) { TQALL::m_isMute = mute; }
// The ready callback and the soft pause each set their bit and look at the
// other's: whichever comes second pauses, so the pause is never lost.
void TQRuruBridge::softPauseRuru()
{
    if (m_softPause.fetch_or(kSoftPauseWanted) & kEngineReady) TQALL::softPause();
}

void TQRuruBridge::softResumeRuru()
{
    m_softPause.fetch_and(~kSoftPauseWanted);
    TQALL::softResume();
}

void TQRuruBridge::shutdownRuru(double timeout)
{
    bool running;
    {
        std::lock_guard<std::mutex> hold(m_threadMutex);
        running = m_engineThread.joinable();
    }
    if (running) {
        if (m_alive) TQ_logf("stopping ruru\n");
        m_shutdownRequested = true;
        tq_stop_engine();
        if (!waitForEngineThread(timeout)) TQ_logf("error: the engine thread did not end in %.1f s\n", timeout);
    }
    TQOB_cleanUpTempfiles();
}

// --- routes -----------------------------------------------------------------------------------

bool TQRuruBridge::allowSwitch()
{
    if (!m_allowRouteSwitchIsSet) {
        m_allowRouteSwitch =
            Tarvo_Integration::instance().get_int(TQIGN_IPHONE_GENERATION_KEY) > 2 && !m_allowSpeakerAndMic;
        m_allowRouteSwitchIsSet = true;
    }
    return m_allowRouteSwitch;
}

void TQRuruBridge::switchToSpeaker()
{
    if (!m_alive || !allowSwitch()) return;
    TQ_logf("switching to speaker\n");
    set_audio_category(AudioCategory::LiveAudio);
}

void TQRuruBridge::switchToReceiverAndMicrophone()
{
    if (!m_alive || !allowSwitch()) return;
    TQ_logf("switching to receiver and microphone\n");
    set_audio_category(AudioCategory::PlayAndRecord);
}

void TQRuruBridge::switchToSpeakerAndMicrophone()
{
    if (!m_alive || !allowSwitch()) return;
    TQ_logf("switching to speaker and microphone\n");
    set_audio_category(AudioCategory::PlayAndRecord);
}

// --- events ------------------------------------------------------------------------------------

void TQRuruBridge::ruruReady()
{
    if (m_softPause.fetch_or(kEngineReady) & kSoftPauseWanted) {
        TQALL::softPause();
        // A resume that came meanwhile wins: it cleared its wish before
        // resuming, so one of the two resumes comes after this pause.
        if (!(m_softPause.load() & kSoftPauseWanted)) TQALL::softResume();
    }
    TQRuruBridgeDelegate* target = delegate ? delegate : gAppDelegate.load();
    if (target) RunLoop::main().post([target] { target->ruruReady(); });
}
