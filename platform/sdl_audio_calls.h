// The SDL2 calls of the audio device, taken from the system's SDL2 library
// when a device is first asked for: a run that never opens a sound device
// does not load SDL and its window-system libraries at start-up.
#pragma once

#include <SDL.h>

#include <string>

namespace platform {

struct SdlAudioCalls {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_AddEventWatch) AddEventWatch;
    decltype(&SDL_DelEventWatch) DelEventWatch;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_GetDefaultAudioInfo) GetDefaultAudioInfo;
    decltype(&SDL_GetNumAudioDevices) GetNumAudioDevices;
    decltype(&SDL_GetAudioDeviceName) GetAudioDeviceName;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&SDL_free) free;
    decltype(&SDL_TLSCleanup) TLSCleanup;
};

// The calls, loaded once (thread-safe); null with `error` set when the
// library or one of them is missing. SDL keeps state for every thread that
// calls it but frees it by itself only for threads it started: a thread
// that takes the calls from here has that state freed when it ends. Take
// them here on each thread that uses them.
const SdlAudioCalls* sdl_audio_calls(std::string* error = nullptr);

} // namespace platform
