// Dyno: the presets' settings, the envelope and gain under a steady input,
// the controls, gate and duck, the machine-rate millisecond and what a zero
// threshold gives.
#include <gtest/gtest.h>

#include <cmath>

#include "lib_fixture.h"
#include "ugen_xxx_dyno.h"

namespace {

// Restores the module's samples-per-millisecond after a test changes it.
struct MsScope {
    // The initialiser list saves the old value before the body overwrites it. Dyno_Data::ms is
    // static and so shared by every Dyno; the destructor puts it back even when a failed ASSERT
    // leaves the test early.
    explicit MsScope(double ms) : saved(Dyno_Data::ms) { Dyno_Data::ms = ms; }
    ~MsScope() { Dyno_Data::ms = saved; }
    double saved;
};

// This is the level e at which a rise of a * (1 - e) towards an input of 1 balances a fall of r *
// e. With a = 0.03 and r = 0.01 it is 0.75, so a limiter fed a steady 1 settles a little below 1.
double steady_envelope(double a, double r) { return a / (a + r); }

} // namespace

// Tests that check controls go through the functions the language exposes, by name. Tests that
// need the envelope, the coefficients or raw field values build a Dyno_Data directly.
class DynoTest : public LibTest {
protected:
    Ruru_Object* dyno()
    {
        Ruru_Object* d = make("Dyno");
        return d;
    }
    void preset(Ruru_Object* d, const char* name) { call_typed(d, name, {}, kind_VOID); }
    // Reading and writing share one function name: an empty argument list reads, one typed
    // argument writes and hands back the resulting value.
    double get(Ruru_Object* d, const char* name) { return call_typed(d, name, {}); }
    double set(Ruru_Object* d, const char* name, double v, const char* type = "float")
    {
        // The result is read as call_typed's default kind, so tests that check externalSideInput,
        // an int, call call_typed with kind_WORD themselves.
        return call_typed(d, name, {{type, v}});
    }
    // Only the last output is returned, so callers give enough samples for the envelope to settle.
    // The Dyno keeps its state, and a second run continues from the first.
    SAMPLE run(Ruru_Object* d, SAMPLE in, int samples)
    {
        SAMPLE out = 0;
        for (int i = 0; i < samples; i++) out = tick(d, in);
        return out;
    }
};

TEST_F(DynoTest, MillisecondFollowsTheMachineRateUnrounded)
{
    EXPECT_EQ(Dyno_Data::ms, rr_xxx::g_srate / 1000.0);
    // The rate has to be in place before d is constructed, because construction turns the default
    // times into coefficients counted in samples.
    MsScope rate(44100 / 1000.0);
    Dyno_Data d;
    // 5 ms at 44100 Hz are 220.5 samples, not 220 or 221.
    EXPECT_NEAR(Dyno_Data::time_of(d.at), 220.5, 1e-6);
    EXPECT_NEAR(Dyno_Data::time_of(d.rt), 300 * 44.1, 1e-6);
}

TEST_F(DynoTest, PresetsSetTheirFieldsAndKeepTheEnvelope)
{
    // At 16 samples per millisecond the expected times are whole numbers of samples: the gate's 11
    // ms attack reads back as 176, its 100 ms release as 1600.
    MsScope rate(16);
    struct Case {
        const char* preset;
        double above, below, thresh, attack_ms, release_ms;
        t_RRINT external;
    };
    const Case cases[] = {
        {"limit", 0.1, 1.0, 0.5, 5, 300, 0},      {"compress", 0.5, 1.0, 0.5, 5, 500, 0},
        {"gate", 1.0, 100000000.0, 0.1, 11, 100, 0}, {"expand", 2.0, 1.0, 0.5, 20, 400, 0},
        {"duck", 0.5, 1.0, 0.1, 10, 1000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        // The flag starts at the opposite of what the preset should leave, so a preset that forgot
        // to write it would fail.
        Ruru_Object* d = dyno();
        set(d, "externalSideInput", c.external ? 0 : 1, "int");
        preset(d, c.preset);
        EXPECT_EQ(get(d, "slopeAbove"), c.above);
        EXPECT_EQ(get(d, "slopeBelow"), c.below);
        EXPECT_EQ(get(d, "thresh"), c.thresh);
        EXPECT_NEAR(get(d, "attackTime"), c.attack_ms * 16, 1e-6);
        EXPECT_NEAR(get(d, "releaseTime"), c.release_ms * 16, 1e-6);
        EXPECT_EQ(call_typed(d, "externalSideInput", {}, kind_WORD), c.external);
    }
    // The envelope a preset finds stays.
    Dyno_Data d;
    // A loud input first moves the envelope away from its starting value; otherwise a preset that
    // reset it would go unnoticed.
    for (int i = 0; i < 1000; i++) d.tick(0.8f);
    const double envelope = d.envelope;
    d.compress();
    EXPECT_EQ(d.envelope, envelope);
}

TEST_F(DynoTest, FreshDynoLimitsASteadyInput)
{
    MsScope rate(16);
    Ruru_Object* d = dyno();
    // The fresh settings are 5 ms and 300 ms, which are 80 and 4800 samples at this rate.
    const double a = Dyno_Data::coefficient(5 * 16.0);
    const double r = Dyno_Data::coefficient(300 * 16.0);
    const double env = steady_envelope(a, r);
    // The formula below holds only above the threshold of 0.5; under it the gain would be 1.
    ASSERT_GT(env, 0.5);
    // 200000 samples are more than 40 release times, long enough for the envelope to stop moving.
    const SAMPLE out = run(d, 1.0f, 200000);
    // The gain is (envelope / thresh) to the power slopeAbove - 1, here 0.1 - 1 = -0.9. The input
    // is 1, so the output is the gain itself: an envelope of 0.98 would give about 0.546.
    EXPECT_NEAR(out, std::pow(env / 0.5, -0.9), 1e-5);
}

TEST_F(DynoTest, LevelsAtOrBelowTheThresholdPassUnchanged)
{
    // With slopeBelow 1 the exponent is 0 and the gain exactly 1, so the comparison needs no
    // tolerance. The values include the threshold itself and a negative sample, whose magnitude
    // counts.
    for (SAMPLE in : {0.0f, 0.1f, 0.3f, -0.45f, 0.5f}) {
        SCOPED_TRACE(in);
        Ruru_Object* d = dyno();
        for (int i = 0; i < 20000; i++) ASSERT_EQ(tick(d, in), in) << "sample " << i;
    }
}

TEST_F(DynoTest, ControlsSetAndGet)
{
    Ruru_Object* d = dyno();
    // A ratio of 4 is stored as the slopes 1/4 above and 1 below the threshold, and reads back
    // from them.
    EXPECT_EQ(set(d, "ratio", 4.0), 4.0);
    EXPECT_EQ(get(d, "slopeAbove"), 0.25);
    EXPECT_EQ(get(d, "slopeBelow"), 1.0);
    EXPECT_EQ(get(d, "ratio"), 4.0);

    // Times are kept as coefficients, and reading one converts it back to samples, hence the small
    // tolerance.
    EXPECT_NEAR(set(d, "attackTime", 100, "dur"), 100, 1e-9);
    EXPECT_NEAR(get(d, "attackTime"), 100, 1e-9);
    EXPECT_NEAR(set(d, "releaseTime", 2000, "dur"), 2000, 1e-6);
    EXPECT_NEAR(get(d, "releaseTime"), 2000, 1e-6);

    struct Pair {
        const char* name;
        double value;
    };
    for (const Pair& p : {Pair{"thresh", 0.25}, Pair{"slopeBelow", 3.0}, Pair{"slopeAbove", 0.7}, Pair{"sideInput", 0.6}}) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(set(d, p.name, p.value), p.value);
        EXPECT_EQ(get(d, p.name), p.value);
    }
    EXPECT_EQ(call_typed(d, "externalSideInput", {{"int", 1}}, kind_WORD), 1);
    EXPECT_EQ(call_typed(d, "externalSideInput", {}, kind_WORD), 1);
}

TEST_F(DynoTest, GateSilencesQuietSignalsAndPassesLoudOnes)
{
    Ruru_Object* quiet = dyno();
    preset(quiet, "gate");
    // The level ratio is at most 0.05 / 0.1, and raising it to a power near 100000000 underflows
    // to 0 from the first sample on. Negative inputs may give -0.0f, which compares equal.
    for (int i = 0; i < 5000; i++) ASSERT_EQ(tick(quiet, i % 2 ? 0.05f : -0.05f), 0.0f) << i;

    Ruru_Object* loud = dyno();
    preset(loud, "gate");
    // Only the last sample is checked: the gate stays shut until the envelope has climbed past
    // 0.1. After that slopeAbove 1 gives a gain of exactly 1.
    EXPECT_EQ(run(loud, 0.5f, 20000), 0.5f);
}

TEST_F(DynoTest, DuckFollowsOnlyTheSideSignal)
{
    MsScope rate(16);
    Ruru_Object* d = dyno();
    preset(d, "duck");
    // No side signal: a loud input passes.
    EXPECT_EQ(run(d, 0.9f, 5000), 0.9f);
    EXPECT_EQ(get(d, "sideInput"), 0.0);

    set(d, "sideInput", 1.0);
    const SAMPLE ducked = run(d, 0.9f, 200000);
    // The preset's 10 ms and 1000 ms are 160 and 16000 samples. The side signal of 1 drives the
    // envelope, while the gain, with exponent 0.5 - 1, is applied to the 0.9 input.
    const double env = steady_envelope(Dyno_Data::coefficient(160), Dyno_Data::coefficient(16000));
    EXPECT_NEAR(ducked, 0.9 * std::pow(env / 0.1, -0.5), 1e-5);
    EXPECT_EQ(get(d, "sideInput"), 1.0) << "the input does not overwrite the side signal";
}

// A zero threshold puts every level above it: slopes below 1 give full
// compression (silence), and gains that come out infinite or not a number
// give silence too instead of inf or NaN.
TEST_F(DynoTest, ZeroThresholdGivesSilenceNeverInfOrNaN)
{
    struct Case {
        const char* what;
        double above, below;
        SAMPLE in;
        SAMPLE expected;
    };
    // With a threshold of 0 the level ratio is infinite. To the power 0.1 - 1 it gives 0, to the
    // power 2 - 1 infinity, which becomes silence, and to the power 0 exactly 1, so slope 1 passes
    // the input.
    const Case cases[] = {
        {"limit slope above 0", 0.1, 1.0, 0.7f, 0.0f},
        {"expand slope above 0 (gain inf)", 2.0, 1.0, 0.7f, 0.0f},
        {"silence below 0 with slope under 1 (0/0)", 0.1, 0.5, 0.0f, 0.0f},
        {"slope 1 above 0 passes", 1.0, 1.0, 0.7f, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dyno_Data d;
        d.thresh = 0;
        d.slopeAbove = c.above;
        d.slopeBelow = c.below;
        // The envelope carries over between ticks, so repeating shows that it never turns a later
        // sample bad.
        for (int i = 0; i < 100; i++) {
            const SAMPLE out = d.tick(c.in);
            ASSERT_TRUE(std::isfinite(out));
            ASSERT_EQ(out, c.expected) << i;
        }
    }
    // Below the threshold with slope under 1 and an envelope of 0 (an
    // external side signal of 0): 0 to a negative power.
    Dyno_Data d;
    d.externalSideInput = 1;
    d.slopeBelow = 0.5;
    // The ratio 0 / 0.5 to the power 0.5 - 1 is infinite, and a non-zero input must still come out
    // as silence.
    EXPECT_EQ(d.tick(0.7f), 0.0f);
}
