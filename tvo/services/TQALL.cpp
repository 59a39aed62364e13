// The application's audio layer: the one full-duplex device, the engine
// callback per slice, route gains, interruptions and the setup log.
#include "TQALL.h"

#include "audio_file.h"

#include "audio_device.h"
#include "audio_env.h"
#include "TQLog.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

std::atomic<bool> TQALL::m_hasInit{false};
std::atomic<bool> TQALL::m_isRunning{false};
std::atomic<bool> TQALL::m_isInterrupted{false};
std::atomic<bool> TQALL::m_isMute{false};
std::atomic<bool> TQALL::m_softPause{false};
bool TQALL::m_fullDuplex = true;
int TQALL::m_hardwareModel = 0;
int TQALL::m_iphoneGeneration = 0;
TQALLCallback TQALL::m_callback = nullptr;
void* TQALL::m_bindle = nullptr;
std::string TQALL::m_currentRoute;
double TQALL::m_inputGain = 1.0;
double TQALL::m_outputGain = 1.0;
unsigned TQALL::m_channels = 0;
unsigned long TQALL::m_frameSize = 0;
double TQALL::m_srate = 44100;
double TQALL::m_hwSampleRate = 44100;
std::atomic<unsigned> TQALL::m_vibrations{0};

namespace {

// Serialises the control operations and the device's event handling; the
// render path never takes it.
std::mutex s_control;
std::unique_ptr<platform::AudioDevice> s_device;
// The device was lost and could not be reopened: the next device change
// ends the interruption this caused.
bool s_interruptedByLoss = false;
unsigned long s_lastFrames = 0; // render thread only, reset while stopped
// Set by a stop from inside the callback: the rest of that render call
// makes silence instead of calling the callback again.
std::atomic<bool> s_callbackHalted{false};
// The started device's pace, for the render thread to read without the lock.
std::atomic<bool> s_keepsRealTime{true};

// Every message goes to the application log; set-up lines may be sent
// elsewhere by the host (see setSetupLogger).
std::atomic<TQALLLogFn> s_logger{&TQ_vlogf};
std::atomic<TQALLLogFn> s_setupLogger{nullptr};
// The configuration (route, model, gains) last announced: one that is set
// again is not announced again. Guarded by s_control.
std::string s_announced;
bool s_quietSetup = false;
// Why the device last failed to open or start. Guarded by s_control.
std::string s_deviceError;

void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    s_logger.load(std::memory_order_acquire)(format, args);
    va_end(args);
}

// A line that describes the configuration rather than a problem.
void setupf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setupf(const char* format, ...)
{
    if (s_quietSetup) return;
    va_list args;
    va_start(args, format);
    TQALLLogFn setup = s_setupLogger.load(std::memory_order_acquire);
    (setup ? setup : s_logger.load(std::memory_order_acquire))(format, args);
    va_end(args);
}

// This platform has no handset model code; the layer treats it as model 2,
// like every handset it does not know.
constexpr int kHardwareCode = 0;

const char* machineName()
{
    static struct utsname name;
    return uname(&name) == 0 ? name.machine : "unknown";
}

struct RouteGains {
    const char* word;
    double output[4]; // by hardware model 1 to 4
};
// Searched in this order; the first word found in the route name wins.
constexpr RouteGains kRouteGains[] = {
    {"Receiver", {1.0, 6.0, 3.0, 3.6}},
    {"Speaker", {1.5, 3.6, 3.0, 3.6}},
    {"Headset", {2.0, 4.0, 3.0, 4.0}},
    {"Headphone", {2.0, 4.0, 3.0, 4.0}},
    {"LineOut", {2.0, 4.0, 3.0, 4.0}},
};

void logGainConfiguration()
{
    setupf("using hardware model %s TQALL gain configuration\n", machineName());
    setupf("route = '%s' (output gain = %lf, input gain = %lf)\n", TQALL::m_currentRoute.c_str(), TQALL::m_outputGain,
         TQALL::m_inputGain);
}

void scale(float* samples, size_t count, float factor)
{
    if (factor == 1.0f) return;
    for (size_t i = 0; i < count; ++i) samples[i] *= factor;
}

} // namespace

void TQALL::setLogger(TQALLLogFn logger) { s_logger.store(logger ? logger : &TQ_vlogf); }
void TQALL::setSetupLogger(TQALLLogFn logger) { s_setupLogger.store(logger); }

// Sets the gains for the current route and announces the configuration,
// unless it is the one announced last.
void TQALL::applyGains()
{
    const std::string key = m_currentRoute + '\n' + std::to_string(m_hardwareModel);
    const double before = m_outputGain;
    s_quietSetup = key == s_announced;
    configureGains();
    s_quietSetup = s_quietSetup && m_outputGain == before;
    logGainConfiguration();
    s_quietSetup = false;
    s_announced = key;
}

void TQALL::configureGains()
{
    const int model = std::clamp(m_hardwareModel, 1, 4);
    const RouteGains* found = nullptr;
    for (const RouteGains& row : kRouteGains) {
        if (m_currentRoute.find(row.word) != std::string::npos) {
            found = &row;
            break;
        }
    }
    if (found) {
        setupf("using '%s' output gain setting\n", found->word);
        m_outputGain = found->output[model - 1];
    } else {
        setupf("TQALL: warning: unknown route, using default output gain setting\n");
    }
    m_inputGain = model == 1 ? 1.65 : 1.25;
}

bool TQALL::init(double srate, unsigned long frameSize, unsigned long channels)
{
    std::lock_guard<std::mutex> lock(s_control);
    if (m_hasInit) {
        logf("init called when already has init\n");
        return false;
    }
    if (!std::isfinite(srate) || srate <= 0) {
        logf("TQALL: invalid sample rate %f\n", srate);
        return false;
    }
    if (frameSize == 0) {
        logf("TQALL: invalid frame size 0\n");
        return false;
    }
    if (channels == 0 || channels > 255) {
        logf("TQALL: invalid channel count %lu\n", channels);
        return false;
    }
    m_outputGain = 1.0;
    m_frameSize = std::min(frameSize, kMaxFrames);
    m_srate = srate;
    m_hwSampleRate = srate;
    m_channels = unsigned(channels);
    m_iphoneGeneration = kHardwareCode == 1 ? 2 : 3;
    m_hardwareModel = kHardwareCode == 0 ? 2 : kHardwareCode;
    // The route is known once a device is opened.
    m_currentRoute = "(unknown)";
    applyGains();
    m_isInterrupted = false;
    s_interruptedByLoss = false;
    m_hasInit = true;
    return true;
}

// Reads the device's route; a new one replaces the copy and sets the gains.
void TQALL::refreshRoute(bool announce)
{
    const std::string route = s_device->route();
    if (route == m_currentRoute) return;
    m_currentRoute = route;
    setupf(announce ? "new route is '%s'\n" : "route is '%s'\n", route.c_str());
    applyGains();
}

// Opens the device when there is none yet and starts it. Called with
// s_control held and the device stopped.
bool TQALL::startDevice()
{
    std::string error;
    if (!s_device) {
        s_device = platform::make_audio_device_from_env(error);
        if (!s_device) {
            logf("TQALL: %s\n", error.c_str());
            s_deviceError = error;
            return false;
        }
        s_device->set_event_listener(&TQALL::onDeviceEvent, s_device.get());
    }
    refreshRoute(false);
    platform::AudioDeviceConfig config;
    config.sample_rate = m_srate;
    config.channels = m_channels;
    config.block_frames = m_frameSize;
    s_lastFrames = 0;
    s_callbackHalted = false;
    s_keepsRealTime = s_device->keeps_real_time();
    if (!s_device->start(config, &TQALL::render, nullptr, error)) {
        logf("TQALL: %s\n", error.c_str());
        s_deviceError = error;
        return false;
    }
    s_deviceError.clear();
    m_hwSampleRate = s_device->hardware_rate();
    setupf("TQALL: %s\n", s_device->describe().c_str());
    return true;
}

std::string TQALL::lastDeviceError()
{
    std::lock_guard<std::mutex> lock(s_control);
    return s_deviceError;
}

bool TQALL::start(TQALLCallback callback, void* data)
{
    std::lock_guard<std::mutex> lock(s_control);
    if (!m_hasInit) {
        logf("start called when not inited\n");
        return false;
    }
    if (m_isRunning) {
        logf("start called when already running\n");
        return false;
    }
    if (!callback) {
        logf("start called with no callback\n");
        return false;
    }
    m_callback = callback;
    m_bindle = data;
    if (!startDevice()) {
        logf("couldn't start audio unit...\n");
        return false;
    }
    m_isRunning = true;
    // A callback may have asked to stop before the layer counted as running:
    // that stop wins. Whichever side turns the flag off stops the device.
    if (s_callbackHalted && m_isRunning.exchange(false)) s_device->stop();
    return true;
}

void TQALL::stop()
{
    if (platform::on_audio_render_thread()) {
        // From inside the callback: the device only silences itself here,
        // since waiting for the running callback would wait for ourselves.
        // It silences itself even while start() has not yet counted the layer
        // as running: otherwise it would go on writing blocks until start()
        // saw the halt.
        s_callbackHalted = true;
        m_isRunning = false;
        if (s_device) s_device->stop();
        return;
    }
    std::lock_guard<std::mutex> lock(s_control);
    if (!m_isRunning) return;
    if (s_device) s_device->stop();
    m_isRunning = false;
}

bool TQALL::resume()
{
    std::lock_guard<std::mutex> lock(s_control);
    if (!m_hasInit) {
        logf("resume called when not inited\n");
        return false;
    }
    if (m_isRunning) {
        logf("resume called when already running\n");
        return false;
    }
    if (m_isInterrupted) {
        logf("resume called when interrupted\n");
        return false;
    }
    if (!m_callback) {
        logf("resume called before start\n");
        return false;
    }
    if (!startDevice()) {
        logf("couldn't start audio unit...\n");
        return false;
    }
    m_isRunning = true;
    // A callback may have asked to stop before the layer counted as running:
    // that stop wins. Whichever side turns the flag off stops the device.
    if (s_callbackHalted && m_isRunning.exchange(false)) s_device->stop();
    return true;
}

void TQALL::softPause() { m_softPause = true; }
void TQALL::softResume() { m_softPause = false; }
void TQALL::vibrate() { m_vibrations.fetch_add(1, std::memory_order_relaxed); }

bool TQALL::useDevice(std::unique_ptr<platform::AudioDevice> device)
{
    std::unique_ptr<platform::AudioDevice> old;
    {
        std::lock_guard<std::mutex> lock(s_control);
        if (m_isRunning) {
            logf("TQALL: cannot change the device while running\n");
            return false;
        }
        if (s_device) s_device->stop();
        old = std::move(s_device);
        s_device = std::move(device);
        if (s_device) s_device->set_event_listener(&TQALL::onDeviceEvent, s_device.get());
    }
    // Destroyed unlocked: its event thread may be waiting for s_control.
    return true;
}

platform::AudioDevice* TQALL::device()
{
    std::lock_guard<std::mutex> lock(s_control);
    return s_device.get();
}

bool TQALL::deviceFinished()
{
    std::lock_guard<std::mutex> lock(s_control);
    return s_device && s_device->finished();
}

bool TQALL::deviceHasInput()
{
    std::lock_guard<std::mutex> lock(s_control);
    return !s_device || !s_device->running() || s_device->has_input();
}

bool TQALL::deviceKeepsRealTime() { return s_keepsRealTime.load(std::memory_order_relaxed); }

long long TQALL::deviceFramesRendered()
{
    std::lock_guard<std::mutex> lock(s_control);
    auto* file = dynamic_cast<platform::FileAudioDevice*>(s_device.get());
    return file ? static_cast<long long>(file->frames_rendered()) : -1;
}

std::string TQALL::routeName()
{
    std::lock_guard<std::mutex> lock(s_control);
    return m_currentRoute;
}

void TQALL::shutdown()
{
    std::unique_ptr<platform::AudioDevice> old;
    {
        std::lock_guard<std::mutex> lock(s_control);
        if (s_device) s_device->stop();
        old = std::move(s_device);
        m_hasInit = false;
        m_isRunning = false;
        m_isInterrupted = false;
        m_isMute = false;
        m_softPause = false;
        m_hardwareModel = 0;
        m_iphoneGeneration = 0;
        m_callback = nullptr;
        m_bindle = nullptr;
        m_currentRoute.clear();
        m_inputGain = 1.0;
        m_outputGain = 1.0;
        m_channels = 0;
        m_frameSize = 0;
        m_srate = 44100;
        m_hwSampleRate = 44100;
        m_vibrations = 0;
        s_interruptedByLoss = false;
        s_announced.clear();
    }
}

// Runs on the device's event thread, never on the render thread; `device`
// is the device that posted the event.
void TQALL::onDeviceEvent(platform::AudioEvent event, void* device)
{
    using platform::AudioEvent;
    // Why a device stopped is told whatever the layer's state: the event
    // often arrives while the layer shuts down because of it.
    if (event == AudioEvent::output_stopped) {
        logf("TQALL: %s\n", static_cast<platform::AudioDevice*>(device)->problem().c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(s_control);
    if (!m_hasInit || !s_device) return;
    switch (event) {
    case AudioEvent::interruption_began:
        logf("Session interrupted --- %s ---\n", "Begin Interruption");
        s_device->stop();
        m_isInterrupted = true;
        break;
    case AudioEvent::interruption_ended:
        logf("Session interrupted --- %s ---\n", "End Interruption");
        m_isInterrupted = false;
        s_interruptedByLoss = false;
        // Only a layer that was running comes back: a stopped one stays
        // silent until it is resumed.
        if (m_isRunning && !startDevice()) logf("couldn't setup remote i/o unit\n");
        break;
    case AudioEvent::devices_changed:
        if (s_interruptedByLoss) {
            logf("Session interrupted --- %s ---\n", "End Interruption");
            if (!m_isRunning || startDevice()) {
                m_isInterrupted = false;
                s_interruptedByLoss = false;
            } else {
                logf("couldn't setup remote i/o unit\n");
            }
            break;
        }
        if (m_isInterrupted || s_device->route() == m_currentRoute) break;
        s_device->stop();
        refreshRoute(true);
        if (m_isRunning && !startDevice()) logf("couldn't start unit\n");
        break;
    case AudioEvent::device_lost:
        if (m_isInterrupted) break;
        logf("TQALL: audio device lost\n");
        s_device->stop();
        refreshRoute(true);
        if (m_isRunning && !startDevice()) {
            logf("Session interrupted --- %s ---\n", "Begin Interruption");
            m_isInterrupted = true;
            s_interruptedByLoss = true;
        }
        break;
    case AudioEvent::output_stopped:
        break; // told above
    }
}

// The device's render call: any number of frames, in place.
void TQALL::render(float* buffer, unsigned long frames, void*)
{
    const size_t channels = m_channels;
    if (m_isMute.load(std::memory_order_relaxed) || m_softPause.load(std::memory_order_relaxed)) {
        std::memset(buffer, 0, frames * channels * sizeof(float));
        return;
    }
    if (frames != s_lastFrames) {
        s_lastFrames = frames;
        setupf("TQALL: RIO requested %u frames\n", unsigned(frames));
    }
    // A mono microphone comes in at half scale times the input gain, as it
    // always has on the handsets; the engine programs' levels assume it.
    scale(buffer, frames * channels, float(m_inputGain / (channels == 1 ? 2.0 : 1.0)));
    for (unsigned long done = 0; done < frames; done += m_frameSize) {
        if (s_callbackHalted.load(std::memory_order_acquire)) {
            std::memset(buffer + done * channels, 0, (frames - done) * channels * sizeof(float));
            break;
        }
        const unsigned long slice = std::min(m_frameSize, frames - done);
        m_callback(buffer + done * channels, slice, m_bindle);
    }
    scale(buffer, frames * channels, float(m_outputGain));
}
