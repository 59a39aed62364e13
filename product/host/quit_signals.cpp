// The application's termination signals: recorded by the handler, acted on
// by the run loop.
#include "quit_signals.h"

#include "exit_removals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> s_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores without a lock");

// Async-signal-safe: lock-free atomics, unlink, sigaction and raise.
void onQuitSignal(int sig)
{
    int none = 0;
    if (s_signal.compare_exchange_strong(none, sig))
        return; // the run loop ends the run
    // A second one while the shutdown runs ends the process at once, by
    // that signal, without the deciphered programs or half-written files.
    platform::exit_removals().remove_all();
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(sig, &standard, nullptr);
    raise(sig); // delivered as the handler returns
}

} // namespace

void installQuitSignals()
{
    struct sigaction quit {};
    quit.sa_handler = onQuitSignal;
    sigemptyset(&quit.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &quit, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

RunLoop::TimerId watchQuitSignals(RunLoop& loop)
{
    return loop.scheduleTimer(0.02, true, [&loop] {
        if (quitSignal())
            loop.stop();
    });
}

int quitSignal() { return s_signal.load(); }

int exitStatus(int runStatus)
{
    const int sig = quitSignal();
    return sig ? 128 + sig : runStatus;
}
