// Worker threads with run loops, and the process-wide list that lets the
// application join them all before it exits.
#include "worker_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct WorkerThread::Core {
    Core(std::string name, Clock& clock) : name(std::move(name)), loop(std::make_unique<RunLoop>(clock)) {}

    void main();
    void stopAndJoin();
    bool isCurrent() const { return std::this_thread::get_id() == id; }

    const std::string name;
    const std::unique_ptr<RunLoop> loop;
    std::thread thread;
    std::thread::id id; // set before the thread runs anything posted to it
    mutable std::mutex mutex;
    std::condition_variable changed; // started, or the join is over
    bool running = false;
    bool stopped = false;
    bool joined = false;
    std::atomic<bool> stopping{false};
};

namespace {

std::mutex& registryMutex()
{
    static std::mutex* m = new std::mutex; // outlives every static destructor
    return *m;
}

// Every worker that has not been destroyed; stopAllWorkerThreads holds its
// own references while it stops them, so none is freed under it.
std::vector<std::shared_ptr<WorkerThread::Core>>& registry()
{
    static auto* workers = new std::vector<std::shared_ptr<WorkerThread::Core>>;
    return *workers;
}

thread_local const std::atomic<bool>* t_stopping = nullptr; // the running worker's flag

// Checks again now and then: a wake-up lost below us costs this much.
constexpr auto kRecheck = std::chrono::milliseconds(250);

} // namespace

void WorkerThread::Core::main()
{
    loop->bindToCurrentThread();
    t_stopping = &stopping;
    {
        std::lock_guard lock(mutex);
        running = true;
    }
    changed.notify_all();
    loop->run();
}

void WorkerThread::Core::stopAndJoin()
{
    stopping = true;
    std::unique_lock lock(mutex);
    if (stopped) {
        // Another caller stops it: this one too returns once it has ended
        // (the worker itself cannot wait for its own end).
        while (!joined && !isCurrent())
            changed.wait_for(lock, kRecheck);
        return;
    }
    stopped = true;
    lock.unlock();
    loop->close(); // drops the calls still queued; waiters are released
    if (thread.joinable()) {
        if (isCurrent())
            thread.detach(); // a worker stopping itself cannot join itself; its Core stays alive with it
        else
            thread.join();
    }
    lock.lock();
    joined = true;
    changed.notify_all();
}

WorkerThread::WorkerThread(std::string name, Clock& clock)
    : m_core(std::make_shared<Core>(std::move(name), clock))
{
    Core& core = *m_core;
    std::unique_lock lock(core.mutex);
    // The thread keeps its Core: a worker destroyed by a call running on it
    // detaches, and its loop must outlive the run it is in.
    core.thread = std::thread([core = m_core] { core->main(); });
    core.id = core.thread.get_id();
    while (!core.running)
        core.changed.wait_for(lock, kRecheck);
    lock.unlock();
    std::lock_guard guard(registryMutex());
    registry().push_back(m_core);
}

WorkerThread::~WorkerThread()
{
    m_core->stopAndJoin();
    std::lock_guard guard(registryMutex());
    std::erase(registry(), m_core);
}

const std::string& WorkerThread::name() const { return m_core->name; }

RunLoop& WorkerThread::loop() { return *m_core->loop; }

bool WorkerThread::isCurrent() const { return m_core->isCurrent(); }

bool WorkerThread::isRunning() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->running && !m_core->stopped;
}

void WorkerThread::post(RunLoop::Callback call)
{
    std::lock_guard lock(m_core->mutex);
    if (!m_core->stopped)
        m_core->loop->post(std::move(call));
}

bool WorkerThread::postAndWait(const RunLoop::Callback& call)
{
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->stopped)
            return false;
    }
    return m_core->loop->postAndWait(call);
}

bool WorkerThread::currentIsStopping()
{
    return t_stopping && t_stopping->load();
}

void WorkerThread::stopAndJoin() { m_core->stopAndJoin(); }

void stopAllWorkerThreads()
{
    std::vector<std::shared_ptr<WorkerThread::Core>> workers;
    {
        std::lock_guard guard(registryMutex());
        workers = registry();
    }
    for (const auto& core : workers)
        core->stopAndJoin();
}
