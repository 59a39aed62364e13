// Noise and CNoise: the pink rows' running sum, output ranges, the mode
// names and scales, the bit registers and the pink spectrum's slope.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "signal_measure.h"
#include "ugen_xxx_noise.h"

namespace {

#include "spectrum_reference.inc"

// The measurement itself agrees with numpy on a signal both can make.
TEST(SpectrumMeasure, SlopeMatchesNumpy)
{
    uint64_t u = 12345;
    double y = 0;
    std::vector<double> s;
    for (size_t i = 0; i < k_spectrum_size * k_spectrum_segments; i++) {
        // u stays below 2^31, so the product stays below 2^62 and 64 bits hold it exactly. A
        // 32-bit u would wrap and leave the reference sequence.
        u = (1103515245 * u + 12345) % 2147483648;
        // Each sample keeps 0.9 of the last one, which favours low frequencies and gives the
        // spectrum a slope to measure.
        y = 0.9 * y + (static_cast<double>(u) / 2147483648.0 * 2.0 - 1.0);
        s.push_back(y);
    }
    const double slope = slope_db_per_octave(power_spectrum(s, k_spectrum_size), 16000, k_spectrum_size,
                                             k_spectrum_low, k_spectrum_high);
    EXPECT_NEAR(slope, k_spectrum_slope, 1e-9);
}

// Adds the rows afresh as the reference for pink_sum. The total needs 64 bits: 24 rows of 2^31 - 1
// reach about 5.2e10.
int64_t rows_total(const CNoise_Data& d)
{
    int64_t sum = 0;
    for (int i = 0; i < d.depth; i++) sum += d.rows[i];
    return sum;
}

// Twenty-four rows of values up to 2^31 - 1 add up far beyond 32 bits: the
// running sum must keep every bit, and the output must stay within -1..1.
TEST(PinkNoise, RunningSumMatchesTheRowsAndNeverWraps)
{
    std::srand(7);
    CNoise_Data d;
    for (int i = 0; i < 200000; i++) {
        const SAMPLE s = d.tick();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
    EXPECT_EQ(d.pink_sum, rows_total(d));
    EXPECT_GT(d.pink_sum, int64_t{INT32_MAX}) << "a sum this large does not fit 32 bits";
}

TEST(PinkNoise, LargestRowsGiveAtMostOne)
{
    std::srand(3);
    CNoise_Data d;
    d.tick(); // makes the rows
    for (int i = 0; i < d.depth; i++) d.rows[i] = INT32_MAX;
    // The rows were overwritten behind the running sum's back, so it must be rebuilt before the
    // next tick. With every row at its largest, 24 * 2/25 - 1 = 0.92, which leaves just 0.08 below
    // the upper limit.
    d.pink_sum = rows_total(d);
    for (int i = 0; i < 1000; i++) {
        const SAMPLE s = d.tick();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
}

// The row is the number of trailing zero bits in the counter before the tick: 8 is binary 1000, so
// row 3. Bit 24 lies past the last row, 23, and a counter of 0 has no set bit, so in those cases
// every row must stay as it was.
TEST(PinkNoise, ReplacesTheRowOfTheCountersLowestSetBit)
{
    std::srand(11);
    CNoise_Data d;
    d.tick();
    struct Case {
        uint32_t counter;
        int row; // -1: no row changes
    };
    for (const Case& k : {Case{8, 3}, Case{1, 0}, Case{uint32_t{1} << 23, 23}, Case{uint32_t{1} << 24, -1},
                          Case{uint32_t{3} << 24, -1}, Case{0, -1}}) {
        SCOPED_TRACE(k.counter);
        int32_t before[CNoise_Data::k_max_depth];
        std::copy(std::begin(d.rows), std::end(d.rows), before);
        d.counter = k.counter;
        d.tick();
        for (int i = 0; i < d.depth; i++) {
            // The row that is due is left out, since a new random value may equal the old one.
            if (i != k.row) {
                EXPECT_EQ(d.rows[i], before[i]) << "row " << i;
            }
        }
        EXPECT_EQ(d.counter, k.counter + 1);
        // Holds only if the sum moved by the same difference as the replaced row.
        EXPECT_EQ(d.pink_sum, rows_total(d));
    }
}

TEST(PinkNoise, SlopeIsAboutMinusThreeDbPerOctave)
{
    constexpr double rate = 16000;
    constexpr size_t size = 4096;
    std::srand(5);
    CNoise_Data d;
    std::vector<double> s(size * 64);
    for (double& x : s) x = d.tick();
    // Power proportional to 1/f halves with each octave, which is 10 * log10(1/2), about -3.01 dB.
    // The range from 31.25 to 4000 Hz spans seven octaves.
    const double slope = slope_db_per_octave(power_spectrum(s, size), rate, size, 31.25, 4000);
    EXPECT_NEAR(slope, -3.0, 0.6);
}

TEST(WhiteNoise, IsFlatAndWithinRange)
{
    constexpr double rate = 16000;
    constexpr size_t size = 4096;
    std::srand(9);
    std::vector<double> s(size * 64);
    for (double& x : s) {
        x = rr_white_sample(rr_random());
        ASSERT_GE(x, -1.0);
        ASSERT_LE(x, 1.0);
    }
    EXPECT_NEAR(slope_db_per_octave(power_spectrum(s, size), rate, size, 31.25, 4000), 0.0, 0.3);
    EXPECT_EQ(rr_white_sample(0), -1.0f);
    EXPECT_EQ(rr_white_sample(INT32_MAX), 1.0f);
}

TEST(CNoise, ModesByNameWithTheirScales)
{
    struct Case {
        const char* name;
        t_RRINT mode;
        double scale;
    };
    // Stretches 0..2^31 - 1 over a width of 2, which the offset of -1 moves to -1..1. Pink adds up
    // several values, so its scale is 25 times smaller.
    const double unit = 2.0 / 2147483647.0;
    for (const Case& k : {Case{"white", CNoise_Data::white, unit}, Case{"pink", CNoise_Data::pink, unit / 25},
                          Case{"flip", CNoise_Data::flip, unit}, Case{"xor", CNoise_Data::xor_, unit},
                          Case{"brown", CNoise_Data::brown, unit}, Case{"fbm", CNoise_Data::fbm, unit}}) {
        SCOPED_TRACE(k.name);
        CNoise_Data d;
        // A value no mode uses, so the check below proves that set_mode writes the offset itself.
        d.offset = 0.5;
        EXPECT_TRUE(d.set_mode(k.name));
        EXPECT_EQ(d.mode, k.mode);
        EXPECT_DOUBLE_EQ(d.scale, k.scale);
        EXPECT_EQ(d.offset, -1.0);
    }
    CNoise_Data d;
    // The pink tests never set a mode, so xor differs from the default, and a refused name that
    // reset the mode would show.
    d.set_mode("xor");
    EXPECT_FALSE(d.set_mode("purple"));
    EXPECT_FALSE(d.set_mode("Pink"));
    EXPECT_EQ(d.mode, CNoise_Data::xor_);
}

TEST(CNoise, BrownAndFbmAreSilent)
{
    for (const char* name : {"brown", "fbm"}) {
        CNoise_Data d;
        d.set_mode(name);
        for (int i = 0; i < 10; i++) EXPECT_EQ(d.tick(), 0.0f) << name;
    }
}

TEST(CNoise, FlipChangesOneBitPerSample)
{
    std::srand(13);
    CNoise_Data d;
    d.set_mode("flip");
    for (int i = 0; i < 1000; i++) {
        const uint32_t before = d.reg;
        const SAMPLE s = d.tick();
        const uint32_t changed = before ^ d.reg;
        ASSERT_EQ(__builtin_popcount(changed), 1);
        // Bit 31 must stay clear: a register of 2^32 - 1 would scale to about 3, far outside
        // -1..1.
        ASSERT_LT(changed, uint32_t{1} << 31);
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
}

TEST(CNoise, XorThresholdFromProbability)
{
    CNoise_Data d;
    d.set_mode("xor");
    EXPECT_EQ(d.set_fprob(1.0), 1.0);
    EXPECT_EQ(d.threshold, INT32_MAX);
    const uint32_t before = d.reg;
    d.tick();
    EXPECT_EQ(d.reg, before ^ 0x7FFFFFFFu) << "every bit flips when every value is at or below the threshold";

    EXPECT_EQ(d.set_fprob(0.5), 0.5);
    // 0.5 * 2147483647 is 1073741823.5, and the fraction is cut off.
    EXPECT_EQ(d.threshold, 1073741823);
    // Beyond the int range the threshold saturates instead of wrapping.
    EXPECT_EQ(d.set_fprob(5.0), 5.0);
    EXPECT_EQ(d.threshold, INT32_MAX);
    d.set_fprob(-5.0);
    EXPECT_EQ(d.threshold, INT32_MIN);
    // NaN compares false with both limits, so clamping by comparison alone would not catch it, and
    // converting it to an integer is undefined.
    d.set_fprob(std::nan(""));
    EXPECT_EQ(d.threshold, 0);
}

} // namespace
