// Mesh2D, JetTabl, Modulate and SubNoise.
#include <cmath>

#include "stk_fixture.h"

namespace {

// Adds nothing to StkTest; it gives these tests a suite name of their own.
class StkMisc : public StkTest {};

TEST_F(StkMisc, MeshSizesAreLimitedWithTheirLines)
{
    Ruru_Object* m = make("Mesh2D");
    EXPECT_EQ(value(m, "nx"), 2);
    EXPECT_EQ(value(m, "ny"), 2);
    // The setter returns 0 rather than the stored size, so the clamp to 12 shows only through the
    // getter.
    auto [o1, e1] = captured([&] { EXPECT_EQ(value(m, "nx", {20}), 0) << "sets no result"; });
    EXPECT_EQ(e1, "[ruru](via STK): Mesh2D::setNX(20): Maximum length is 12!\n");
    EXPECT_EQ(value(m, "nx"), 12);
    auto [o2, e2] = captured([&] { call(m, "ny", {1}); });
    EXPECT_EQ(e2, "[ruru](via STK): Mesh2D::setNY(1): Minimum length is 2!\n");
    EXPECT_EQ(value(m, "ny"), 2);
    // 65541 keeps only its low 16 bits, which give 5. That lies within 2..12, so no clamp applies;
    // without the narrowing it would read 12.
    auto [o3, e3] = captured([&] { call(m, "nx", {65536 + 5}); });
    EXPECT_EQ(value(m, "nx"), 5) << "taken as a 16-bit integer";
}

TEST_F(StkMisc, MeshDecayAndControls)
{
    Ruru_Object* m = make("Mesh2D");
    // The result is the argument as given, even though the line reports it as too large.
    auto [o1, e1] = captured([&] { EXPECT_EQ(value(m, "decay", {1.5}), 1.5); });
    EXPECT_EQ(e1, "[ruru](via STK): Mesh2D::setDecay decayFactor value is greater than 1.0!\n");
    auto [o2, e2] = captured([&] { call(m, "controlChange", {3, 10.0}); });
    EXPECT_EQ(e2, "[ruru](via STK): Mesh2D: Undefined Control Number (3)!!\n");
    // Control 2 reaches nx: a value over 128 is reported and leaves the side at its greatest
    // length, 12.
    auto [o3, e3] = captured([&] { call(m, "controlChange", {2, 200.0}); });
    EXPECT_EQ(e3, "[ruru](via STK): Mesh2D: Control value greater than 128.0!\n");
    EXPECT_EQ(value(m, "nx"), 12);
    // Each coordinate is checked by itself, x first, so one call writes two lines.
    auto [o4, e4] = captured([&] { call(m, "inputPosition", {-1.0, 2.0}); });
    EXPECT_EQ(e4, "[ruru](via STK): Mesh2D::setInputPosition xFactor value is less than 0.0!\n"
                  "[ruru](via STK): Mesh2D::setInputPosition yFactor value is greater than 1.0!\n");
}

TEST_F(StkMisc, MeshRingsAfterNoteOnAndDecays)
{
    Ruru_Object* m = make("Mesh2D");
    call(m, "nx", {8});
    call(m, "ny", {6});
    // Before any note the mesh must give exact zeros; later sound can then come only from noteOn.
    for (float v : run(m, 50, 0.0f)) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(value(m, "energy"), 0.0);
    call(m, "controlChange", {11, 64.0}); // decay 0.95
    call(m, "noteOn", {440, 1.0});
    // Taken before the first tick, as the reference for the decay: 20200 ticks later less than a
    // thousandth of it may remain.
    const double start = value(m, "energy");
    EXPECT_GT(start, 0.0);
    double heard = 0;
    for (float v : run(m, 200, 0.0f)) heard += std::fabs(v);
    EXPECT_GT(heard, 0.0);
    run(m, 20000, 0.0f);
    EXPECT_LT(value(m, "energy"), start * 1e-3);
}

TEST_F(StkMisc, JetTableShapesAndLimits)
{
    Ruru_Object* j = make("JetTabl");
    // The values fit x * (x * x - 1) limited to -1..1: 0.5 gives 0.125 - 0.5 = -0.375, and 2 gives
    // 6, cut to 1. These are exact in binary, so plain equality holds.
    EXPECT_EQ(tick(j, 0.5f), -0.375f);
    EXPECT_EQ(tick(j, 2.0f), 1.0f);
    EXPECT_EQ(tick(j, -2.0f), -1.0f);
    EXPECT_EQ(tick(j, 0.0f), 0.0f);
}

TEST_F(StkMisc, ModulateDefaultsAndRange)
{
    Ruru_Object* m = make("Modulate");
    EXPECT_NEAR(value(m, "vibratoRate"), 6.0, 1e-7);
    EXPECT_NEAR(value(m, "vibratoGain"), 0.04, 1e-7);
    EXPECT_NEAR(value(m, "randomGain"), 0.05, 1e-7);
    double peak = 0;
    for (float v : run(m, 32000)) peak = std::fmax(peak, std::fabs(v));
    // The bound is the sum of the two default gains, 0.04 + 0.05; the lower one lies just under
    // the vibrato's 0.04.
    EXPECT_LE(peak, 0.09);
    EXPECT_GT(peak, 0.035) << "the vibrato moves";
    call(m, "vibratoGain", {0});
    call(m, "randomGain", {0});
    // Runs on after the gains drop to zero, so that what remains of the earlier modulation can
    // fade before the check.
    run(m, 16000);
    EXPECT_NEAR(tick(m), 0.0, 1e-3);
}

TEST_F(StkMisc, SubNoiseHoldsEachValueForItsRate)
{
    Ruru_Object* n = make("SubNoise");
    EXPECT_EQ(value(n, "rate"), 16);
    // 321 samples hold the first value and 20 later points, 16 to 320, where it may change.
    const std::vector<float> out = run(n, 16 * 20 + 1);
    EXPECT_NE(out[0], 0.0f) << "a new value on the first tick";
    int changes = 0;
    for (size_t i = 1; i < out.size(); i++) {
        EXPECT_GE(out[i], -1.0f);
        EXPECT_LT(out[i], 1.0f);
        if (out[i] != out[i - 1]) {
            changes++;
            EXPECT_EQ(i % 16, 0u) << i;
        }
    }
    // Fewer than 20 is allowed, since two successive random values may be equal and show no
    // change.
    EXPECT_GE(changes, 15);
    // Zero and negative rates are refused and leave 16 in place.
    EXPECT_EQ(value(n, "rate", {0}), 16);
    EXPECT_EQ(value(n, "rate", {-5}), 16);
    EXPECT_EQ(value(n, "rate", {100}), 100);
}

} // namespace
