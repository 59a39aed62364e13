/*
 * Runs real threads through XThread and XMutex to check mutual exclusion, one thread per handle,
 * and what destroying a handle does in each state. Workers signal progress through atomics, which
 * the tests poll before letting a handle go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

#include "util_thread.h"

namespace {

struct Shared {
    XMutex mutex;
    long counter = 0;
    std::atomic<int> finished{0};
};

void* add_many(void* arg)
{
    Shared* s = static_cast<Shared*>(arg);
    for (int i = 0; i < 100000; i++) {
        s->mutex.acquire();
        s->counter++;
        s->mutex.release();
    }
    s->finished++;
    return nullptr;
}

void* wait_forever(void* arg)
{
    static_cast<std::atomic<bool>*>(arg)->store(true);
    for (;;)
        pause(); // a cancellation point
    return nullptr;
}

} // namespace

TEST(XThreadTest, ThreadsRunAndMutexSerialises)
{
    Shared shared;
    {
        XThread a, b;
        ASSERT_TRUE(a.start(add_many, &shared));
        ASSERT_TRUE(b.start(add_many, &shared));
        EXPECT_FALSE(a.start(add_many, &shared)) << "one handle runs one thread";
        // Destroying a handle cancels a thread that is still running, so leaving the block earlier
        // could cut the count short.
        while (shared.finished.load() < 2)
            usleep(100);
    } // destroying finished threads joins them
    EXPECT_EQ(shared.counter, 200000);
}

TEST(XThreadTest, DestroyingCancelsARunningThread)
{
    std::atomic<bool> started{false};
    {
        XThread t;
        ASSERT_TRUE(t.start(wait_forever, &started));
        while (!started.load())
            usleep(100);
    } // would hang here if the thread were not cancelled
    SUCCEED();
}

TEST(XThreadTest, NeverStartedDoesNothing)
{
    XThread t;
    SUCCEED();
}
