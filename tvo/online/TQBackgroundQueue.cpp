// The prioritised task queue: placement by priority, abort requests to the
// owner of a lower-priority running task, and the worker loop.
#include "TQBackgroundQueue.h"

// Runs tasks one at a time on a worker, taking them from the end of mTaskList. enqueueSelector
// places a task and, when mIsWorking is false, posts one run of executeTasks, which takes tasks
// through getNextTask until the list is empty. mLock guards the list, mCurrentTask and mIsWorking
// but is not held while a task runs, so more can be added meanwhile.
TQBackgroundQueue::TQBackgroundQueue(Clock& clock)
    : mBackgroundThread(std::make_unique<TQBackgroundThread>(clock))
{
}

TQBackgroundQueue::~TQBackgroundQueue()
{
    // Joining the worker first: tasks still queued are dropped with the list.
    mBackgroundThread.reset();
}

void TQBackgroundQueue::enqueueSelector(std::function<void()> call, std::int32_t priority,
                                        TQTaskOwner* owner, const void* taskid)
{
    // Held through abortTask too. The mutex is recursive, so an owner may call the queue again
    // from there, but it must not wait for another thread that needs this lock.
    std::lock_guard<std::recursive_mutex> lock(mLock);
    auto task = std::make_shared<TQTask>(TQTask{std::move(call), priority, owner, taskid});
    if (mCurrentTask && mCurrentTask->mPriority < priority) {
        // Ask for the running task to be given up, and run the new one next.
        if (mCurrentTask->mOwner)
            mCurrentTask->mOwner->abortTask(mCurrentTask->mTaskid, mCurrentTask->mPriority);
        mTaskList.push_back(std::move(task));
    } else {
        // Among equal priorities the new task goes nearer the front and so runs last: 2 added to
        // 1, 2, 3 is put at position 1, before the older 2.
        std::size_t position = 0;
        for (std::size_t i = mTaskList.size(); i-- > 0;) {
            if (mTaskList[i]->mPriority < priority) {
                position = i + 1;
                break;
            }
        }
        mTaskList.insert(mTaskList.begin() + static_cast<std::ptrdiff_t>(position), std::move(task));
    }
    if (!mIsWorking) {
        mIsWorking = true;
        ++mLoopRuns;
        mBackgroundThread->performSelectorInBackground([this] { executeTasks(); });
    }
}

std::shared_ptr<TQTask> TQBackgroundQueue::getNextTask()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mTaskList.empty())
        return nullptr;
    mCurrentTask = std::move(mTaskList.back());
    mTaskList.pop_back();
    return mCurrentTask;
}

void TQBackgroundQueue::executeTasks()
{
    for (;;) {
        if (std::shared_ptr<TQTask> task = getNextTask()) {
            if (task->mCall)
                task->mCall();
            continue;
        }
        std::lock_guard<std::recursive_mutex> lock(mLock);
        // A task may have been added since getNextTask found the list empty. Testing again under
        // the lock that also covers clearing mIsWorking keeps it from being left with no loop to
        // run it.
        if (mTaskList.empty()) {
            mIsWorking = false;
            return;
        }
    }
}

bool TQBackgroundQueue::isWorking() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mIsWorking;
}

std::vector<std::int32_t> TQBackgroundQueue::waitingPriorities() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    std::vector<std::int32_t> priorities;
    for (auto it = mTaskList.rbegin(); it != mTaskList.rend(); ++it)
        priorities.push_back((*it)->mPriority);
    return priorities;
}

std::uint64_t TQBackgroundQueue::workerLoopRuns() const
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mLoopRuns;
}
