// Worker threads: calls run in order on the worker, waiting calls return
// after running, and stopping joins the thread and drops what is left.
#include "worker_thread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(WorkerThread, CallsRunInOrderOnTheWorker)
{
    WorkerThread worker("test");
    std::vector<int> seen;
    std::atomic<bool> elsewhere{false};
    for (int i = 0; i < 100; ++i)
        worker.post([&, i] {
            seen.push_back(i);
            if (!worker.isCurrent())
                elsewhere = true;
        });
    worker.postAndWait([] {});
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_FALSE(elsewhere);
}

TEST(WorkerThread, PostAndWaitFromTheWorkerItselfDoesNotDeadlock)
{
    WorkerThread worker;
    bool inner = false;
    worker.postAndWait([&] { worker.postAndWait([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(WorkerThread, StopJoinsAndDropsTheRest)
{
    WorkerThread worker;
    std::atomic<int> ran{0};
    std::atomic<bool> release{false}, started{false};
    worker.post([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    });
    for (int i = 0; i < 10; ++i)
        worker.post([&] { ++ran; });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The call in progress ends once the stop has closed the worker's loop.
    std::thread releaser([&] {
        while (!worker.loop().isClosed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        release = true;
    });
    worker.stopAndJoin(); // the call in progress finishes; the queued ten do not run
    releaser.join();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(worker.isRunning());
    worker.post([&] { ++ran; });
    worker.postAndWait([&] { ++ran; }); // returns at once, unrun
    EXPECT_EQ(ran, 1);
}

TEST(WorkerThread, ProcessWithBusyWorkersExitsCleanlyAfterStoppingThem)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static WorkerThread* leaked = new WorkerThread("leaked"); // never deleted
        static WorkerThread held("static");
        for (auto* w : {leaked, &held})
            for (int i = 0; i < 1000; ++i)
                w->post([] { std::this_thread::sleep_for(std::chrono::microseconds(50)); });
        stopAllWorkerThreads();
        std::exit(leaked->isRunning() || held.isRunning() ? 4 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Workers made and destroyed on other threads while the process stops them
// all: stopAllWorkerThreads holds each worker it stops, so none is freed
// under it (the sanitizers see a use after free otherwise), and each owner
// returns from its worker's stop only once that thread has ended.
TEST(WorkerThread, StoppingAllWhileOthersMakeAndDestroyWorkersIsSafe)
{
    std::atomic<bool> done{false};
    std::atomic<int> made{0};
    std::vector<std::thread> makers;
    for (int m = 0; m < 4; ++m)
        makers.emplace_back([&] {
            while (!done) {
                auto worker = std::make_unique<WorkerThread>("churn");
                std::atomic<bool> ran{false};
                worker->post([&ran] {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    ran = true;
                });
                ++made;
                worker.reset(); // the post, if it began, has finished by now
            }
        });
    std::thread stopper([&] {
        while (!done)
            stopAllWorkerThreads();
    });
    while (made < 400)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    done = true;
    for (auto& t : makers)
        t.join();
    stopper.join();
}

// Two callers stop one worker while its call runs: each returns only after
// the call has finished and the thread has ended.
TEST(WorkerThread, EveryStopperReturnsOnlyOnceTheThreadHasEnded)
{
    WorkerThread worker;
    std::atomic<bool> started{false}, release{false}, finished{false};
    worker.post([&] {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<int> returnedEarly{0};
    auto stop = [&](bool all) {
        if (all)
            stopAllWorkerThreads();
        else
            worker.stopAndJoin();
        if (!finished)
            ++returnedEarly;
    };
    std::thread first(stop, true), second(stop, false);
    while (!worker.loop().isClosed())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // both are stopping
    release = true;
    first.join();
    second.join();
    EXPECT_EQ(returnedEarly, 0);
}

// A worker destroyed by a call running on it: its thread goes on to the end
// of that call with its loop still there, then ends by itself.
TEST(WorkerThread, AWorkerDestroyedFromItsOwnCallEndsCleanly)
{
    auto worker = std::make_unique<WorkerThread>("self");
    std::atomic<bool> after{false};
    WorkerThread* raw = worker.get();
    std::unique_ptr<WorkerThread>* owner = &worker;
    std::atomic<bool> destroyed{false};
    raw->post([owner, &after, &destroyed] {
        owner->reset();
        destroyed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = true;
    });
    for (int i = 0; i < 10000 && !after; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(after);
    stopAllWorkerThreads(); // nothing left of it to stop
}

} // namespace
