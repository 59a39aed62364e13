// SRateConverter: pass-through, half speed, clear, the exact factor, reads
// outside the history (a factor above 1 or below 0) and a history that
// stays bounded over an hour of input.
#include <gtest/gtest.h>

#include <cmath>

#include "lib_fixture.h"
#include "ugen_srate.h"

TEST(SRate, NewConverterPassesItsInputThrough)
{
    SRateState s;
    for (int i = 0; i < 100; i++) {
        const auto in = static_cast<SAMPLE>(std::sin(i * 0.3));
        ASSERT_EQ(s.tick(in), in) << i;
    }
}

TEST(SRate, HalfSpeedInterpolates)
{
    SRateState s;
    s.factor = 0.5;
    std::vector<SAMPLE> out;
    for (SAMPLE in : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) out.push_back(s.tick(in));
    EXPECT_EQ(out, (std::vector<SAMPLE>{1, 1.5f, 2, 2.5f, 3}));
    EXPECT_EQ(s.position(), 2.5);
}

TEST(SRate, ClearRestartsRecordingAndReading)
{
    SRateState s;
    s.factor = 0.25;
    for (int i = 0; i < 50; i++) s.tick(static_cast<SAMPLE>(i));
    s.clear();
    EXPECT_EQ(s.position(), 0.0);
    EXPECT_EQ(s.factor, 0.25);
    EXPECT_EQ(s.tick(7.5f), 7.5f);
}

// Reads past the newest sample or before the first one have no sample
// there: they give 0 and never touch memory outside the history.
TEST(SRate, ReadsOutsideTheHistoryGiveZero)
{
    struct Case {
        const char* what;
        double factor;
        std::vector<SAMPLE> expected;
    };
    const Case cases[] = {
        {"factor 2 runs past the input", 2.0, {1, 0, 0, 0, 0, 0}},
        {"factor 1.5 reads half the newest, then nothing", 1.5, {1, 1, 0, 0, 0, 0}},
        {"negative factor runs before the start", -1.0, {1, 0, 0, 0, 0, 0}},
        {"not a number", std::nan(""), {1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SRateState s;
        s.factor = c.factor;
        std::vector<SAMPLE> out;
        for (size_t i = 0; i < c.expected.size(); i++) out.push_back(s.tick(static_cast<SAMPLE>(i + 1)));
        EXPECT_EQ(out, c.expected);
    }
    // Under ASan: a long run at factor 2 stays inside the history.
    SRateState s;
    s.factor = 2;
    double sum = 0;
    for (int i = 0; i < 100000; i++) sum += s.tick(1.0f);
    EXPECT_EQ(sum, 1.0);
    EXPECT_LE(s.history.size(), static_cast<size_t>(SRateState::k_keep_behind + SRateState::k_drop_block));
}

// An hour at 16000 Hz, factor 1: the output is still the input (the read
// position keeps its precision past 2^24 samples) and the history stays
// within the samples a read can still reach.
TEST(SRate, AnHourAtFactorOneKeepsTheHistoryBounded)
{
    SRateState s;
    const int64_t hour = 16000LL * 3600;
    const size_t bound = static_cast<size_t>(SRateState::k_keep_behind + SRateState::k_drop_block + 1);
    size_t most = 0;
    for (int64_t i = 0; i < hour; i++) {
        const auto in = static_cast<SAMPLE>(i % 1000);
        const SAMPLE out = s.tick(in);
        if ((i & 0xFFFFF) == 0 || i > hour - 4) {
            ASSERT_EQ(out, in) << "sample " << i;
            most = std::max(most, s.history.capacity());
        }
    }
    EXPECT_LE(s.history.size(), bound);
    EXPECT_LE(most, 2 * bound);
    EXPECT_EQ(s.position(), static_cast<double>(hour));
}

// A factor that turns back reaches what the history kept behind the read.
TEST(SRate, BackwardsReadsReachWhatIsKept)
{
    SRateState s;
    for (int i = 0; i < 10; i++) s.tick(static_cast<SAMPLE>(i));
    s.factor = -1;
    // Read position 10 then 9, 8, ...: after the append at 10, 11, ...
    std::vector<SAMPLE> out;
    for (int i = 0; i < 4; i++) out.push_back(s.tick(100));
    EXPECT_EQ(out, (std::vector<SAMPLE>{100, 9, 8, 7}));
}

class SRateClass : public LibTest {
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        Ruru_DL_Query record;
        ASSERT_EQ(srate_query(&record), 1u) << log();
    }
};

TEST_F(SRateClass, MembersAndMessage)
{
    Ruru_Object* s = make("SRateConverter");
    EXPECT_EQ(call_typed(s, "factor", {}), 1.0);
    EXPECT_EQ(call_typed(s, "factor", {{"float", 0.5}}), 0.5);
    EXPECT_EQ(call_typed(s, "factor", {}), 0.5);
    std::vector<SAMPLE> out;
    for (SAMPLE in : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) out.push_back(tick(s, in));
    EXPECT_EQ(out, (std::vector<SAMPLE>{1, 1.5f, 2, 2.5f, 3}));
    EXPECT_EQ(call_typed(s, "pos", {}), 2.5);
    call_typed(s, "clear", {}, kind_VOID);
    EXPECT_EQ(call_typed(s, "pos", {}), 0.0);
    EXPECT_EQ(tick(s, 9.0f), 9.0f);

    auto* u = static_cast<Ruru_UGen*>(s);
    ASSERT_NE(u->pmsg, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(u->pmsg(s, "print", nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SRateConverter: (factor=0.500000)");
    EXPECT_FALSE(u->pmsg(s, "other", nullptr, nullptr));
}

// A factor that is not a finite number, or too large a step, is refused
// with a line and the factor in force stays; the largest step is taken.
TEST_F(SRateClass, RefusesFactorsThatAreNotFiniteOrOutOfReach)
{
    Ruru_Object* s = make("SRateConverter");
    call_typed(s, "factor", {{"float", 0.5}});
    const std::string not_finite = "SRateConverter: factor is not a finite number; ignoring\n";
    struct Case {
        double factor;
        std::string said;
    };
    const Case cases[] = {
        {1.0 / 0.0, not_finite},
        {-1.0 / 0.0, not_finite},
        {std::nan(""), not_finite},
        {1e300, "SRateConverter: factor " + std::to_string(1e300) + " outside -8388608..8388608; ignoring\n"},
        {-8388609.0, "SRateConverter: factor -8388609.000000 outside -8388608..8388608; ignoring\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        const std::string said = stderr_of([&] { EXPECT_EQ(call_typed(s, "factor", {{"float", c.factor}}), 0.5); });
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(call_typed(s, "factor", {}), 0.5);
    }
    EXPECT_EQ(call_typed(s, "factor", {{"float", -8388608.0}}), -8388608.0);
}

// The read position far past the history (the largest factor held for
// long, or one set on the state directly) reads 0 and keeps the history
// bounded; under UBSan no count overflows on the way.
TEST(SRate, APositionFarPastTheHistoryReadsZero)
{
    for (double factor : {SRateState::k_max_factor, 1e30, 1.0 / 0.0}) {
        SCOPED_TRACE(factor);
        SRateState s;
        s.factor = factor;
        EXPECT_EQ(s.tick(1.0f), 1.0f);
        double sum = 0;
        for (int i = 0; i < 300000; i++) sum += s.tick(1.0f);
        EXPECT_EQ(sum, 0.0);
        EXPECT_LE(s.history.size(), static_cast<size_t>(SRateState::k_keep_behind + SRateState::k_drop_block));
    }
}
