// Chooses and configures the audio device from the environment:
//
//   PETAL_AUDIO             sdl | file (unset: sdl when SDL finds an output
//                           device, else file with silent input, no output)
//   PETAL_AUDIO_IN          input WAV for the file device (unset: silence)
//   PETAL_AUDIO_OUT         output WAV for the file device (unset: discarded)
//   PETAL_AUDIO_OUT_FORMAT  float | s16 (default float)
//   PETAL_AUDIO_PACE        realtime | fast (default realtime)
//   PETAL_AUDIO_FRAMES      frames per device block, 1..32768 (default: the
//                           slice size of the audio layer)
//   PETAL_AUDIO_SECONDS     length of a file run (default: the input's length,
//                           endless without input)
//   PETAL_AUDIO_ROUTE       route name the file device reports (default "File")
#pragma once

#include "audio_device.h"
#include "audio_file.h"

#include <functional>

namespace platform {

enum class AudioBackend { automatic, sdl, file };

struct AudioEnv {
    AudioBackend backend = AudioBackend::automatic;
    FileAudioSettings file;
    unsigned long block_frames = 0;
};

using EnvLookup = std::function<const char*(const char*)>;

// Reads the settings above through `lookup`; false with `error` naming the
// first setting that does not parse.
bool read_audio_env(const EnvLookup& lookup, AudioEnv& env, std::string& error);

// The device the settings ask for; null with `error` when it cannot be made.
std::unique_ptr<AudioDevice> make_audio_device(const AudioEnv& env, std::string& error);

// Both steps over the process environment.
std::unique_ptr<AudioDevice> make_audio_device_from_env(std::string& error);

} // namespace platform
