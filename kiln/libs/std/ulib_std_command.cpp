// Std.system's shell command in a process group of its own, and the stop
// signal passed on to it.
#include "ulib_std_command.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

extern char** environ;

namespace {

std::atomic<pid_t> s_running_group{0};
std::atomic<int> s_stop_signal{0};

} // namespace

int rr_std_run_command(const char* command)
{
    // The command starts with no signal blocked, whatever the calling
    // thread blocks (an audio thread may block them all), and leads a
    // process group of its own, which a stop signal reaches as a whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    const char* argv[] = {"sh", "-c", command, nullptr};
    pid_t pid = 0;
    const int failed =
        posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed) return -1;

    s_running_group.store(pid);
    // A stop signal that came before the group was known is passed on now.
    if (const int sig = s_stop_signal.load()) kill(-pid, sig);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    s_running_group.store(0);
    return status;
}

void rr_std_signal_commands(int sig)
{
    s_stop_signal.store(sig);
    if (const pid_t group = s_running_group.load()) kill(-group, sig);
}

void rr_std_forget_command_signal() { s_stop_signal.store(0); }
