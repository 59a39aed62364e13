// Worker threads with run loops, and the process-wide list that lets the
// application join them all before it exits.
#include "worker_thread.h"

#include <algorithm>
#include <vector>

namespace {

std::mutex& registryMutex()
{
    static std::mutex* m = new std::mutex; // outlives every static destructor
    return *m;
}

std::vector<WorkerThread*>& registry()
{
    static auto* workers = new std::vector<WorkerThread*>;
    return *workers;
}

thread_local const std::atomic<bool>* t_stopping = nullptr; // the running worker's flag

} // namespace

WorkerThread::WorkerThread(std::string name, Clock& clock)
    : m_name(std::move(name)), m_loop(std::make_unique<RunLoop>(clock))
{
    std::unique_lock lock(m_mutex);
    m_thread = std::thread([this] { main(); });
    m_started.wait(lock, [this] { return m_running; });
    lock.unlock();
    std::lock_guard guard(registryMutex());
    registry().push_back(this);
}

WorkerThread::~WorkerThread()
{
    stopAndJoin();
    std::lock_guard guard(registryMutex());
    std::erase(registry(), this);
}

void WorkerThread::main()
{
    m_loop->bindToCurrentThread();
    t_stopping = &m_stopping;
    {
        std::lock_guard lock(m_mutex);
        m_running = true;
    }
    m_started.notify_all();
    m_loop->run();
}

bool WorkerThread::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running && !m_stopped;
}

void WorkerThread::post(RunLoop::Callback call)
{
    std::lock_guard lock(m_mutex);
    if (!m_stopped)
        m_loop->post(std::move(call));
}

bool WorkerThread::postAndWait(const RunLoop::Callback& call)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return false;
    }
    return m_loop->postAndWait(call);
}

bool WorkerThread::currentIsStopping()
{
    return t_stopping && t_stopping->load();
}

void WorkerThread::stopAndJoin()
{
    m_stopping = true;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    m_loop->close(); // drops the calls still queued; waiters are released
    if (m_thread.joinable()) {
        if (isCurrent())
            m_thread.detach(); // a worker stopping itself cannot join itself
        else
            m_thread.join();
    }
}

void stopAllWorkerThreads()
{
    std::vector<WorkerThread*> workers;
    {
        std::lock_guard guard(registryMutex());
        workers = registry();
    }
    for (WorkerThread* w : workers)
        w->stopAndJoin();
}
