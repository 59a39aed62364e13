// Gen tables: the harmonic, Chebyshev and partial rules against numpy
// references (genx_reference.inc, made by gen_references.py), the segment
// rules' edges, curve and warp checks, reading and lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "signal_measure.h"
#include "ugen_osc.h"
#include "ugen_osc_genx.h"

namespace {

// Reference rows name their rule with this, and fill() turns the name into a call. A new rule
// needs an enumerator and a case there.
enum class Gen_Rule { gen9, gen10, gen17 };

// The argument lists in calls are applied in order to one table. kept holds every k_ref_stride-th
// entry of the result, followed by the table's last entry.
struct GenX_Reference {
    const char* name;
    Gen_Rule rule;
    std::vector<std::vector<double>> calls;
    std::vector<double> kept;
};

#include "genx_reference.inc"

constexpr int N = GenXState::k_size;

std::unique_ptr<GenXState> fresh() { return std::make_unique<GenXState>(); }

void fill(GenXState& g, Gen_Rule rule, const std::vector<double>& c)
{
    // The count is cut here, before a rule sees it, so a longer reference list is read only up to
    // k_max_values.
    const int n = static_cast<int>(std::min<size_t>(c.size(), GenXState::k_max_values));
    switch (rule) {
    case Gen_Rule::gen9: gen9_fill(g, c.data(), n); break;
    case Gen_Rule::gen10: gen10_fill(g, c.data(), n); break;
    case Gen_Rule::gen17: gen17_fill(g, c.data(), n); break;
    }
}

TEST(GenXReference, TablesMatchNumpy)
{
    for (const GenX_Reference& ref : k_references) {
        SCOPED_TRACE(ref.name);
        auto g = fresh();
        for (const auto& call : ref.calls) fill(*g, ref.rule, call);
        // The count is the table size divided by the stride, rounded up, plus one for the last
        // entry: 4096 entries at a stride of 64 would need 65 values. Checking it first stops a
        // stale reference file from being compared at wrong positions.
        ASSERT_EQ(ref.kept.size(), static_cast<size_t>((N + k_ref_stride - 1) / k_ref_stride + 1));
        // The bound leaves out the final value, which belongs to entry N - 1 and not to a multiple
        // of the stride.
        for (size_t i = 0; i + 1 < ref.kept.size(); i++)
            ASSERT_NEAR(g->table[i * k_ref_stride], ref.kept[i], 1e-12) << "entry " << i * k_ref_stride;
        EXPECT_NEAR(g->table[N - 1], ref.kept.back(), 1e-12);
    }
}

TEST(GenX, NewTableReadsZeroEverywhere)
{
    auto g = fresh();
    for (double x : {0.0, 0.3, 0.999, 1.5}) EXPECT_EQ(g->read(x), 0.0);
    EXPECT_EQ(g->lookup(0.7), 0.0);
}

TEST(GenX, Gen10KeepsItsListBetweenCalls)
{
    auto g = fresh();
    const double first[] = {0.5, 0.5};
    const double second[] = {1.0};
    gen10_fill(*g, first, 2);
    // One value replaces only the first coefficient, so the second harmonic from the earlier call
    // still sounds. A caller who wants a pure sine again has to pass zeros for the rest.
    gen10_fill(*g, second, 1);
    EXPECT_EQ(g->coefs[0], 1.0);
    EXPECT_EQ(g->coefs[1], 0.5);
    EXPECT_EQ(g->coefs[2], 0.0);
}

TEST(GenX, Gen10UsesAtMost99Values)
{
    auto g = fresh();
    std::vector<double> c(120, 0.0);
    c[0] = 1.0;
    c[99] = 5.0; // the hundredth harmonic's amplitude is never copied
    gen10_fill(*g, c.data(), GenXState::k_max_values);
    EXPECT_EQ(g->coefs[99], 0.0);
    // Entry 1024 is a quarter of the period, where the sine peaks at 1. The hundredth harmonic
    // would be 0 there but would raise the table's overall peak, and scaling to that peak would
    // pull this entry below 1.
    EXPECT_NEAR(g->table[1024], 1.0, 1e-12);
}

TEST(GenX, Gen7RampsTheFirstHalfAndLeavesTheRest)
{
    auto g = fresh();
    // The rule below covers only half the table, so the other half gets a known value to show what
    // happens to it.
    for (int k = 2048; k < N; k++) g->table[k] = 0.25;
    const double c[] = {0.0, 0.5, 1.0};
    gen7_fill(*g, c, 3);
    EXPECT_EQ(g->table[0], 0.0);
    // The list reads value, length, value, with the length as a fraction of the table. The ramp
    // rises by 1/2048 per entry and ends at 2047/2048; dividing by that peak turns 1024/2048 into
    // 1024/2047.
    EXPECT_NEAR(g->table[1024], 1024.0 / 2047.0, 1e-12);
    EXPECT_DOUBLE_EQ(g->table[2047], 1.0);
    EXPECT_DOUBLE_EQ(g->table[3000], 0.25 * 2048.0 / 2047.0); // kept, then normalised with the rest
}

TEST(GenX, SegmentRulesNeverWriteOutsideTheTable)
{
    struct Case {
        const char* name;
        void (*rule)(GenXState&, const double*, int);
        std::vector<double> c;
    };
    // Lengths are fractions of the table, so 3.0 asks for three tables' worth of entries and a
    // negative one moves the position back before the start. The last list ends in a length with
    // no value to ramp to.
    const Case cases[] = {
        {"gen7 past the end", gen7_fill, {0.0, 3.0, 1.0}},
        {"gen7 negative length then back", gen7_fill, {1.0, -0.5, 1.0, 0.75, 0.0}},
        {"gen7 huge length", gen7_fill, {1.0, 1e300, 0.0}},
        {"gen5 past the end", gen5_fill, {1.0, 2.0, 0.001}},
        {"gen5 negative length then back", gen5_fill, {1.0, -0.25, 2.0, 0.5, 4.0}},
        {"gen5 not a number", gen5_fill, {1.0, std::nan(""), 2.0}},
        {"gen7 trailing length ignored", gen7_fill, {0.0, 0.25, 1.0, 0.5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto g = fresh();
        k.rule(*g, k.c.data(), static_cast<int>(k.c.size()));
        double peak = 0;
        for (double v : g->table) peak = std::max(peak, std::fabs(v));
        // A filled table is scaled to a peak of 1; one left at zero has nothing to scale and stays
        // at 0.
        EXPECT_TRUE(peak == 0.0 || std::fabs(peak - 1.0) < 1e-12) << peak;
    }
}

TEST(GenX, Gen5GrowsExponentially)
{
    auto g = fresh();
    const double c[] = {1.0, 1.0, 2.0}; // from 1 towards 2 over the whole table
    gen5_fill(*g, c, 3);
    // Entry k is 2 to the power k / N before scaling. Dividing by entry 0 cancels the scaling, so
    // the growth can be checked on its own; the last entry stops one step short of 2.
    const double ratio = std::pow(2.0, 1.0 / N);
    EXPECT_NEAR(g->table[1] / g->table[0], ratio, 1e-12);
    EXPECT_NEAR(g->table[N - 1] / g->table[0], std::pow(ratio, N - 1), 1e-9);
    EXPECT_DOUBLE_EQ(g->table[N - 1], 1.0);
}

TEST(GenX, Gen17FirstAndSecondPolynomials)
{
    auto g = fresh();
    // A single 1 selects the first Chebyshev polynomial, x itself, with x running from -1 at entry
    // 0 to 1 at the last entry.
    const double line[] = {1.0};
    gen17_fill(*g, line, 1);
    EXPECT_DOUBLE_EQ(g->table[0], -1.0);
    EXPECT_DOUBLE_EQ(g->table[N - 1], 1.0);
    const double t2[] = {0.0, 1.0};
    gen17_fill(*g, t2, 2);
    // Entry 1000 lies at x of about -0.5116, where 2x² - 1 is about -0.4765. That polynomial
    // already peaks at 1, so scaling leaves it as it is.
    const double x = 1000 * (2.0 / 4095) - 1;
    EXPECT_NEAR(g->table[1000], 2 * x * x - 1, 1e-12);
    // An empty list gives zeros: unlike gen10, nothing from the earlier calls carries over.
    gen17_fill(*g, nullptr, 0);
    for (double v : g->table) ASSERT_EQ(v, 0.0);
}

TEST(GenX, ReadingWrapsAndLookupReachesTheLastEntry)
{
    auto g = fresh();
    // Each entry holds its own index, so a result shows directly which position was read.
    for (int k = 0; k < N; k++) g->table[k] = k;
    EXPECT_EQ(g->lookup(1.0), N - 1);
    EXPECT_EQ(g->lookup(-0.5), g->lookup(0.5));
    EXPECT_EQ(g->read(1.25), g->read(0.25));
    // The sign is dropped, not wrapped: wrapping -0.25 would land at 0.75 and read 3072 instead of
    // 1024.
    EXPECT_EQ(g->read(-0.25), g->read(0.25));
    // Between the last entry and the first the read interpolates across the wrap.
    EXPECT_DOUBLE_EQ(g->read((N - 0.5) / N), 0.5 * (N - 1));
    EXPECT_EQ(g->read(std::nan("")), 0.0);
    EXPECT_EQ(g->read(1e300), 0.0);
}

TEST(GenX, CurveTableRefusesBadListsAndKeepsTheTable)
{
    struct Case {
        const char* name;
        std::vector<double> c;
    };
    // A list is time, value and curvature for each point, without a curvature for the last, so its
    // length must leave 2 when divided by 3 and be at least 5. The 770 zeros meet that rule (3 *
    // 256 + 2) and are refused only for their 257 points.
    const Case cases[] = {
        {"four values", {0, 1, 0, 1}},
        {"remainder not 2", {0, 1, 0, 1, 1, 0}},
        {"first time not zero", {0.5, 0, 0, 1, 1}},
        {"times descending", {0, 0, 0, 2, 1, 0, 1, 0}},
        {"too many points", std::vector<double>(770, 0.0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto g = fresh();
        // A mark in the otherwise zero table shows that the list is checked before anything is
        // written.
        g->table[5] = 0.125;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(curve_fill(*g, k.c.data(), static_cast<int>(k.c.size())));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[ruru](via CurveTable): "), std::string::npos);
        EXPECT_EQ(g->table[5], 0.125);
    }
}

TEST(GenX, CurveTableDrawsLinesAndCurves)
{
    auto g = fresh();
    const double line[] = {0, 0, 0, 1, 1}; // straight from 0 to 1
    ASSERT_TRUE(curve_fill(*g, line, 5));
    EXPECT_EQ(g->table[0], 0.0);
    EXPECT_DOUBLE_EQ(g->table[4095], 1.0);
    EXPECT_DOUBLE_EQ(g->table[1000], 1000.0 / 4095);

    const double bent[] = {0, 0, 2, 10, 1}; // times scale to 0..4095
    ASSERT_TRUE(curve_fill(*g, bent, 5));
    // The times 0 and 10 stretch to entries 0 and 4095, so only their proportions matter. At entry
    // 2048 the curvature of 2 gives about 0.269, where a straight line would give about 0.5.
    const double d = 2048;
    EXPECT_NEAR(g->table[2048], (1 - std::exp(d * 2 / 4095)) / (1 - std::exp(2.0)), 1e-12);
    EXPECT_DOUBLE_EQ(g->table[4095], 1.0);

    // The last time is 0, so there is no span to scale by. The list is still accepted, and entry 0
    // takes the first point's value.
    const double at_zero[] = {0, 0.5, 0, 0, 0.75}; // every point at entry 0
    ASSERT_TRUE(curve_fill(*g, at_zero, 5));
    EXPECT_EQ(g->table[0], 0.5);
}

TEST(GenX, WarpTable)
{
    auto g = fresh();
    // Two ones bend nothing, so entry k is simply k / 4095.
    const double straight[] = {1, 1};
    ASSERT_TRUE(warp_fill(*g, straight, 2));
    for (int k : {0, 1, 2048, 4095}) EXPECT_DOUBLE_EQ(g->table[k], k * 0.0002442002442002442);

    const double bent[] = {2, 3};
    ASSERT_TRUE(warp_fill(*g, bent, 2));
    const double x = 3000 * 0.0002442002442002442;
    // The first number bends the curve from one end, the second bends it about the middle. Here t
    // is about 0.66, so 2t - 1 is positive and pow can take its cube root; a negative base with
    // this exponent would give NaN. The entry comes to about 0.843.
    const double t = (std::pow(2.0, x) - 1) / (2 - 1);
    EXPECT_NEAR(g->table[3000], (std::pow(2 * t - 1, 1.0 / 3) + 1) / 2, 1e-12);

    testing::internal::CaptureStderr();
    const double three[] = {1, 1, 1};
    EXPECT_FALSE(warp_fill(*g, three, 3));
    // The second number is used as 1 / value in an exponent, so 0 has to be refused.
    const double no_symmetry[] = {2, 0};
    EXPECT_FALSE(warp_fill(*g, no_symmetry, 2));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[ruru](via WarpTable): expects array of exactly 2 elements.\n"), std::string::npos);
    EXPECT_NEAR(g->table[3000], (std::pow(2 * t - 1, 1.0 / 3) + 1) / 2, 1e-12) << "unchanged";
}

// A 100 Hz phasor read through a one-harmonic table is a 100 Hz sine.
TEST(GenX, PhasorIntoGen10Measures100Hz)
{
    constexpr t_RRUINT rate = 16000;
    auto g = fresh();
    const double sine[] = {1.0};
    gen10_fill(*g, sine, 1);
    OscState phasor(rate);
    phasor.set_freq(100);
    // Two seconds hold 200 periods of 160 samples each, enough for a frequency estimate within 0.1
    // Hz.
    std::vector<double> signal(rate * 2);
    for (double& s : signal) s = static_cast<SAMPLE>(g->read(phasor.tick(OscState::phasor, false, 0)));
    EXPECT_NEAR(measured_frequency(signal, rate), 100.0, 0.1);
}

} // namespace
