// A worker thread with its own run loop: calls posted to it run one at a
// time in arrival order, timers run on it too. Every worker is stopped and
// joined by stopAllWorkerThreads(), which the application calls on its way
// out, before static objects are destroyed, so no worker is left running
// into torn-down state at exit.
#pragma once

#include "run_loop.h"

#include <memory>
#include <string>
#include <thread>

class WorkerThread {
public:
    // The worker's loop runs on `clock` (tests may give a manual one).
    explicit WorkerThread(std::string name = "worker", Clock& clock = steadyClock());
    // Stops and joins (what stopAndJoin does).
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    const std::string& name() const;
    // Calls queued after the worker stopped are dropped.
    void post(RunLoop::Callback call);
    // Waits until the call has run (at once when called on the worker itself);
    // returns false without running it when the worker has stopped.
    bool postAndWait(const RunLoop::Callback& call);
    RunLoop& loop();
    bool isCurrent() const;
    bool isRunning() const;

    // Lets the call in progress finish, drops the rest, joins the thread.
    // Whoever calls it returns once the thread has ended, also while
    // another caller (stopAllWorkerThreads) is joining it; on the worker
    // itself it returns at once and the thread ends after the current call.
    void stopAndJoin();
    // True on a worker's own thread once its stop has begun: a long call (a
    // network transfer) polls it to end early, so stopping never waits on it.
    static bool currentIsStopping();

    // The thread's state, shared by the owner, the thread itself and the
    // list of all workers, so that it outlives whichever of them ends last.
    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

// Stops and joins every worker thread that exists; later posts are dropped.
// Safe while other threads make and destroy workers.
void stopAllWorkerThreads();
