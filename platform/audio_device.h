// Backend-neutral full-duplex audio device.
//
// A device calls one render function per block it handles, on its own audio
// thread, with an interleaved float buffer that holds the block's input on
// entry and must hold its output on return; input and output share the
// channel count. Block sizes are the device's own and may vary from call to
// call. Devices also report session events (route changes, lost devices,
// interruptions) to a listener, on a notification thread of their own and
// never on the audio thread, so the listener may stop and restart the device.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

using AudioRenderFn = void (*)(float* interleaved, unsigned long frames, void* user);

enum class AudioEvent {
    devices_changed,      // a device appeared or went; the route may differ now
    device_lost,          // the open device went away; its stream is dead
    interruption_began,   // another party took the audio
    interruption_ended,
    output_stopped,       // the device could write no more output and stopped; `problem` says why
};

using AudioEventFn = void (*)(AudioEvent event, void* user);

struct AudioDeviceConfig {
    double sample_rate = 16000;
    unsigned channels = 1;
    unsigned long block_frames = 256; // frames per render call the device asks for
};

class AudioDevice {
public:
    virtual ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    virtual const char* backend_name() const = 0;

    // Opens the device and starts the render calls. On failure nothing runs,
    // `error` says why and the device stays stopped.
    virtual bool start(const AudioDeviceConfig& config, AudioRenderFn render, void* user,
                       std::string& error) = 0;
    // Ends the render calls and closes the device. On return no render call
    // is running and none follows. Called from the audio thread itself (from
    // inside a render call) it only silences the device; the thread is
    // joined by the next `start`, `stop` or the destructor.
    virtual void stop() = 0;
    virtual bool running() const = 0;

    // Name of the current output route (the default output device).
    virtual std::string route() const = 0;
    // Sample rate of the open stream, or the requested one when closed.
    virtual double hardware_rate() const = 0;
    // One line about the open stream for the log, e.g. what it fell back to.
    virtual std::string describe() const = 0;
    // True when a finite run (file input) has delivered its last block.
    virtual bool finished() const { return false; }
    // Whether the device asks for blocks at the pace of real time, each with
    // a deadline; a file device may ask for them as fast as it can.
    virtual bool keeps_real_time() const { return true; }
    // Whether the open device has an input; false when only its output
    // opened, and the input it hands over is silence.
    virtual bool has_input() const { return true; }
    // Why the device stopped on its own (see AudioEvent::output_stopped),
    // or empty.
    virtual std::string problem() const { return std::string(); }

    void set_event_listener(AudioEventFn listener, void* user);

protected:
    AudioDevice() = default;
    // Hands an event to the notification thread (started on first use).
    void post_event(AudioEvent event);
    // Hands the events still waiting to the listener and joins the
    // notification thread; derived destructors call it before tearing down
    // what the listener might reach through the device.
    void stop_notifier();

private:
    void notifier_loop();

    std::mutex notify_mutex_;
    std::condition_variable notify_cv_;
    std::deque<AudioEvent> pending_;
    bool notifier_quit_ = false;
    std::thread notifier_;
    AudioEventFn listener_ = nullptr;
    void* listener_user_ = nullptr;
};

// Marks the calling thread as an audio thread for the duration of a render
// call, so that `stop` can tell it is being called from inside one.
class AudioRenderScope {
public:
    AudioRenderScope();
    ~AudioRenderScope();
    AudioRenderScope(const AudioRenderScope&) = delete;
    AudioRenderScope& operator=(const AudioRenderScope&) = delete;
};
bool on_audio_render_thread();

} // namespace platform
