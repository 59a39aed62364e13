// SDL2 audio device: a playback device and a capture device (the
// microphone) on the default route, joined by a lock-free ring. The capture
// callback fills the ring; the playback callback takes as many frames from
// it as it must produce (silence where the microphone lags or is missing)
// and hands the block to the render function in place. Device hot-plug
// reaches the event listener as `devices_changed` and `device_lost`.
#pragma once

#include "audio_device.h"

#include <memory>

namespace platform {

// Null with `error` set when SDL's audio cannot start at all. A nonzero
// `block_frames` replaces the block size that `start` is asked for.
std::unique_ptr<AudioDevice> make_sdl_audio_device(std::string& error, unsigned long block_frames = 0);

// The playback and capture devices SDL lists (-1: it cannot list them);
// `started` false when SDL's audio does not start at all.
struct SdlSoundDevices {
    bool started = false;
    int outputs = 0;
    int inputs = 0;
};
SdlSoundDevices sdl_sound_devices();

// True when SDL's audio starts and lists at least one playback device (or
// cannot list them, in which case opening the default is worth a try).
bool sdl_audio_output_exists();

} // namespace platform
