// The application's audio layer: one full-duplex audio device per process
// (microphone in, sound out) that calls the engine's audio callback once per
// slice of at most `m_frameSize` frames, with an interleaved float buffer
// holding the slice's input on entry and its output on return. Input and
// output pass through gains chosen by route and hardware model.
//
// The device comes from the platform layer (SDL2, or the file-driven device
// for headless runs; see platform/audio_env.h). `init` only validates and
// records the configuration; the device is opened by `start` and closed by
// `stop`, so an engine that never starts audio never needs a device.
#pragma once

#include <atomic>
#include <cstdarg>
#include <memory>
#include <string>

namespace platform {
class AudioDevice;
enum class AudioEvent;
}

typedef void (*TQALLCallback)(float* buffer, unsigned long frames, void* data);
typedef void (*TQALLLogFn)(const char* format, va_list args);

class TQALL {
public:
    static constexpr unsigned long kMaxFrames = 4096;

    // Validates and records the configuration; once per process (until
    // `shutdown`). The slice size is capped at 4096 frames.
    static bool init(double srate, unsigned long frameSize, unsigned long channels);
    // Stores the callback and its data and starts the device.
    static bool start(TQALLCallback callback, void* data);
    // Stops the device if it runs; on return no callback is running and
    // none follows.
    static void stop();
    // Restarts the device after `stop` with the callback given to `start`.
    static bool resume();
    static void softPause();
    static void softResume();
    // There is no vibration motor here; the request is only counted.
    static void vibrate();
    // Applies the gain table to `m_currentRoute` and `m_hardwareModel`.
    static void configureGains();
    // configureGains() and the configuration's lines.
    static void applyGains();

    // Makes the layer use this device from the next start on (tests and
    // hosts that build their own); refused while running.
    static bool useDevice(std::unique_ptr<platform::AudioDevice> device);
    static platform::AudioDevice* device();
    // Whether the device has run out (a file-driven run at its end). Asked
    // under the layer's lock, so that a shutdown on another thread cannot
    // destroy the device in the middle of the question.
    static bool deviceFinished();
    // False while a running device failed to open its input (a microphone
    // that SDL lists but cannot open): the callback gets silence as input.
    // Asked under the layer's lock, as above.
    static bool deviceHasInput();
    // Frames the file device has handed to the callback since it was made,
    // or -1 without a file device (headless runs line their records up with
    // the sound files by it). Asked under the layer's lock, as above.
    static long long deviceFramesRendered();
    // Whether the device started last asks for blocks in real time (see
    // AudioDevice::keeps_real_time); lock-free, for the render thread.
    static bool deviceKeepsRealTime();
    static std::string routeName();
    // Why the device last failed to open or start ("" once one started),
    // for the application to tell the user in its own words; a shutdown
    // keeps it.
    static std::string lastDeviceError();
    // Stops and closes the device and returns the layer to its state at
    // load, so that `init` may run again.
    static void shutdown();
    // Where the layer's messages go; null restores the default, the
    // application log (TQ_vlogf).
    static void setLogger(TQALLLogFn logger);
    // Where the lines that describe the configuration go (route, gains,
    // device, slice size); null sends them with the other messages. A
    // configuration set again unchanged is not announced again.
    static void setSetupLogger(TQALLLogFn logger);

    static std::atomic<bool> m_hasInit;
    static std::atomic<bool> m_isRunning;
    static std::atomic<bool> m_isInterrupted;
    static std::atomic<bool> m_isMute;
    static std::atomic<bool> m_softPause;
    static bool m_fullDuplex;
    static int m_hardwareModel;
    static int m_iphoneGeneration;
    static TQALLCallback m_callback;
    static void* m_bindle;
    static std::string m_currentRoute;
    // Written only while the device is closed; the render thread reads them.
    static double m_inputGain;
    static double m_outputGain;
    static unsigned m_channels; // channels of the callback buffer
    static unsigned long m_frameSize;
    static double m_srate;
    static double m_hwSampleRate;
    static std::atomic<unsigned> m_vibrations;

private:
    static void render(float* buffer, unsigned long frames, void* unused);
    static void onDeviceEvent(platform::AudioEvent event, void* device);
    static bool startDevice();
    static void refreshRoute(bool announce);
};
