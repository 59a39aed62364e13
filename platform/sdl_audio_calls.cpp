// The audio device's SDL2 calls, looked up in the system's SDL2 library on
// first use.
#include "sdl_audio_calls.h"

#include "system_library.h"

namespace platform {
namespace {

// Resolves the SDL calls once per process and hands out one shared table of them. The result of
// load(), success or failure, is kept in a static, so a failed load is not retried and later
// callers get the same error text. Each thread that receives the table also gets a thread_local
// whose destructor runs SDL's cleanup for that thread.
struct Loaded {
    SdlAudioCalls calls{};
    bool ok = false;
    std::string error;
};

Loaded load()
{
    Loaded l;
    void* sdl = load_system_library("libSDL2-2.0.so.0", &l.error);
    if (!sdl) return l;
    SdlAudioCalls& c = l.calls;
    // The chain stops at the first call not found and leaves the later pointers null; ok then
    // stays false, so a partly filled table is not handed out.
    l.ok = find_function(sdl, "SDL_SetHint", c.SetHint) && find_function(sdl, "SDL_InitSubSystem", c.InitSubSystem) &&
           find_function(sdl, "SDL_QuitSubSystem", c.QuitSubSystem) && find_function(sdl, "SDL_GetError", c.GetError) &&
           find_function(sdl, "SDL_AddEventWatch", c.AddEventWatch) &&
           find_function(sdl, "SDL_DelEventWatch", c.DelEventWatch) &&
           find_function(sdl, "SDL_OpenAudioDevice", c.OpenAudioDevice) &&
           find_function(sdl, "SDL_PauseAudioDevice", c.PauseAudioDevice) &&
           find_function(sdl, "SDL_CloseAudioDevice", c.CloseAudioDevice) &&
           find_function(sdl, "SDL_GetDefaultAudioInfo", c.GetDefaultAudioInfo) &&
           find_function(sdl, "SDL_GetNumAudioDevices", c.GetNumAudioDevices) &&
           find_function(sdl, "SDL_GetAudioDeviceName", c.GetAudioDeviceName) &&
           find_function(sdl, "SDL_GetCurrentAudioDriver", c.GetCurrentAudioDriver) &&
           find_function(sdl, "SDL_free", c.free) && find_function(sdl, "SDL_TLSCleanup", c.TLSCleanup);
    if (!l.ok) l.error = "the system's SDL2 library lacks an audio call";
    return l;
}

// Frees what SDL keeps for the current thread when the thread ends.
struct ThreadState {
    decltype(&SDL_TLSCleanup) cleanup = nullptr;
    ~ThreadState()
    {
        if (cleanup) cleanup();
    }
};

} // namespace

const SdlAudioCalls* sdl_audio_calls(std::string* error)
{
    static const Loaded loaded = load();
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    thread_local ThreadState thread_state;
    // Using the thread_local constructs it on this thread, which is what makes its destructor run
    // at thread exit.
    thread_state.cleanup = loaded.calls.TLSCleanup;
    return &loaded.calls;
}

} // namespace platform
