// A priority queue of tasks run one at a time on a worker thread of its own.
// A task of higher priority arriving while a lower one runs asks the running
// task's owner to abort it and runs next.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "TQBackgroundThread.h"

// Whom a queue asks to abort a running task; the request is advisory and may
// name a task that has already finished.
class TQTaskOwner
{
public:
    virtual ~TQTaskOwner() = default;
    virtual void abortTask(const void* taskid, std::int32_t priority) = 0;
};

// One queued call. The call keeps its target and argument alive (it owns
// what it captures); owner and task handle are not held and must outlive it.
struct TQTask {
    std::function<void()> mCall;
    std::int32_t mPriority = 0;
    TQTaskOwner* mOwner = nullptr;
    const void* mTaskid = nullptr;
};

class TQBackgroundQueue
{
public:
    // Creates its worker thread, whose loop runs on `clock`.
    explicit TQBackgroundQueue(Clock& clock = steadyClock());
    ~TQBackgroundQueue();

    // Places a task by priority (callable from any thread) and starts the
    // worker loop when the queue is idle.
    void enqueueSelector(std::function<void()> call, std::int32_t priority, TQTaskOwner* owner,
                         const void* taskid);

    // For tests and diagnostics.
    bool isWorking() const;
    // How many runs of the worker loop were started (one per idle-to-busy change).
    std::uint64_t workerLoopRuns() const;
    std::vector<std::int32_t> waitingPriorities() const; // from the end that runs next

    // Delayed calls and timers run on the queue's worker.
    TQBackgroundThread& backgroundThread() { return *mBackgroundThread; }

private:
    void executeTasks();
    std::shared_ptr<TQTask> getNextTask();

    mutable std::recursive_mutex mLock;
    std::vector<std::shared_ptr<TQTask>> mTaskList; // the last one runs next
    bool mIsWorking = false;
    std::uint64_t mLoopRuns = 0;
    std::shared_ptr<TQTask> mCurrentTask;
    std::unique_ptr<TQBackgroundThread> mBackgroundThread;
};
