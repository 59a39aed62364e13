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

} // namespace
