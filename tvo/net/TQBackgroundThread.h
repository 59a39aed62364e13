// A worker thread with its own loop of calls and timers: other threads hand it
// calls to run now (waiting or not) or after a delay, and it runs them one
// after the other in arrival order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <deque>

class TQBackgroundThread
{
public:
    using Call = std::function<void()>;
    // Seconds on some steady scale; the real steady clock when not given.
    using Clock = std::function<double()>;

    // The process-wide worker, made on first use.
    static TQBackgroundThread& sharedBackgroundThread();
    // Stops and joins the shared worker (the application calls it before exit).
    static void shutdownSharedBackgroundThread();

    explicit TQBackgroundThread(Clock clock = {});
    // Stops the loop after the call in progress and joins the thread.
    ~TQBackgroundThread();
    TQBackgroundThread(const TQBackgroundThread&) = delete;
    TQBackgroundThread& operator=(const TQBackgroundThread&) = delete;

    // Runs `call` on this worker; with waitUntilDone the caller blocks until it
    // has run (from the worker itself the call runs at once).
    void performSelectorInBackground(Call call, bool waitUntilDone = false);
    // Runs `call` on this worker no earlier than `delay` seconds from now.
    void performSelectorInBackgroundWithDelay(Call call, double delay);

    // A timer on this worker's loop; a repeating timer that stalled fires once
    // and then keeps its period from then on. Returns its handle.
    std::uint64_t addTimer(double interval, bool repeats, Call action);
    void invalidateTimer(std::uint64_t timer);

    // Scheduling priority of the worker, 0.0 to 1.0 (best effort on Linux).
    void setPriority(float priority);

    // Wakes the loop to look at its timers again (for tests that step an injected clock).
    void poke();
    bool isWorkerThread() const;
    std::size_t pendingTimers() const;

private:
    struct Timer {
        double due;
        double interval;
        bool repeats;
        Call action;
    };
    void threadEntry();
    double now() const;

    Clock m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Call> m_calls;
    std::map<std::uint64_t, Timer> m_timers;
    std::uint64_t m_nextTimer = 1;
    bool m_stopping = false;
    std::thread m_thread;
};
