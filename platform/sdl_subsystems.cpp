// The process's one lock for SDL's subsystems.
#include "sdl_subsystems.h"

namespace platform {

std::mutex& sdl_subsystems_lock()
{
    static std::mutex lock;
    return lock;
}

} // namespace platform
