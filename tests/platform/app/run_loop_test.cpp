// Run loop: timer order, stalled repeating timers, cross-thread posts and
// waiting posts, on a manual clock so every time is exact.
#include "run_loop.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RunLoopTimers, FireInTimeOrderWithFirstInFirstOutTies)
{
    ManualClock clock;
    RunLoop loop(clock);
    std::string order;
    struct Case {
        double delay;
        char name;
    } cases[] = {{0.3, 'a'}, {0.1, 'b'}, {0.2, 'c'}, {0.1, 'd'}, {0.2, 'e'}, {0.0, 'f'}};
    for (auto c : cases)
        loop.afterDelay(c.delay, [&order, c] { order += c.name; });
    loop.runFor(1.0);
    EXPECT_EQ(order, "fbdcea");
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoopTimers, ManualClockStepsExactlyToEachTimer)
{
    ManualClock clock(10.0);
    RunLoop loop(clock);
    std::vector<double> seen;
    loop.afterDelay(0.5, [&] {
        seen.push_back(loop.now());
        loop.afterDelay(0.25, [&] { seen.push_back(loop.now()); });
    });
    loop.runFor(2.0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0], 10.5);
    EXPECT_DOUBLE_EQ(seen[1], 10.75);
    EXPECT_DOUBLE_EQ(loop.now(), 12.0);
}

TEST(RunLoopTimers, RepeatingTimerStalledTwoSecondsFiresOnceThenKeepsItsGrid)
{
    ManualClock clock;
    RunLoop loop(clock);
    const double period = 1.0 / 30;
    std::vector<double> fired;
    loop.scheduleTimer(period, true, [&] { fired.push_back(loop.now()); });
    clock.advance(2.0); // the main thread was busy for two seconds
    loop.runPending();
    EXPECT_EQ(fired.size(), 1u);
    loop.runPending();
    EXPECT_EQ(fired.size(), 1u);
    // The next tick is the first grid point after the stall, not now + period.
    loop.runUntil(2.0 + period);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_NEAR(fired[1], 61 * period, 1e-9);
}

TEST(RunLoopTimers, RepeatingTimerWithoutStallFiresEveryPeriod)
{
    ManualClock clock;
    RunLoop loop(clock);
    int ticks = 0;
    loop.scheduleTimer(1.0 / 30, true, [&] { ++ticks; });
    loop.runFor(1.0 + 1e-9);
    EXPECT_EQ(ticks, 30);
}

TEST(RunLoopTimers, InvalidateFromItsOwnCallbackAndFromOutside)
{
    ManualClock clock;
    RunLoop loop(clock);
    int selfStopping = 0, other = 0;
    RunLoop::TimerId self = 0;
    self = loop.scheduleTimer(0.1, true, [&] {
        if (++selfStopping == 3)
            loop.invalidate(self);
    });
    auto doomed = loop.afterDelay(0.5, [&] { ++other; });
    loop.invalidate(doomed);
    loop.invalidate(doomed); // twice is harmless
    loop.runFor(2.0);
    EXPECT_EQ(selfStopping, 3);
    EXPECT_EQ(other, 0);
    EXPECT_FALSE(loop.isValid(self));
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(RunLoopTimers, ZeroDelayTimerScheduledWhileFiringWaitsForTheNextPass)
{
    ManualClock clock;
    RunLoop loop(clock);
    int inner = 0;
    loop.afterDelay(0, [&] { loop.afterDelay(0, [&] { ++inner; }); });
    loop.runPending();
    EXPECT_EQ(inner, 0);
    loop.runPending();
    EXPECT_EQ(inner, 1);
}

TEST(RunLoopPosts, PostsFromFourThreadsArriveInPerThreadOrder)
{
    RunLoop loop; // system clock: the loop really waits for the posts
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::pair<int, int>> received;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                loop.post([&, t, i] {
                    received.emplace_back(t, i);
                    if (received.size() == kThreads * kEach)
                        loop.stop();
                });
        });
    loop.runFor(60.0);
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(received.size(), size_t(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (auto [t, i] : received) {
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
    }
}

TEST(RunLoopPosts, PostAndWaitOnTheLoopThreadRunsAtOnce)
{
    ManualClock clock;
    RunLoop loop(clock);
    bool ran = false;
    loop.postAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    // And from inside a call the loop is running.
    bool nested = false;
    loop.post([&] { loop.postAndWait([&] { nested = true; }); });
    loop.runPending();
    EXPECT_TRUE(nested);
}

TEST(RunLoopPosts, PostAndWaitFromAnotherThreadReturnsAfterTheCallRanOnTheLoop)
{
    RunLoop loop;
    std::atomic<bool> onLoopThread{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        loop.postAndWait([&] { onLoopThread = loop.isLoopThread(); });
        returned = true;
        loop.stop();
    });
    loop.runFor(60.0);
    worker.join();
    EXPECT_TRUE(onLoopThread);
    EXPECT_TRUE(returned);
}

// A loop that nobody will run again is closed by its owner: whoever waits on
// it gives up at once, the call unrun, instead of waiting for ever.
TEST(RunLoopPosts, ClosingTheLoopReleasesAWaiterWithItsCallUnrun)
{
    struct Case {
        const char* name;
        bool destroyInsteadOfClose;
    } cases[] = {{"closed", false}, {"destroyed", true}};
    for (const Case& c : cases) {
        auto loop = std::make_unique<RunLoop>();
        std::atomic<int> result{-1};
        std::atomic<bool> ran{false};
        std::thread waiter([&, raw = loop.get()] { result = raw->postAndWait([&] { ran = true; }) ? 1 : 0; });
        while (loop->postCount() == 0) // the waiter has queued its call
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (c.destroyInsteadOfClose)
            loop.reset();
        else
            loop->close();
        waiter.join();
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_FALSE(ran) << c.name;
        if (loop) {
            std::thread late([&] { result = loop->postAndWait([&] { ran = true; }) ? 1 : 0; });
            late.join();
            EXPECT_EQ(result, 0) << "a closed loop refuses at once";
            EXPECT_FALSE(ran);
        }
    }
}

// A call that has begun when the loop closes uses its waiter's state: the
// waiter stays until it has finished.
TEST(RunLoopPosts, ACallRunningWhenTheLoopClosesIsWaitedFor)
{
    RunLoop loop;
    std::atomic<bool> started{false}, finished{false}, release{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        int local = 0;
        result = loop.postAndWait([&] {
            started = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            local = 7; // the waiter's own frame: still there
            finished = true;
        }) ? local : 0;
    });
    std::thread runner([&] { loop.runFor(60.0); });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loop.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(result, -1) << "the waiter left while its call was running";
    release = true;
    waiter.join();
    runner.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, 7);
}

TEST(RunLoopPosts, StopFromAnotherThreadEndsRun)
{
    RunLoop loop;
    std::thread stopper([&] { loop.post([&] { loop.stop(); }); });
    loop.run();
    stopper.join();
    SUCCEED();
}

TEST(RunLoopMain, SetMainReplacesTheMainLoop)
{
    ManualClock clock;
    RunLoop loop(clock);
    RunLoop::setMain(&loop);
    EXPECT_EQ(&RunLoop::main(), &loop);
    RunLoop::setMain(nullptr);
    EXPECT_NE(&RunLoop::main(), &loop);
}

// A clock the test moves on its own, without telling the loop: the loop
// still looks at its timers again within its longest sleep, never the
// timer's distance on the clock it was given (an hour here).
class JumpingClock final : public Clock {
public:
    double now() const override { return steadyClock().now() + m_ahead.load(); }
    void jump(double seconds) { m_ahead = m_ahead + seconds; }

private:
    std::atomic<double> m_ahead{0};
};

TEST(RunLoopTimers, AClockThatJumpsWithoutAWakeUpStillFiresTheTimerSoon)
{
    JumpingClock clock;
    RunLoop loop(clock);
    std::atomic<bool> fired{false};
    loop.afterDelay(3600, [&] {
        fired = true;
        loop.stop();
    });
    std::thread runner([&] { loop.runFor(7200); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the loop sleeps
    clock.jump(3600);
    for (int i = 0; i < 600 && !fired; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fired) << "the loop slept through its timer's time";
    loop.stop();
    runner.join();
}

} // namespace
