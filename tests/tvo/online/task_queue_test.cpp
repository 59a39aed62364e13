// The worker thread and the prioritised task queue: order, abort requests,
// worker-loop starts and delayed calls on the real and an injected clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "TQBackgroundQueue.h"

namespace {

// Records abort requests and the order tasks ran in; a gate holds the first
// task so that others can be queued behind it.
class RecordingOwner : public TQTaskOwner
{
public:
    // Only records the request, so the blocked task keeps running. The tests read the list right
    // after enqueueSelector returns and so rely on the request being made inside that call.
    void abortTask(const void* taskid, std::int32_t priority) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        aborts.emplace_back(taskid, priority);
    }
    // The closure copies the name but holds a bare pointer to the owner, so a recorded task must
    // have run before the owner is destroyed; drain sees to that.
    std::function<void()> record(std::string name)
    {
        return [this, name] {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(name);
        };
    }
    // Works once per owner: a second set_value on started or get_future on gate throws
    // std::future_error. The worker stays here until the test opens the gate.
    std::function<void()> blocker()
    {
        return [this] {
            started.set_value();
            gate.get_future().wait();
        };
    }
    std::mutex mutex;
    std::vector<std::pair<const void*, std::int32_t>> aborts;
    std::vector<std::string> ran;
    std::promise<void> started;
    std::promise<void> gate;
};

// Returns once the queue has run dry. The -1000 task sorts behind the other priorities used here,
// so it runs last; the spin then covers the moment when the loop still counts as working after
// that task has signalled. Open any gate first, or this never returns.
void drain(TQBackgroundQueue& queue)
{
    std::promise<void> done;
    queue.enqueueSelector([&] { done.set_value(); }, -1000, nullptr, nullptr);
    done.get_future().wait();
    while (queue.isWorking())
        std::this_thread::yield();
}

struct PriorityCase {
    const char* name;
    std::int32_t running;
    std::vector<std::int32_t> waiting;
    std::int32_t arriving;
    bool abortExpected;
    std::vector<std::int32_t> runOrder; // priorities of the waiting tasks and the new one
};

void PrintTo(const PriorityCase& c, std::ostream* out)
{
    *out << c.name;
}

class QueueOrder : public ::testing::TestWithParam<PriorityCase>
{
};

TEST_P(QueueOrder, RunsByPriorityAndAsksForAborts)
{
    const PriorityCase& c = GetParam();
    TQBackgroundQueue queue;
    RecordingOwner owner;
    // Only the address matters: it is the task id that abortTask must hand back.
    int runningHandle = 0;
    queue.enqueueSelector(owner.blocker(), c.running, &owner, &runningHandle);
    owner.started.get_future().wait();
    for (std::size_t i = 0; i < c.waiting.size(); ++i)
        queue.enqueueSelector(owner.record(std::to_string(c.waiting[i]) + "#" + std::to_string(i)),
                              c.waiting[i], &owner, nullptr);
    // Tasks queued behind the running one may have asked for aborts already.
    std::size_t abortsBefore = owner.aborts.size();
    queue.enqueueSelector(owner.record(std::to_string(c.arriving) + "#new"), c.arriving, &owner, nullptr);
    std::size_t abortsByArrival = owner.aborts.size() - abortsBefore;
    owner.gate.set_value();
    drain(queue);

    std::vector<std::int32_t> order;
    // stoi stops at the '#', so "50#new" and "50#1" both give 50. Equal priorities look alike
    // here; EqualTasksRunInArrivalOrder tells them apart by name.
    for (const std::string& name : owner.ran)
        order.push_back(std::stoi(name));
    EXPECT_EQ(order, c.runOrder);
    if (c.abortExpected) {
        ASSERT_EQ(abortsByArrival, 1u);
        EXPECT_EQ(owner.aborts.back().first, &runningHandle);
        EXPECT_EQ(owner.aborts.back().second, c.running);
    } else {
        EXPECT_EQ(abortsByArrival, 0u);
    }
}

// An arrival is weighed against the running task first. With 1 running and 100, 1 waiting, 50
// beats the running task and goes ahead of even the 100: 50, 100, 1. With 100 running, 50 beats
// nothing and lines up behind its equal: 100, 50, 50, 1.
INSTANTIATE_TEST_SUITE_P(
    Table, QueueOrder,
    ::testing::Values(PriorityCase{"equal_in_arrival_order", 1, {1, 1}, 1, false, {1, 1, 1}},
                      PriorityCase{"higher_arrival_aborts_and_runs_next", 1, {100, 1}, 50, true, {50, 100, 1}},
                      PriorityCase{"lower_arrival_waits_its_turn", 100, {100, 50, 1}, 50, false, {100, 50, 50, 1}},
                      PriorityCase{"lowest_runs_last", 100, {50, 1}, 0, false, {50, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskQueue, EqualTasksRunInArrivalOrder)
{
    TQBackgroundQueue queue;
    RecordingOwner owner;
    queue.enqueueSelector(owner.blocker(), 1, &owner, nullptr);
    owner.started.get_future().wait();
    for (const char* name : {"a", "b", "c"})
        queue.enqueueSelector(owner.record(name), 1, &owner, nullptr);
    owner.gate.set_value();
    drain(queue);
    EXPECT_EQ(owner.ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TaskQueue, OneWorkerLoopPerIdleToBusyChange)
{
    TQBackgroundQueue queue;
    RecordingOwner owner;
    queue.enqueueSelector(owner.blocker(), 1, &owner, nullptr);
    owner.started.get_future().wait();
    // Everything below arrives while the loop works: no new run starts.
    queue.enqueueSelector(owner.record("x"), 1, &owner, nullptr);
    queue.enqueueSelector(owner.record("y"), 5, &owner, nullptr);
    std::promise<void> last;
    // Queued while the gate is still shut. A drain after the gate opens could find the loop
    // already idle and start a second run, spoiling the count of 1.
    queue.enqueueSelector([&] { last.set_value(); }, -1000, nullptr, nullptr);
    EXPECT_EQ(queue.workerLoopRuns(), 1u);
    owner.gate.set_value();
    last.get_future().wait();
    // Without this wait the drain below could join the first run and leave the count at 1.
    while (queue.isWorking())
        std::this_thread::yield();
    EXPECT_EQ(queue.workerLoopRuns(), 1u);
    drain(queue); // idle again: one more run
    EXPECT_EQ(queue.workerLoopRuns(), 2u);
}

TEST(TaskQueue, AbortRequestMayEnqueueAgainFromInsideTheCall)
{
    // The owner re-queues the aborted work while the queue's lock is held.
    struct Requeuer : TQTaskOwner {
        TQBackgroundQueue* queue = nullptr;
        std::atomic<int> requeued{0};
        void abortTask(const void*, std::int32_t priority) override
        {
            // Re-enters the queue on the thread that is already inside enqueueSelector, so the
            // lock must let its holder take it again. The new task has priority 1, above drain's
            // -1000, so drain waits for it.
            queue->enqueueSelector([this] { ++requeued; }, priority, nullptr, nullptr);
        }
    } owner;
    TQBackgroundQueue queue;
    owner.queue = &queue;
    std::promise<void> started, gate;
    queue.enqueueSelector([&] { started.set_value(); gate.get_future().wait(); }, 1, &owner, nullptr);
    started.get_future().wait();
    queue.enqueueSelector([] {}, 10, nullptr, nullptr);
    gate.set_value();
    drain(queue);
    EXPECT_EQ(owner.requeued.load(), 1);
}

TEST(BackgroundThread, CallsRunOnTheWorkerInArrivalOrder)
{
    TQBackgroundThread worker;
    std::vector<int> seen;
    std::vector<bool> onWorker;
    for (int i = 0; i < 50; ++i)
        worker.performSelectorInBackground([&, i] {
            seen.push_back(i);
            onWorker.push_back(worker.isWorkerThread());
        });
    // Queued last and waited for, so its return means the 50 calls are done and this thread can
    // read both vectors without a lock.
    worker.performSelectorInBackground([] {}, true);
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(std::count(onWorker.begin(), onWorker.end(), false), 0);
}

TEST(BackgroundThread, WaitingCallFromTheWorkerItselfDoesNotDeadlock)
{
    TQBackgroundThread worker;
    bool inner = false;
    // The inner call waits on the worker itself. If it were merely queued, the worker would block
    // on work that only it can run.
    worker.performSelectorInBackground([&] { worker.performSelectorInBackground([&] { inner = true; }, true); }, true);
    EXPECT_TRUE(inner);
}

TEST(BackgroundThread, DelayedCallRunsOnTheWorkerAfterItsDelay)
{
    TQBackgroundThread worker;
    std::promise<std::pair<bool, std::chrono::steady_clock::time_point>> ran;
    // Taken before the call so the measured span includes the whole delay. Only the lower bound is
    // checked, since a busy machine may run the call late.
    auto start = std::chrono::steady_clock::now();
    worker.performSelectorInBackgroundWithDelay(
        [&] { ran.set_value({worker.isWorkerThread(), std::chrono::steady_clock::now()}); }, 0.2);
    auto [onWorker, when] = ran.get_future().get();
    EXPECT_TRUE(onWorker);
    EXPECT_GE(when - start, std::chrono::milliseconds(200));
}

TEST(BackgroundThread, DelayedCallOnAManualClockRunsAtItsDueTime)
{
    // The worker's loop jumps a manual clock to the next timer instead of
    // sleeping, so the delayed call runs at once, at clock time 103.
    ManualClock clock(100.0);
    TQBackgroundThread worker(clock);
    std::promise<std::pair<bool, double>> ran;
    worker.performSelectorInBackgroundWithDelay([&] { ran.set_value({worker.isWorkerThread(), clock.now()}); }, 3.0);
    auto [onWorker, when] = ran.get_future().get();
    EXPECT_TRUE(onWorker);
    EXPECT_GE(when, 103.0);
    // Idle again, the loop waits for work rather than running its clock away.
    worker.performSelectorInBackground([] {}, true);
    // The waited call shows the loop came round again, with the clock still at exactly 100 + 3.
    EXPECT_EQ(clock.now(), 103.0);
}

} // namespace
