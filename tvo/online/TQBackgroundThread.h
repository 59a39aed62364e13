// A worker thread that owns a run loop of its own (the platform's worker):
// other threads hand it calls to run now (waiting or not) or after a delay,
// and timers; it runs them one after the other in the order its loop
// receives them.
#pragma once

#include <functional>

#include "clock.h"
#include "run_loop.h"
#include "worker_thread.h"

class TQBackgroundThread
{
public:
    using Call = std::function<void()>;

    // The process-wide worker, made on first use.
    static TQBackgroundThread& sharedBackgroundThread();
    // Stops and joins the shared worker (the application calls it before exit).
    static void shutdownSharedBackgroundThread();

    // Starts the thread; its loop runs on `clock` (a manual clock for tests).
    explicit TQBackgroundThread(Clock& clock = steadyClock());
    // Lets the call in progress finish, drops the rest and joins the thread.
    ~TQBackgroundThread();
    // What the destructor does, for an owner whose calls in progress may
    // still hand this worker more (they are dropped) until it has joined.
    void stop() { m_worker.stopAndJoin(); }
    TQBackgroundThread(const TQBackgroundThread&) = delete;
    TQBackgroundThread& operator=(const TQBackgroundThread&) = delete;

    // Runs `call` on this worker; with waitUntilDone the caller blocks until it
    // has run (from the worker itself the call runs at once).
    void performSelectorInBackground(Call call, bool waitUntilDone = false);
    // Runs `call` on this worker no earlier than `delay` seconds from now.
    void performSelectorInBackgroundWithDelay(Call call, double delay);
    // A timer on the worker's loop (see RunLoop::scheduleTimer).
    RunLoop::TimerId addTimer(double interval, bool repeats, Call action);

    // Scheduling priority of the worker, 0.0 to 1.0 (best effort on Linux).
    void setPriority(float priority);

    bool isWorkerThread() const { return m_worker.isCurrent(); }
    RunLoop& runLoop() { return m_worker.loop(); }

private:
    WorkerThread m_worker;
};
