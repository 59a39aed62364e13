// DelayP: exact and fractional delays, the glide over a window, jumps that
// write nothing, negative delays, and the max and window controls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ugen_xxx_delayp.h"

namespace {

// A delay line driven sample by sample from machine time 0.
struct Line {
    explicit Line(t_RRINT length = 32000) : d(length) {}

    SAMPLE tick(SAMPLE in)
    {
        SAMPLE out = -99;
        EXPECT_TRUE(d.tick(in, now, &out));
        now += 1;
        return out;
    }

    // Outputs for the inputs, then zeros up to `total` samples.
    std::vector<SAMPLE> run(const std::vector<SAMPLE>& in, size_t total)
    {
        std::vector<SAMPLE> out;
        for (size_t i = 0; i < total; i++) out.push_back(tick(i < in.size() ? in[i] : 0.0f));
        return out;
    }

    DelayP_Data d;
    double now = 0;
};

TEST(DelayP, ConstantDelaysArriveExactly)
{
    for (double delay : {0.0, 1.0, 5.0, 24.0, 25.0, 1000.0, 31999.0}) {
        SCOPED_TRACE(delay);
        Line line;
        line.d.set_window(0);
        ASSERT_TRUE(line.d.set_delay(delay, line.now));
        line.run({}, 3); // the head jumps to its place while the input is silent
        const auto out = line.run({1.0f}, static_cast<size_t>(delay) + 2);
        for (size_t t = 0; t < out.size(); t++) EXPECT_EQ(out[t], t == delay ? 1.0f : 0.0f) << "t=" << t;
    }
}

TEST(DelayP, HalfSampleDelayInterpolates)
{
    Line line;
    line.d.set_window(0);
    line.d.set_delay(2.5, 0);
    line.run({}, 3);
    const auto out = line.run({1.0f}, 5);
    EXPECT_EQ(out, (std::vector<SAMPLE>{0, 0, 0.5f, 0.5f, 0}));
}

TEST(DelayP, DelayGlidesToItsTargetOverTheWindow)
{
    Line line;
    line.now = 10;
    EXPECT_EQ(line.d.set_window(4), 4.0);
    ASSERT_TRUE(line.d.set_delay(8, line.now));
    std::vector<double> delays;
    for (int i = 0; i < 6; i++) {
        line.tick(0);
        delays.push_back(line.d.last_delay);
    }
    EXPECT_EQ(delays, (std::vector<double>{0, 2, 4, 6, 8, 8}));
}

TEST(DelayP, WindowZeroJumpsAtOnce)
{
    Line line;
    line.d.set_window(0);
    line.d.set_delay(8, line.now);
    line.tick(0);
    EXPECT_EQ(line.d.last_delay, 8.0);
}

// Moving the write head by 24 cells spreads the input over them, damped;
// by 25 or more it writes nothing for that sample.
TEST(DelayP, HeadJumpOf25CellsWritesNothing)
{
    struct Case {
        double jump;
        float expected; // what arrives at the new delay
    };
    for (const Case& k : {Case{23, static_cast<float>(std::exp(-0.69 * 23))}, Case{24, 0.0f}, Case{30, 0.0f}}) {
        SCOPED_TRACE(k.jump);
        Line line;
        line.d.set_window(0);
        line.run({1, 1, 1}, 3); // delay 0, last input 1
        line.d.set_delay(k.jump, line.now);
        const auto out = line.run({1.0f}, static_cast<size_t>(k.jump) + 1);
        EXPECT_FLOAT_EQ(out.back(), k.expected);
    }
}

TEST(DelayP, NegativeDelayLandsAroundTheBuffer)
{
    Line line(100);
    line.d.set_window(0);
    ASSERT_TRUE(line.d.set_delay(-3, line.now));
    line.run({}, 2);
    const auto out = line.run({1.0f}, 100);
    for (size_t t = 0; t < out.size(); t++) EXPECT_EQ(out[t], t == 97 ? 1.0f : 0.0f) << "t=" << t;
}

// A negative delay that was in range for the old length stays inside a
// shrunken buffer: every write and read lands in it.
TEST(DelayP, ShrinkingBelowANegativeDelayStaysInside)
{
    Line line;
    line.d.set_window(0);
    ASSERT_TRUE(line.d.set_delay(-30000, line.now));
    line.run({1, 1}, 2);
    EXPECT_EQ(line.d.set_max(100), 100);
    const auto out = line.run(std::vector<SAMPLE>(300, 1.0f), 300);
    for (SAMPLE s : out) ASSERT_TRUE(std::isfinite(s));
    for (int64_t i : {int64_t{-30000}, int64_t{-1}, int64_t{-100}, int64_t{-64001}, int64_t{99}, int64_t{100}}) {
        EXPECT_GE(line.d.cell(i), 0) << i;
        EXPECT_LT(line.d.cell(i), 100) << i;
    }
    EXPECT_EQ(line.d.cell(-1), 99);
}

TEST(DelayP, DelaysOutOfReachAreRefused)
{
    struct Case {
        double delay;
        const char* message;
    };
    const Case cases[] = {
        {32001, "[ruru](via delayp): delay time 32001.000000 over max!  set max first!\n"},
        {-32001, "[ruru](via delayp): delay time -32001.000000 under -max!  set max first!\n"},
        {std::nan(""), "[ruru](via delayp): delay time nan over max!  set max first!\n"},
    };
    for (const Case& k : cases) {
        Line line;
        line.d.set_delay(7, 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(line.d.set_delay(k.delay, 0));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.message);
        EXPECT_EQ(line.d.target, 7.0);
    }
    Line line;
    EXPECT_TRUE(line.d.set_delay(32000, 0));
    EXPECT_TRUE(line.d.set_delay(-32000, 0));
}

TEST(DelayP, MaxRules)
{
    Line line;
    line.d.set_window(0);
    line.d.set_delay(50, 0);
    line.run({1.0f}, 3); // something waits in the buffer
    EXPECT_EQ(line.d.set_max(1.0), 32000);
    EXPECT_EQ(line.d.set_max(32000.4), 32000);
    EXPECT_EQ(line.d.set_max(-5), 32000);
    EXPECT_EQ(line.d.set_max(100.4), 100);
    EXPECT_EQ(line.d.length, 100);
    for (t_RRINT i = 0; i < 100; i++) ASSERT_EQ(line.d.buffer[i], 0.0f) << "cleared";
    EXPECT_EQ(line.d.set_max(1.5), 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(line.d.set_max(1e12), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ruru](via delayp): "), std::string::npos);
}

TEST(DelayP, WindowTakesOnlyFiniteNonNegativeValues)
{
    DelayP_Data d(10);
    EXPECT_EQ(d.window, 1.0);
    EXPECT_EQ(d.set_window(3), 3.0);
    for (double bad : {-1.0, std::nan(""), double{INFINITY}}) EXPECT_EQ(d.set_window(bad), 3.0) << bad;
    EXPECT_EQ(d.set_window(0), 0.0);
}

TEST(DelayP, WithoutABufferNoSampleIsValid)
{
    DelayP_Data d(0);
    SAMPLE out = 5;
    EXPECT_FALSE(d.tick(1, 0, &out));
}

} // namespace
