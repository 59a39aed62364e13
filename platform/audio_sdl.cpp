// The SDL2 audio device: playback and capture devices joined by a
// lock-free ring, and whether SDL finds an output device. SDL is loaded
// when a device is first asked for (sdl_audio_calls.h).
#include "audio_sdl.h"

#include "sdl_audio_calls.h"
#include "sdl_subsystems.h"
#include "spsc_ring.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// Events are included because device changes arrive through the event watch. SDL counts the users
// of each subsystem, so init and the destructor must pass the same set.
constexpr Uint32 kSdlSubsystems = SDL_INIT_AUDIO | SDL_INIT_EVENTS;

// SDL's event subsystem would otherwise take over SIGINT and SIGTERM.
void keep_our_signal_handlers(const SdlAudioCalls* sdl) { sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

// Two SDL threads meet here: capture writes microphone frames into ring_, and playback reads them,
// pads with silence and calls the render function in place. halted_ gates both callbacks, which
// lets a stop from inside a render call take effect without closing anything. init must succeed
// before start.
class SdlAudioDevice final : public AudioDevice {
public:
    explicit SdlAudioDevice(unsigned long block_frames) : block_override_(block_frames) {}

    bool init(std::string& error)
    {
        if (!sdl_audio_calls(&error)) return false;
        std::lock_guard subsystems(sdl_subsystems_lock());
        // SDL reads this hint when its event subsystem starts, so it must be set before
        // InitSubSystem.
        keep_our_signal_handlers(sdl());
        if (sdl()->InitSubSystem(kSdlSubsystems) != 0) {
            error = std::string("SDL audio: ") + sdl()->GetError();
            return false;
        }
        // Tells the destructor that there is a watch to remove and a subsystem to release; after a
        // failed init it skips both.
        sdl_up_ = true;
        sdl()->AddEventWatch(&SdlAudioDevice::watch_events, this);
        return true;
    }

    ~SdlAudioDevice() override
    {
        stop();
        if (sdl_up_) {
            // The watch goes first, so no SDL event can post to this object any more; then the
            // notifier is drained while SDL is still up, since the listener may call route().
            sdl()->DelEventWatch(&SdlAudioDevice::watch_events, this);
            stop_notifier();
            std::lock_guard subsystems(sdl_subsystems_lock());
            sdl()->QuitSubSystem(kSdlSubsystems);
        }
    }

    const char* backend_name() const override { return "sdl"; }

    bool start(const AudioDeviceConfig& config, AudioRenderFn render, void* user, std::string& error) override
    {
        if (running()) {
            error = "the SDL device is already running";
            return false;
        }
        close_devices(); // left open by a stop from inside a render call
        // SDL keeps the channel count in 8 bits, hence the limit of 255.
        if (!render || config.channels == 0 || config.channels > 255 || !(config.sample_rate > 0)) {
            error = "invalid SDL device configuration";
            return false;
        }
        config_ = config;
        render_ = render;
        user_ = user;
        // Cleared before the devices run, or the first callbacks would be silenced. If opening
        // fails, running() is still false because out_ is 0.
        halted_.store(false, std::memory_order_release);

        SDL_AudioSpec want{};
        want.freq = int(std::lround(config.sample_rate));
        want.format = AUDIO_F32SYS;
        want.channels = Uint8(config.channels);
        const unsigned long block = block_override_ ? block_override_ : config.block_frames;
        // The clamp keeps the value within SDL's 16-bit field; a block of 0 becomes 1.
        want.samples = Uint16(std::clamp<unsigned long>(block, 1, 32768));
        want.callback = &SdlAudioDevice::playback;
        want.userdata = this;
        // No allowed changes: SDL converts rate, format, channels and block
        // size to exactly what we asked for.
        SDL_AudioDeviceID out = sdl()->OpenAudioDevice(nullptr, 0, &want, &have_, 0);
        if (out == 0) {
            error = std::string("couldn't open SDL playback device: ") + sdl()->GetError();
            return false;
        }
        out_.store(out);
        // SDL opens devices paused, so no callback uses the ring while it is resized. A block of
        // 256 would give 2048 frames and is raised to 4096; 1024 gives 8192.
        ring_.reset(std::max<size_t>(8 * size_t(want.samples), 4096), config.channels);

        want.callback = &SdlAudioDevice::capture;
        SDL_AudioSpec have_in{};
        SDL_AudioDeviceID in = sdl()->OpenAudioDevice(nullptr, 1, &want, &have_in, 0);
        // A missing microphone does not fail the start: in_ stays 0, has_input() says false, and
        // the empty ring makes playback hand over silence.
        capture_note_ = in ? "capture on" : std::string("capture unavailable (") + sdl()->GetError() + "), input is silence";
        in_.store(in);
        if (in) sdl()->PauseAudioDevice(in, 0);
        // Playback starts last, once the render function, the ring and both ids are in place.
        sdl()->PauseAudioDevice(out, 0);
        return true;
    }

    void stop() override
    {
        // Set before the thread check, so later callbacks are silent even when the devices stay
        // open until the next start, stop or destructor.
        halted_.store(true, std::memory_order_release);
        if (on_audio_render_thread()) return; // closing would join the calling thread
        close_devices();
    }

    // Both tests are needed: after a stop from inside a render call out_ still holds an open
    // device.
    bool running() const override { return out_.load() != 0 && !halted_.load(std::memory_order_acquire); }
    bool has_input() const override { return in_.load() != 0; }

    std::string route() const override
    {
        char* name = nullptr;
        SDL_AudioSpec spec;
        if (sdl()->GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
            std::string route = name;
            // SDL allocated the name, so SDL's own free releases it, after the copy.
            sdl()->free(name);
            return route;
        }
        // Without a known default, the first listed output stands in. The count can be -1, which
        // the comparison also excludes.
        if (sdl()->GetNumAudioDevices(0) > 0) {
            if (const char* first = sdl()->GetAudioDeviceName(0, 0)) return first;
        }
        return "(unknown)";
    }

    double hardware_rate() const override { return out_.load() ? double(have_.freq) : config_.sample_rate; }

    std::string describe() const override
    {
        const char* driver = sdl()->GetCurrentAudioDriver();
        return std::string("SDL audio (") + (driver ? driver : "no driver") + "): " +
               std::to_string(have_.freq) + " Hz, " + std::to_string(config_.channels) + " channel(s), " +
               std::to_string(have_.samples) + " frames per block, " + capture_note_;
    }

private:
    void close_devices()
    {
        // Closing joins the device's thread: no callback runs afterwards.
        if (SDL_AudioDeviceID out = out_.exchange(0)) sdl()->CloseAudioDevice(out);
        // exchange leaves 0 behind, so a second call does not close an id twice. Capture may still
        // write after playback has closed; with no reader, the excess is dropped.
        if (SDL_AudioDeviceID in = in_.exchange(0)) sdl()->CloseAudioDevice(in);
    }

    static void SDLCALL playback(void* self_ptr, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlAudioDevice*>(self_ptr);
        float* buffer = reinterpret_cast<float*>(stream);
        const size_t channels = self->config_.channels;
        // len is in bytes: 2048 bytes on 2 channels are 256 frames.
        const size_t frames = size_t(len) / (sizeof(float) * channels);
        if (self->halted_.load(std::memory_order_acquire)) {
            // An SDL 2 callback must fill the buffer itself, so returning early without this could
            // play stale data.
            std::memset(stream, 0, size_t(len));
            return;
        }
        // Keep the microphone's lead over playback bounded.
        const size_t backlog = self->ring_.available();
        // With blocks of 256, a backlog of 1000 exceeds 768, so 744 frames are skipped and the
        // newest 256 remain for the read below. A backlog of exactly 768 is left alone, which
        // absorbs ordinary jitter between the two devices.
        if (backlog > 3 * frames) self->ring_.skip(backlog - frames);
        const size_t got = self->ring_.read(buffer, frames);
        std::fill(buffer + got * channels, buffer + frames * channels, 0.0f);
        AudioRenderScope scope;
        self->render_(buffer, frames, self->user_);
    }

    static void SDLCALL capture(void* self_ptr, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlAudioDevice*>(self_ptr);
        if (self->halted_.load(std::memory_order_acquire)) return;
        const size_t frames = size_t(len) / (sizeof(float) * self->config_.channels);
        self->ring_.write(reinterpret_cast<const float*>(stream), frames); // overflow is dropped
    }

    // Runs on whichever thread pushed the event, possibly an audio thread.
    static int SDLCALL watch_events(void* self_ptr, SDL_Event* event)
    {
        auto* self = static_cast<SdlAudioDevice*>(self_ptr);
        if (event->type == SDL_AUDIODEVICEADDED) {
            self->post_event(AudioEvent::devices_changed);
        } else if (event->type == SDL_AUDIODEVICEREMOVED) {
            // A removal event carries a device id, so it can be compared with ours. Our id is 0
            // while closed, and the test for 0 below keeps such an event from counting as a loss.
            const SDL_AudioDeviceID ours = event->adevice.iscapture ? self->in_.load() : self->out_.load();
            self->post_event(ours != 0 && event->adevice.which == ours ? AudioEvent::device_lost
                                                                        : AudioEvent::devices_changed);
        }
        // SDL ignores what an event watch returns.
        return 0;
    }

    // Taken afresh on each call: the device is made, started and stopped on
    // different threads, and each has SDL's state for it freed when it ends.
    static const SdlAudioCalls* sdl() { return sdl_audio_calls(); }

    const unsigned long block_override_;
    bool sdl_up_ = false;
    AudioDeviceConfig config_;
    AudioRenderFn render_ = nullptr;
    void* user_ = nullptr;
    SDL_AudioSpec have_{};
    std::string capture_note_;
    SpscFrameRing ring_;
    // Atomic because the event watch reads the ids on whatever thread pushed the event, while
    // start and stop change them.
    std::atomic<SDL_AudioDeviceID> out_{0};
    std::atomic<SDL_AudioDeviceID> in_{0};
    // True until the first start.
    std::atomic<bool> halted_{true};
};

} // namespace

std::unique_ptr<AudioDevice> make_sdl_audio_device(std::string& error, unsigned long block_frames)
{
    auto device = std::make_unique<SdlAudioDevice>(block_frames);
    // On failure the device is destroyed here, and error already holds the reason.
    if (!device->init(error)) return nullptr;
    return device;
}

SdlSoundDevices sdl_sound_devices()
{
    SdlSoundDevices found;
    const SdlAudioCalls* sdl = sdl_audio_calls();
    if (!sdl) return found;
    std::lock_guard subsystems(sdl_subsystems_lock());
    keep_our_signal_handlers(sdl);
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return found;
    // Separates "SDL audio would not start" from "it started and found nothing"; both leave the
    // caller without an output.
    found.started = true;
    found.outputs = sdl->GetNumAudioDevices(0);
    found.inputs = sdl->GetNumAudioDevices(1);
    // Gives back only this call's use of the subsystem; a device that is already open keeps its
    // own.
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return found;
}

bool sdl_audio_output_exists()
{
    const SdlSoundDevices found = sdl_sound_devices();
    // SDL returns -1 when it cannot list the devices, though one may still open, so any count but
    // 0 passes as an output.
    return found.started && found.outputs != 0;
}

} // namespace platform
