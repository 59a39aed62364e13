// The worker thread: a thread running its own run loop until it is stopped.
#include "TQBackgroundThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "TQLog.h"

namespace {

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
    std::unique_ptr<TQBackgroundThread> ending;
    {
        std::lock_guard<std::mutex> lock(shared_mutex());
        ending = std::move(shared_slot());
    }
}

TQBackgroundThread::TQBackgroundThread(Clock& clock) : m_worker("background", clock)
{
    m_worker.post([] { TQLog::sharedTQLog().log("entering background thread"); });
}

TQBackgroundThread::~TQBackgroundThread()
{
    m_worker.stopAndJoin();
    TQLog::sharedTQLog().log("exiting background thread");
}

void TQBackgroundThread::performSelectorInBackground(Call call, bool waitUntilDone)
{
    if (waitUntilDone)
        m_worker.postAndWait(call);
    else
        m_worker.post(std::move(call));
}

void TQBackgroundThread::performSelectorInBackgroundWithDelay(Call call, double delay)
{
    m_worker.loop().afterDelay(delay, std::move(call));
}

RunLoop::TimerId TQBackgroundThread::addTimer(double interval, bool repeats, Call action)
{
    return m_worker.loop().scheduleTimer(interval, repeats, std::move(action));
}

void TQBackgroundThread::setPriority(float priority)
{
    performSelectorInBackground([priority] {
        // Ordinary Linux threads share one static priority; the thread's nice
        // value (+10 at 0.0, 0 at 0.5, -10 at 1.0) stands in for it. Raising
        // the priority may be refused without privileges, which is harmless.
        int nice_value = static_cast<int>((0.5f - std::clamp(priority, 0.0f, 1.0f)) * 20.0f);
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice_value);
    });
}
