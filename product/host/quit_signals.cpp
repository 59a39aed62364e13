// The application's termination signals: recorded by the handler, acted on
// by the run loop.
#include "quit_signals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> s_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores without a lock");

// Async-signal-safe: one lock-free store.
void onQuitSignal(int sig)
{
    int none = 0;
    s_signal.compare_exchange_strong(none, sig);
}

} // namespace

void installQuitSignals()
{
    struct sigaction quit {};
    quit.sa_handler = onQuitSignal;
    sigemptyset(&quit.sa_mask);
    quit.sa_flags = SA_RESETHAND; // the second one is not caught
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
