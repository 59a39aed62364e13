// One lock for starting and stopping SDL's subsystems anywhere in the
// process. SDL counts the users of each subsystem without a lock of its
// own: the window's thread and the engine's threads that start or stop the
// audio subsystem at the same time can crash SDL, hang it, or lose a count,
// and a lost count can stop the event loop under the window. The window
// and the audio device take this lock around every SDL_Init, SDL_Quit,
// SDL_InitSubSystem and SDL_QuitSubSystem, and around what they ask of a
// subsystem they have only just started.
#pragma once

#include <mutex>

namespace platform {

std::mutex& sdl_subsystems_lock();

} // namespace platform
