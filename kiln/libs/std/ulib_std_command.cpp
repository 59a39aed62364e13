// Std.system's shell command in a process group of its own, with the
// terminal while the engine has it, and the stop signal passed on to it.
#include "ulib_std_command.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "ulib_std_groups.h"

extern char** environ;

namespace {

std::atomic<pid_t> s_running_group{0};
std::atomic<int> s_stop_signal{0};

// The engine's controlling terminal, open; -1 when it has none.
int controlling_terminal() { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

bool in_foreground(int terminal, pid_t group) { return terminal >= 0 && tcgetpgrp(terminal) == group; }

// Makes `group` the terminal's foreground. The engine may be in the
// background of the terminal when it does (taking the terminal back from
// the command): SIGTTOU is blocked on this thread meanwhile, as a shell
// does, so that the change is not refused with a stop.
void give_terminal(int terminal, pid_t group)
{
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(terminal, group);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The parent of `pid`, from /proc; 0 when it cannot be read.
pid_t parent_of(pid_t pid)
{
    if (pid == getpid()) return getppid();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    char line[512];
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    const char* end = nullptr;
    for (const char* c = line; *c; c++)
        if (*c == ')') end = c;
    int parent = 0;
    if (!end || std::sscanf(end + 1, " %*c %d", &parent) != 1) return 0;
    return static_cast<pid_t>(parent);
}

// Whether a stop of the engine's process group can be ended by job control:
// the group is not orphaned, that is some ancestor of the engine outside
// the group (the shell that started the job) is in the same session. In an
// orphaned group the system discards a stop from the terminal.
bool job_can_be_continued()
{
    const pid_t group = getpgrp();
    const pid_t session = getsid(0);
    pid_t pid = getpid();
    for (int depth = 0; depth < 64; depth++) {
        const pid_t parent = parent_of(pid);
        if (parent <= 1) return false;
        const pid_t parent_group = getpgid(parent);
        if (parent_group < 0) return false;
        if (parent_group != group) return getsid(parent) == session;
        pid = parent;
    }
    return false;
}

// Raises `sig` on this thread, unblocked for the moment: its action (a
// handler, a stop) has taken place when this returns, whatever this thread
// blocks (an audio thread may block every signal).
void raise_here(int sig)
{
    sigset_t only, old;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, &old);
    raise(sig);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The command stopped (Ctrl-Z on the terminal it holds, or the terminal
// refused it a read or a setting from the background): the engine's job
// stops with it, as a shell's job stops whole, and both go on when the job
// is continued; the command gets the terminal when the job goes on in the
// foreground. A job that nothing can continue (an orphaned group) has its
// command hung up instead, as the system does with the stopped members of
// a group that becomes orphaned. A stop of the engine under way has passed
// its signal on: the command is continued to take it. A command that used
// the terminal before the engine handed it the terminal has it now, and
// goes on. True when it hung the command up.
bool command_stopped(pid_t command, int stop, int terminal)
{
    if ((stop == SIGTTIN || stop == SIGTTOU) && in_foreground(terminal, command)) {
        kill(-command, SIGCONT);
        return false;
    }
    bool hung_up = false;
    if (in_foreground(terminal, command)) give_terminal(terminal, getpgrp());
    if (s_stop_signal.load() == 0) {
        if (!job_can_be_continued()) {
            kill(-command, SIGHUP);
            hung_up = true;
        } else {
            raise_here(stop == SIGSTOP ? SIGTSTP : stop);
            // Here once the job is continued.
            if (s_stop_signal.load() == 0 && in_foreground(terminal, getpgrp())) give_terminal(terminal, command);
        }
    }
    kill(-command, SIGCONT);
    return hung_up;
}

// Starts "/bin/sh -c command" leading a process group of its own, with no
// signal blocked (whatever the calling thread blocks: an audio thread may
// block them all) and none of the engine's handlers; its pid, or -1.
//
// The engine waits for the new process to start the shell (vfork), so the
// new process must not stop on the way: a Ctrl-Z typed while it was still
// in the engine's group would stop it once in its own, where nothing of the
// engine could continue it. The terminal's stop signals it was sent before
// it left the engine's group are dropped (it ignores them a moment, which
// discards those pending): they were typed before the command began.
pid_t start_command(const char* command)
{
    const char* argv[] = {"sh", "-c", command, nullptr};
    static const int k_terminal_stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
    // Blocked meanwhile, so that no handler of the engine runs in the new
    // process, which shares the engine's memory until it starts the shell.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = vfork();
    if (pid == 0) {
        // System calls only, up to the shell.
        struct sigaction action {};
        for (int sig = 1; sig < NSIG; sig++) {
            if (sigaction(sig, nullptr, &action) != 0) continue;
            if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            sigaction(sig, &action, nullptr);
        }
        setpgid(0, 0);
        for (int sig : k_terminal_stops) {
            struct sigaction before {};
            sigaction(sig, nullptr, &before);
            action = {};
            action.sa_handler = SIG_IGN;
            sigaction(sig, &action, nullptr);
            sigaction(sig, &before, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve("/bin/sh", const_cast<char* const*>(argv), environ);
        _exit(127);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

// The wait status the C library's wait gives, from a child's report.
int wait_status(const siginfo_t& info)
{
    switch (info.si_code) {
    case CLD_EXITED: return (info.si_status & 0xff) << 8;
    case CLD_DUMPED: return info.si_status | 0x80;
    default: return info.si_status; // killed by the signal
    }
}

// Waits for the command's shell to end, handling its stops, and leaves it
// uncollected: its wait status, or -1 when it cannot be waited for.
int wait_for_command(pid_t command, int terminal, bool& hung_up)
{
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, command, &info, WEXITED | WSTOPPED | WNOWAIT) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (info.si_code != CLD_STOPPED && info.si_code != CLD_TRAPPED) return wait_status(info);
        // The stop's report is taken (an end that came meanwhile stays).
        siginfo_t taken{};
        waitid(P_PID, command, &taken, WSTOPPED | WNOHANG);
        hung_up = command_stopped(command, info.si_status, terminal) || hung_up;
    }
}

} // namespace

int rr_std_run_command(const char* command)
{
    // The command leads a process group of its own, which a stop signal
    // reaches as a whole. When the engine has the terminal, the command's
    // group takes it once the command started: it reads and sets the
    // terminal as it would typed into a shell, and the terminal's signals
    // (Ctrl-C, Ctrl-Z) reach it.
    const int terminal = controlling_terminal();
    const bool hand_over = in_foreground(terminal, getpgrp());
    const pid_t pid = start_command(command);
    if (pid < 0) {
        if (terminal >= 0) close(terminal);
        return -1;
    }

    if (hand_over) give_terminal(terminal, pid);
    s_running_group.store(pid);
    // A stop signal that came before the group was known is passed on now.
    if (const int sig = s_stop_signal.load()) rr_std_signal_commands(sig);
    bool hung_up = false;
    const int status = wait_for_command(pid, terminal, hung_up);
    // What the command started and left running ends with the engine at
    // the latest; its shell is collected once nothing of its group runs.
    if (status != -1) rr_groups_keep(pid, s_stop_signal.load() != 0);
    s_running_group.store(0);
    // The terminal comes back to the engine. When its interrupt or hang-up
    // ended the command that held it, the engine takes the signal as its
    // own, as it would have had it kept the terminal; raised here, so that
    // the host's stop is in effect before the program goes on. A signal
    // that the engine passed on itself is not taken twice.
    const bool held = in_foreground(terminal, pid);
    if (held) give_terminal(terminal, getpgrp());
    if (terminal >= 0) close(terminal);
    const bool from_terminal = held && s_stop_signal.load() == 0 && status != -1 && WIFSIGNALED(status) &&
                               (WTERMSIG(status) == SIGINT || (WTERMSIG(status) == SIGHUP && !hung_up));
    if (from_terminal) raise_here(WTERMSIG(status));
    return status;
}

void rr_std_signal_commands(int sig)
{
    s_stop_signal.store(sig);
    // A stopped command takes the signal only once continued, as a shell's
    // `kill` of a stopped job continues it.
    if (const pid_t group = s_running_group.load()) {
        kill(-group, sig);
        kill(-group, SIGCONT);
    }
}

void rr_std_forget_command_signal() { s_stop_signal.store(0); }

void rr_std_kill_commands()
{
    if (const pid_t group = s_running_group.load()) kill(-group, SIGKILL);
    rr_groups_kill_all();
}

void rr_std_end_commands()
{
    const int sig = s_stop_signal.load();
    rr_groups_end_all(sig ? sig : SIGTERM);
}
