// The worker thread's loop: queued calls first, then timers as they fall due.
#include "TQBackgroundThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

#include "TQLog.h"

namespace {

// Runs queued calls and timers one at a time on a thread of its own. Callers change m_calls,
// m_timers and m_stopping under m_mutex and signal m_wake when there is something new to look at.
// The loop in threadEntry picks its next piece of work under the same mutex and releases it while
// that work runs, so a call may itself queue calls or add timers. One shared instance lives in a
// slot guarded by a separate mutex.
std::unique_ptr<TQBackgroundThread>& shared_slot()
{
    static std::unique_ptr<TQBackgroundThread> shared;
    return shared;
}

std::mutex& shared_mutex()
{
    static std::mutex mutex;
    return mutex;
}

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

TQBackgroundThread& TQBackgroundThread::sharedBackgroundThread()
{
    std::lock_guard<std::mutex> lock(shared_mutex());
    auto& slot = shared_slot();
    if (!slot)
        slot = std::make_unique<TQBackgroundThread>();
    return *slot;
}

void TQBackgroundThread::shutdownSharedBackgroundThread()
{
    // Declared outside the locked block, so the worker is destroyed, and its thread joined, after
    // shared_mutex is released; a call still running would otherwise block on that mutex in
    // sharedBackgroundThread() while the join waits for it.
    std::unique_ptr<TQBackgroundThread> ending;
    {
        std::lock_guard<std::mutex> lock(shared_mutex());
        ending = std::move(shared_slot());
    }
}

TQBackgroundThread::TQBackgroundThread(Clock clock) : m_clock(std::move(clock))
{
    m_thread = std::thread([this] { threadEntry(); });
}

TQBackgroundThread::~TQBackgroundThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that the loop cannot miss it between testing m_stopping and
        // starting to wait.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (isWorkerThread())
            m_thread.detach();
        else
            m_thread.join();
    }
}

// The loop and addTimer call this with m_mutex held, so an injected clock must not call back into
// methods that lock it.
double TQBackgroundThread::now() const
{
    return m_clock ? m_clock() : steady_seconds();
}

bool TQBackgroundThread::isWorkerThread() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void TQBackgroundThread::performSelectorInBackground(Call call, bool waitUntilDone)
{
    if (!waitUntilDone) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(std::move(call));
        }
        m_wake.notify_one();
        return;
    }
    if (isWorkerThread()) {
        call();
        return;
    }
    // std::function needs a copyable callable and a promise is not one, so it is shared through a
    // pointer.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        m_calls.push_back([call = std::move(call), done] {
            call();
            done->set_value();
        });
    }
    m_wake.notify_one();
    finished.wait();
}

void TQBackgroundThread::performSelectorInBackgroundWithDelay(Call call, double delay)
{
    addTimer(delay, false, std::move(call));
}

std::uint64_t TQBackgroundThread::addTimer(double interval, bool repeats, Call action)
{
    std::uint64_t handle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handle = m_nextTimer++;
        m_timers.emplace(handle, Timer{now() + interval, interval, repeats, std::move(action)});
    }
    m_wake.notify_one();
    return handle;
}

// An unknown handle, or that of a one-shot timer already taken, changes nothing. An action the
// loop has already picked still runs.
void TQBackgroundThread::invalidateTimer(std::uint64_t timer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timers.erase(timer);
}

std::size_t TQBackgroundThread::pendingTimers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timers.size();
}

void TQBackgroundThread::poke()
{
    m_wake.notify_all();
}

void TQBackgroundThread::setPriority(float priority)
{
    // gettid() names the thread it runs on, so the change is queued to the worker. For example
    // 0.75 gives (0.5 - 0.75) * 20 = -5, and 2.0 is clamped to 1.0 and gives -10.
    performSelectorInBackground([priority] {
        // Ordinary Linux threads share one static priority; the thread's nice
        // value (+10 at 0.0, 0 at 0.5, -10 at 1.0) stands in for it. Raising
        // the priority may be refused without privileges, which is harmless.
        int nice_value = static_cast<int>((0.5f - std::clamp(priority, 0.0f, 1.0f)) * 20.0f);
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice_value);
    });
}

void TQBackgroundThread::threadEntry()
{
    TQLog::sharedTQLog().log("entering background thread");
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_calls.empty()) {
            Call call = std::move(m_calls.front());
            m_calls.pop_front();
            lock.unlock();
            call();
            lock.lock();
            continue;
        }
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (next == m_timers.end() || it->second.due < next->second.due)
                next = it;
        if (next == m_timers.end()) {
            m_wake.wait(lock);
            continue;
        }
        double current = now();
        if (next->second.due > current) {
            // The wait runs in real time even with an injected clock. Waking early does no harm,
            // as the loop looks at everything again.
            m_wake.wait_for(lock, std::chrono::duration<double>(next->second.due - current));
            continue;
        }
        Call action;
        if (next->second.repeats) {
            Timer& timer = next->second;
            // Copied, because the action may invalidate its own timer once the mutex is released.
            action = timer.action;
            timer.due += timer.interval;
            // With interval 1 and due 5, firing at 5.2 moves due to 6; firing at 9.5 finds 6
            // already past and sets 10.5, so missed periods are not made up.
            if (timer.due <= current)
                timer.due = current + timer.interval;
        } else {
            action = std::move(next->second.action);
            m_timers.erase(next);
        }
        lock.unlock();
        action();
        lock.lock();
    }
    TQLog::sharedTQLog().log("exiting background thread");
}
