// Oscillators: first samples and phase wrap of each wave, the controls'
// bounding rules, the three sync modes and the width rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ugen_osc.h"

namespace {

// Checks oscillator state and wave shapes against exact numbers at 16000 samples per second.
// Without an input, tick gives the wave at the current phase and then adds the increment, a
// fraction of a cycle per sample, so a new oscillator's first sample belongs to phase 0. Sync
// decides whether a connected input acts as the frequency, as the phase or as an offset to the
// frequency. Phase, increment and sync carry over from call to call, so the order of calls inside
// a test matters.
constexpr t_RRUINT rate = 16000;
constexpr double two_pi = 6.283185307179586;

// Ticks with the source flag false, so the input of 0 plays no part and the phase moves by the
// increment alone. The phase stays advanced in the caller's object afterwards.
std::vector<SAMPLE> run(OscState& o, OscState::Wave wave, int n)
{
    std::vector<SAMPLE> out;
    for (int i = 0; i < n; i++) out.push_back(o.tick(wave, false, 0));
    return out;
}

TEST(Osc, NewSinOscStartsAtZeroThenRises)
{
    OscState o(rate);
    EXPECT_EQ(o.freq, 220.0);
    EXPECT_DOUBLE_EQ(o.increment, 220.0 / rate);
    const auto out = run(o, OscState::sine, 3);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], static_cast<SAMPLE>(std::sin(two_pi * 220.0 / rate)));
    // The phase is the increment added to itself, which is exactly twice 220/16000 in floating
    // point, so this product follows the stored phase. Narrowing to SAMPLE comes last, as in the
    // expected value above.
    EXPECT_EQ(out[2], static_cast<SAMPLE>(std::sin(two_pi * 2 * (220.0 / rate))));
}

// A phase of exactly 1 is not wrapped; only a phase above 1 is.
TEST(Osc, PhasorReachesOneBeforeWrapping)
{
    OscState o(rate);
    o.set_freq(rate / 4.0);
    EXPECT_EQ(run(o, OscState::phasor, 7), (std::vector<SAMPLE>{0, 0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f}));
}

TEST(Osc, WaveShapesAtKnownPhases)
{
    struct Case {
        const char* name;
        OscState::Wave wave;
        double width;
        double phase;
        double out;
    };
    // For tri the expected values fit a phase moved on by a quarter cycle, called d here, with
    // width as the share of the cycle spent rising. At width 1 and phase 0.74, d is 0.99 and the
    // output 2 * 0.99 - 1 = 0.98; at 0.76, d wraps to 0.01 and gives -0.98. A d of exactly 1 is
    // its own case and gives 0.
    const Case cases[] = {
        {"saw at 0", OscState::tri, 1.0, 0.0, -0.5},
        {"saw just before its drop", OscState::tri, 1.0, 0.74, 0.98},
        {"saw after its drop", OscState::tri, 1.0, 0.76, -0.98},
        {"triangle starts at 0", OscState::tri, 0.5, 0.0, 0.0},
        {"triangle peak", OscState::tri, 0.5, 0.25, 1.0},
        {"triangle trough", OscState::tri, 0.5, 0.75, -1.0},
        {"width 0 starts near 1", OscState::tri, 0.0, 0.76, 0.98},
        {"width 0 falls", OscState::tri, 0.0, 0.25, 0.0},
        {"width 1 at d = 1", OscState::tri, 1.0, 0.75, 0.0},
        {"saw at phase 1", OscState::tri, 1.0, 1.0, -0.5},
        {"pulse first half", OscState::pulse, 0.5, 0.49, 1.0},
        {"pulse second half", OscState::pulse, 0.5, 0.5, -1.0},
        {"narrow pulse", OscState::pulse, 0.1, 0.2, -1.0},
        {"phasor", OscState::phasor, 0.5, 0.3, 0.3},
        {"sine quarter", OscState::sine, 0.5, 0.25, 1.0},
        {"phase input beyond the cycle", OscState::pulse, 0.5, 1.25, 1.0},
        {"negative phase input", OscState::tri, 0.5, -0.75, 1.0},
    };
    for (const Case& k : cases) EXPECT_NEAR(osc_wave(k.wave, k.phase, k.width), k.out, 1e-12) << k.name;
}

TEST(Osc, NewSawRisesByTwoIncrementsPerSample)
{
    // Writing the field directly bypasses the setters, so this tests the wave at width 1 and not
    // the width rules. The full rise from -1 to 1 takes one cycle, hence two increments per
    // sample; the tolerance covers the rounding of float samples.
    OscState o(rate);
    o.width = 1.0;
    const auto out = run(o, OscState::tri, 3);
    EXPECT_EQ(out[0], -0.5f);
    EXPECT_NEAR(out[1] - out[0], 2 * o.increment, 1e-6);
    EXPECT_NEAR(out[2] - out[1], 2 * o.increment, 1e-6);
}

TEST(Osc, PulseIsHighForTheFirstHalfOfEachCycle)
{
    OscState o(rate);
    o.set_freq(rate / 8.0);
    // The increment is 1/8, so the first four phases, 0 to 0.375, lie below the width of 0.5. The
    // ninth sample is still -1 because the phase has reached exactly 1 and is not wrapped to 0
    // until it goes past.
    EXPECT_EQ(run(o, OscState::pulse, 9), (std::vector<SAMPLE>{1, 1, 1, 1, -1, -1, -1, -1, -1}));
}

TEST(Osc, FrequencyControlsBoundTheIncrementFromAbove)
{
    struct Case {
        const char* name;
        double hz;
        double increment;
    };
    // Whole cycles are taken off an increment of 1 or more: 24000 / 16000 = 1.5 becomes 0.5. A
    // negative one is kept, so -1600 gives -0.1. The setter returns the frequency as given, not
    // the one that the reduced increment would play.
    const Case cases[] = {
        {"220", 220, 220.0 / rate},
        {"the sample rate stands still", rate, 0.0},
        {"one and a half times the rate", 1.5 * rate, 0.5},
        {"negative stays negative", -1600, -0.1},
    };
    for (const Case& k : cases) {
        OscState o(rate);
        EXPECT_EQ(o.set_freq(k.hz), k.hz) << k.name;
        EXPECT_DOUBLE_EQ(o.increment, k.increment) << k.name;
    }
}

TEST(Osc, Period)
{
    OscState o(rate);
    // The period counts samples, so 16000 / 160 gives 100 Hz. Zero stands for a stopped oscillator
    // in both directions, which keeps either conversion from dividing by zero.
    EXPECT_EQ(o.set_period(160), 160.0);
    EXPECT_EQ(o.freq, 100.0);
    EXPECT_DOUBLE_EQ(o.period(), 160.0);
    EXPECT_EQ(o.set_period(0), 0.0);
    EXPECT_EQ(o.freq, 0.0);
    EXPECT_EQ(o.period(), 0.0);
    EXPECT_EQ(o.increment, 0.0);
}

TEST(Osc, PhaseControlWraps)
{
    struct Case {
        double given, stored;
    };
    // The control stores a phase in [0, 1), so 1.0 becomes 0 here although a tick may leave the
    // phase at exactly 1. Negative values count back from the end of the cycle: -0.25 becomes
    // 0.75.
    for (const Case& k : {Case{1.25, 0.25}, Case{-0.25, 0.75}, Case{1.0, 0.0}, Case{0.999, 0.999}, Case{0, 0},
                          Case{7.5, 0.5}}) {
        OscState o(rate);
        EXPECT_EQ(o.set_phase(k.given), k.stored) << k.given;
        EXPECT_EQ(o.phase, k.stored);
    }
}

TEST(Osc, SyncModesOutsideTheRangeBecomeZero)
{
    for (t_RRINT mode : {3, -1, 1000}) {
        OscState o(rate);
        // Starting from mode 2 shows that a bad mode really resets sync to 0 and does not just
        // leave the old value.
        o.set_sync(2);
        EXPECT_EQ(o.set_sync(mode), 0) << mode;
        EXPECT_EQ(o.sync, 0);
    }
}

TEST(Osc, ReturningToFrequencySyncAdvancesOnce)
{
    OscState o(rate);
    o.set_freq(rate / 4.0);
    EXPECT_EQ(o.set_sync(1), 1);
    EXPECT_EQ(o.phase, 0.0);
    EXPECT_EQ(o.set_sync(0), 0);
    EXPECT_EQ(o.phase, 0.25);
    EXPECT_EQ(o.set_sync(0), 0);
    EXPECT_EQ(o.phase, 0.25) << "already 0: no advance";
    o.set_sync(2);
    o.set_phase(0.9);
    // Leaving mode 2 also advances by one increment: 0.9 + 0.25 = 1.15, which wraps to 0.15.
    o.set_sync(0);
    EXPECT_DOUBLE_EQ(o.phase, 0.15);
}

TEST(Osc, InputAsFrequency)
{
    OscState o(rate);
    // The input sets the increment before the phase advances in the same tick. This call still
    // returns phase 0, yet it already moves on by 4000 / 16000, so the next one reads 0.25.
    EXPECT_EQ(o.tick(OscState::phasor, true, 4000), 0.0f);
    EXPECT_EQ(o.freq, 4000.0);
    EXPECT_EQ(o.tick(OscState::phasor, true, 4000), 0.25f);
    // A negative input frequency is brought into [0, 1).
    o.tick(OscState::phasor, true, -0.01 * rate);
    EXPECT_DOUBLE_EQ(o.increment, 0.99);
    o.tick(OscState::phasor, true, 2.5 * rate);
    EXPECT_DOUBLE_EQ(o.increment, 0.5);
    EXPECT_EQ(o.freq, 2.5 * rate) << "freq reads the last input";
}

TEST(Osc, InputIgnoredWithoutASource)
{
    OscState o(rate);
    o.tick(OscState::phasor, false, 4000);
    EXPECT_EQ(o.freq, 220.0);
    EXPECT_DOUBLE_EQ(o.phase, 220.0 / rate);
}

TEST(Osc, InputAsPhase)
{
    OscState o(rate);
    o.set_sync(1);
    EXPECT_EQ(o.tick(OscState::phasor, true, 0.4), 0.4f);
    EXPECT_EQ(o.phase, 0.4) << "the phase does not advance";
    EXPECT_EQ(o.tick(OscState::phasor, true, 1.25), 0.25f) << "a phasor wraps its input";
    EXPECT_EQ(o.tick(OscState::phasor, true, -0.25), 0.75f);
    // Sine needs no wrapped phase because it is periodic, so the stored phase may lie outside [0,
    // 1] in this mode.
    EXPECT_EQ(o.tick(OscState::sine, true, 1.25), static_cast<SAMPLE>(std::sin(two_pi * 1.25)));
    EXPECT_EQ(o.phase, 1.25) << "other waves keep the input as it came";
}

TEST(Osc, InputModulatesTheFrequency)
{
    OscState o(rate);
    o.set_freq(1000);
    o.set_sync(2);
    o.tick(OscState::sine, true, 3000);
    EXPECT_DOUBLE_EQ(o.increment, 0.25);
    EXPECT_EQ(o.freq, 1000.0) << "freq keeps the control's value";
    EXPECT_DOUBLE_EQ(o.phase, 0.25);
    // The control and the input add up to 1000 - 2000 = -1000 Hz. As with a frequency input, the
    // increment of -0.0625 is raised by a whole cycle to 0.9375, where set_freq would have kept it
    // negative.
    o.tick(OscState::sine, true, -2000);
    EXPECT_DOUBLE_EQ(o.increment, 1 - 1000.0 / rate);
}

TEST(Osc, WidthRules)
{
    OscState o(rate);
    struct Case {
        double given, clamped, saw;
    };
    // The plain width is clamped to [0, 1], while the saw width takes only the two ends: values
    // from 0.5 up give 1 and lower ones give 0.
    for (const Case& k : {Case{2, 1, 1}, Case{-1, 0, 0}, Case{0.3, 0.3, 0}, Case{0.5, 0.5, 1}, Case{0.7, 0.7, 1}}) {
        EXPECT_EQ(o.set_width(k.given), k.clamped) << k.given;
        EXPECT_EQ(o.set_saw_width(k.given), k.saw) << k.given;
    }
}

// Left to us: a negative increment runs every wave backwards inside the cycle.
TEST(Osc, NegativeIncrementStaysInsideTheCycle)
{
    for (auto wave : {OscState::phasor, OscState::sine, OscState::tri, OscState::pulse}) {
        OscState o(rate);
        // One step goes back by more than a cycle, so adding 1 just once would leave the phase
        // negative. From 0 it reaches -3.5 and has to come back to 0.5.
        o.set_freq(-3.5 * rate); // increment -3.5: bounded only from above
        for (int i = 0; i < 20; i++) {
            const SAMPLE s = o.tick(wave, false, 0);
            ASSERT_GE(o.phase, 0.0);
            ASSERT_LE(o.phase, 1.0);
            ASSERT_GE(s, -1.0f);
            ASSERT_LE(s, 1.0f);
        }
    }
    OscState o(rate);
    o.set_freq(-(rate / 4.0));
    EXPECT_EQ(run(o, OscState::phasor, 4), (std::vector<SAMPLE>{0, 0.75f, 0.5f, 0.25f}));
}

} // namespace
