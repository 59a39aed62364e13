#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CurrentTouches.h"
#include "TQMediaClock.h"

namespace {

std::atomic<double> g_now{1000};
double fake_time() { return g_now.load(); }

// Drives the clock from g_now; tests compare readings with each other, so
// they do not depend on pauses made by earlier tests in the same process.
class MediaClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setMediaTimeSource(fake_time);
        unpauseCurrentMediaTime();
    }
    void TearDown() override
    {
        unpauseCurrentMediaTime();
        setMediaTimeSource(nullptr);
    }
};

} // namespace

TEST_F(MediaClock, StandsStillWhilePaused)
{
    struct Step {
        char op; // 'p' pause, 'u' unpause, '-' nothing
        double platform;
        double expected; // reading relative to the first one
    };
    const Step steps[] = {
        {'-', 1000, 0},  {'-', 1002, 2},  {'p', 1005, 5},   {'-', 1010, 5},  {'p', 1012, 5}, // second pause keeps the first
        {'-', 1015, 5},  {'u', 1015, 5},  {'-', 1020, 10},  {'u', 1021, 11}, // release without pause: nothing
        {'p', 1030, 20}, {'u', 1040, 20}, {'-', 1041.5, 21.5},
    };
    g_now = steps[0].platform;
    double base = getCurrentMediaTime();
    for (const Step& s : steps) {
        g_now = s.platform;
        if (s.op == 'p')
            pauseCurrentMediaTime();
        if (s.op == 'u')
            unpauseCurrentMediaTime();
        EXPECT_DOUBLE_EQ(getCurrentMediaTime() - base, s.expected) << "at " << s.platform;
    }
    // After the pauses the clock reads 20 s less than it would have without them.
    EXPECT_DOUBLE_EQ(base + (1041.5 - 1000) - getCurrentMediaTime(), 20);
}

TEST_F(MediaClock, PlatformTimeIsMonotonicSeconds)
{
    setMediaTimeSource(nullptr);
    double a = getCurrentMediaTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double b = getCurrentMediaTime();
    EXPECT_GE(b - a, 0.015);
    EXPECT_LT(b - a, 5.0);
}

// Readers on other threads never see the clock go back while the main
// thread pauses and releases it (run under the tsan preset as well).
TEST_F(MediaClock, ReadersNeverSeeItGoBack)
{
    std::atomic<bool> done{false};
    std::atomic<long> backwards{0};
    std::thread reader([&] {
        double last = getCurrentMediaTime();
        while (!done.load()) {
            double now = getCurrentMediaTime();
            if (now < last)
                backwards++;
            last = now;
        }
    });
    for (int i = 0; i < 20000; i++) {
        g_now = g_now.load() + 0.001;
        if (i % 2 == 0)
            pauseCurrentMediaTime();
        else
            unpauseCurrentMediaTime();
    }
    done = true;
    reader.join();
    EXPECT_EQ(backwards.load(), 0);
}


TEST(TouchRecord, HoldsFiveTouchesInOrder)
{
    CurrentTouches t;
    EXPECT_EQ(t.count, 0);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(t.add(10.0f * i, 20.0f * i));
    EXPECT_FALSE(t.add(99, 99)) << "a sixth touch is ignored";
    ASSERT_EQ(t.count, 5);
    EXPECT_EQ(t.touches[4].x, 40.0f);
    EXPECT_EQ(t.touches[4].y, 80.0f);
    t.clear();
    EXPECT_EQ(t.count, 0);
}
