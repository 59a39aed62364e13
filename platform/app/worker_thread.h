// A worker thread with its own run loop: calls posted to it run one at a
// time in arrival order, timers run on it too. Every worker is stopped and
// joined by stopAllWorkerThreads(), which the application calls on its way
// out, before static objects are destroyed, so no worker is left running
// into torn-down state at exit.
#pragma once

#include "run_loop.h"

#include <atomic>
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

    const std::string& name() const { return m_name; }
    // Calls queued after the worker stopped are dropped.
    void post(RunLoop::Callback call);
    // Waits until the call has run (at once when called on the worker itself);
    // returns false without running it when the worker has stopped.
    bool postAndWait(const RunLoop::Callback& call);
    RunLoop& loop() { return *m_loop; }
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    bool isRunning() const;

    // Lets the call in progress finish, drops the rest, joins the thread.
    void stopAndJoin();
    // True on a worker's own thread once its stop has begun: a long call (a
    // network transfer) polls it to end early, so stopping never waits on it.
    static bool currentIsStopping();

private:
    void main();

    std::string m_name;
    std::unique_ptr<RunLoop> m_loop;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_started;
    bool m_running = false;
    bool m_stopped = false;
    std::atomic<bool> m_stopping{false};
};

// Stops and joins every worker thread that exists; later posts are dropped.
void stopAllWorkerThreads();
