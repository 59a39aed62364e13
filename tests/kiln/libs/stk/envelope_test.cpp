// Envelope and ADSR: controls and their read-backs, the corrections with
// their exact lines, and the ramps the ticks produce at 16000 Hz.
#include <cmath>
#include <limits>

#include "stk_fixture.h"

namespace {

// NaN never compares equal, even to itself, so the checking loop has to recognise this marker with
// std::isnan and not with ==.
constexpr double k_any = std::numeric_limits<double>::quiet_NaN();
constexpr double k_float_max = 3.4028234663852886e38;
// Rounds to a 4-byte float and widens back, so an expectation such as f32(0.001) carries the same
// rounding as a value that was stored in a float.
double f32(double v) { return static_cast<float>(v); }

// One call on the object under test. Empty args read a control or make a bare call such as keyOn;
// with an argument the same member sets. The steps of a case share one object, so their order
// matters: a later read sees what the earlier steps left.
struct Step {
    const char* member;
    std::vector<double> args;
    double expect;         // k_any: not checked
    // A step that names no line still checks something: the call must then print nothing at all.
    const char* line = ""; // the exact standard output of the call
};

struct Control_Case {
    const char* label;
    const char* cls;
    std::vector<Step> steps;
};

// Lets the test library print a failing case by its label, since it has no readable form of its
// own for the struct.
std::ostream& operator<<(std::ostream& os, const Control_Case& c) { return os << c.label; }

const char* const k_env_times = "[ruru](via Envelope): negative times not allowed ... correcting!\n";
const char* const k_env_rates = "[ruru](via Envelope): negative rates not allowed ... correcting!\n";
const char* const k_adsr_times = "[ruru](via ADSR): negative times not allowed ... correcting!\n";
const char* const k_adsr_rates = "[ruru](via ADSR): negative rates not allowed ... correcting!\n";
const char* const k_adsr_sustain = "[ruru](via ADSR): sustain level out of range ... correcting!\n";

const Control_Case k_cases[] = {
    {"new_envelope_defaults",
     "Envelope",
     {{"value", {}, 0}, {"target", {}, 0}, {"rate", {}, f32(0.001)}, {"time", {}, 0.0625}, {"duration", {}, 1000}}},
    {"negative_time_is_corrected", "Envelope", {{"time", {-1.0}, 1.0, k_env_times}, {"time", {}, 1.0}}},
    {"negative_rate_is_corrected", "Envelope", {{"rate", {-0.5}, 0.5, k_env_rates}, {"rate", {}, 0.5}}},
    {"duration_stores_seconds", "Envelope", {{"duration", {1000}, 1000}, {"time", {}, 0.0625}}},
    {"negative_duration_is_corrected", "Envelope", {{"duration", {-800}, 800, k_env_times}, {"time", {}, 0.05}}},
    {"keyOn_0_is_keyOff", "Envelope", {{"keyOn", {0}, 0}, {"keyOff", {0}, 0}, {"keyOn", {}, 1}, {"keyOff", {}, 1}}},
    {"keyOn_nonzero_returns_1", "Envelope", {{"keyOn", {7}, 1}, {"target", {}, 1}, {"keyOff", {-2}, 1}, {"target", {}, 0}}},
    {"target_is_kept_for_keyOn", "Envelope", {{"target", {0.5}, 0.5}, {"keyOff", {}, 1}, {"keyOn", {}, 1}, {"target", {}, 0.5}}},
    {"value_jumps_and_holds", "Envelope", {{"value", {0.25}, 0.25}, {"target", {}, 0.25}}},
    {"rate_derives_the_time_from_the_distance",
     "Envelope",
     {{"target", {1.0}, 1.0}, {"rate", {0.0001}, f32(0.0001)}, {"time", {}, f32(1.0f / (f32(0.0001) * 16000.0f))}}},
    {"zero_rate_with_no_distance_keeps_the_time", "Envelope", {{"time", {0.2}, f32(0.2)}, {"rate", {0}, 0}, {"time", {}, f32(0.2)}}},

    {"new_ADSR_defaults",
     "ADSR",
     {{"attackRate", {}, f32(0.001)},
      {"decayRate", {}, f32(0.001)},
      {"sustainLevel", {}, 0.5},
      {"releaseRate", {}, f32(0.01)},
      {"state", {}, 0},
      {"attackTime", {}, f32(16000.0f / (16000.0f * 0.001f))}}},
    {"sustain_below_zero_is_corrected", "ADSR", {{"sustainLevel", {-0.3}, 0.0, k_adsr_sustain}}},
    {"negative_attack_rate_is_corrected", "ADSR", {{"attackRate", {-0.01}, f32(0.01), k_adsr_rates}}},
    {"negative_decay_rate_is_corrected", "ADSR", {{"decayRate", {-0.02}, f32(0.02), k_adsr_rates}}},
    {"negative_release_rate_is_corrected", "ADSR", {{"releaseRate", {-0.03}, f32(0.03), k_adsr_rates}}},
    {"negative_attack_time_uses_the_rates_line", "ADSR", {{"attackTime", {-160}, -160, k_adsr_rates}, {"attackTime", {}, 160}}},
    {"negative_decay_time_uses_the_times_line", "ADSR", {{"decayTime", {-320}, -320, k_adsr_times}, {"decayTime", {}, 320}}},
    {"negative_release_time_uses_the_times_line", "ADSR", {{"releaseTime", {-1600}, -1600, k_adsr_times}, {"releaseTime", {}, 1600}}},
    {"decay_time_zero_is_the_largest_rate", "ADSR", {{"decayTime", {0}, 0}, {"decayRate", {}, k_float_max}}},
    {"release_time_zero_releases_in_one_tick", "ADSR", {{"sustainLevel", {0}, 0}, {"releaseTime", {0}, 0}, {"releaseRate", {}, k_float_max}}},
    {"stage_times_read_back_in_samples",
     "ADSR",
     {{"attackTime", {160}, 160}, {"decayTime", {320}, 320}, {"releaseTime", {1600}, 1600},
      {"attackTime", {}, 160}, {"decayTime", {}, 320}, {"releaseTime", {}, 1600}}},
    {"sustain_change_rescales_timed_stages",
     "ADSR",
     {{"decayTime", {320}, 320}, {"releaseTime", {1600}, 1600}, {"sustainLevel", {0.25}, 0.25},
      {"decayRate", {}, f32(0.75f / (0.02f * 16000.0f))}, {"releaseRate", {}, f32(0.25f / (0.1f * 16000.0f))}}},
};

class EnvelopeControls : public StkTest, public testing::WithParamInterface<Control_Case> {};

TEST_P(EnvelopeControls, ReturnAndPrintWhatIsInForce)
{
    Ruru_Object* obj = make(GetParam().cls);
    for (const Step& s : GetParam().steps) {
        std::vector<Stk_Arg> args(s.args.begin(), s.args.end());
        double got = 0;
        // The result leaves through the reference capture, because captured itself hands back the
        // printed text. Only standard output is compared below.
        auto [out, err] = captured([&] { got = value(obj, s.member, args); });
        if (!std::isnan(s.expect)) {
            // The tolerance is relative, with 1e-9 added so that an expected 0 still has some
            // room. For 1000 it comes to about 0.001.
            EXPECT_NEAR(got, s.expect, std::fabs(s.expect) * 1e-6 + 1e-9) << s.member;
        }
        EXPECT_EQ(out, s.line) << s.member;
    }
}

// The label becomes part of the test's name, so each one must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stk, EnvelopeControls, testing::ValuesIn(k_cases),
                         [](const testing::TestParamInfo<Control_Case>& info) { return info.param.label; });


class EnvelopeRamps : public StkTest {
protected:
    // Feeds a constant 1.0, so the output is the envelope's level itself, and counts ticks from 1
    // until that level is hit exactly. Exact comparison works because a ramp is set to its target
    // when it gets there. The object is left just after the matching tick, so the caller goes on
    // from that point.
    long until(Ruru_Object* obj, float level, long limit = 100000)
    {
        for (long n = 1; n <= limit; n++)
            if (tick(obj, 1.0f) == level) return n;
        // Callers compare with positive counts, so a level that is never reached fails their
        // check.
        return -1;
    }
};

TEST_F(EnvelopeRamps, NewEnvelopeMultipliesByZero)
{
    Ruru_Object* e = make("Envelope");
    for (float v : run(e, 10, 0.7f)) EXPECT_EQ(v, 0.0f);
}

// The 4-byte step 1/8000 falls short of 1.0 by a little after 8000 additions:
// the ramp lands on its target on tick 8001.
TEST_F(EnvelopeRamps, TimeHalfSecondRampsUpThenDownInAboutEightThousandTicks)
{
    Ruru_Object* e = make("Envelope");
    call(e, "time", {0.5});
    call(e, "keyOn");
    const long up = until(e, 1.0f);
    EXPECT_EQ(up, 8001);
    // Halfway back down, keyOn again, then keyOff from there: still 8000-ish.
    call(e, "keyOff");
    for (int i = 0; i < 4000; i++) tick(e, 1.0f);
    // This is downward tick 4001, so the level is near 1 - 4001 / 8000 = 0.499875.
    const float mid = tick(e, 1.0f);
    EXPECT_NEAR(mid, 0.5, 0.001);
    call(e, "keyOn");
    // No tick runs between the two key calls, so the fall starts from about 0.5. It still takes
    // the whole half second because the step is worked out from the distance left, 0.5 / 8000; a
    // step of 1 / 8000 would be done in about 4000 ticks.
    call(e, "keyOff");
    const long down = until(e, 0.0f);
    EXPECT_GE(down, 7999);
    EXPECT_LE(down, 8001);
    EXPECT_EQ(tick(e, 1.0f), 0.0f) << "holds at the target";
}

TEST_F(EnvelopeRamps, TargetSetsTheLevelOfLaterKeyOns)
{
    Ruru_Object* e = make("Envelope");
    call(e, "time", {0.01});
    call(e, "target", {0.5});
    // Setting a target starts the ramp without a keyOn. At 0.01 seconds it needs about 160 ticks,
    // well inside the limit of 1000.
    EXPECT_GT(until(e, 0.5f, 1000), 0);
    call(e, "keyOff");
    EXPECT_GT(until(e, 0.0f, 1000), 0);
    call(e, "keyOn");
    EXPECT_GT(until(e, 0.5f, 1000), 0);
    EXPECT_EQ(tick(e, 2.0f), 1.0f) << "the input scaled by the held value";
}

// No keyOn is sent. The second tick lands on the default sustain level of 0.5 at once, where steps
// of the default decay rate 0.001 would need 500 ticks.
TEST_F(EnvelopeRamps, NewADSRGoesToSustainOnItsSecondTick)
{
    Ruru_Object* a = make("ADSR");
    EXPECT_EQ(tick(a, 1.0f), 0.0f);
    EXPECT_EQ(tick(a, 1.0f), 0.5f);
    EXPECT_EQ(value(a, "state"), 2);
    EXPECT_EQ(tick(a, 0.5f), 0.25f);
}

TEST_F(EnvelopeRamps, SetDurationsGivesItsStageLengths)
{
    Ruru_Object* a = make("ADSR");
    // The t_dur argument selects the form of set that takes its times in samples; the plain call
    // in the next test gives the same member seconds.
    value_as(a, "set", t_dur, {160, 320, 0.5, 1600}); // 10 ms, 20 ms, 0.5, 100 ms
    call(a, "keyOn");
    const long attack = until(a, 1.0f, 10000);
    EXPECT_NEAR(attack, 160, 1);
    const long decay = until(a, 0.5f, 10000);
    // Decay covers only the 0.5 between peak and sustain, in steps of 0.5 / 320. The margin of one
    // tick allows for rounding as the 4-byte steps add up.
    EXPECT_NEAR(decay, 320, 1);
    EXPECT_EQ(value(a, "state"), 2);
    for (int i = 0; i < 100; i++) EXPECT_EQ(tick(a, 1.0f), 0.5f);
    call(a, "keyOff");
    const long release = until(a, 0.0f, 10000);
    EXPECT_NEAR(release, 1600, 1);
    EXPECT_EQ(value(a, "state"), 4);
}

TEST_F(EnvelopeRamps, SetInSecondsCorrectsNegativesWithTheirLines)
{
    Ruru_Object* a = make("ADSR");
    auto [out, err] = captured([&] { call(a, "set", {-0.01, -0.02, 0.5, -0.1}); });
    // The three lines come in the order attack, decay, release, and the attack uses the rates
    // wording, as it does when attackTime is set alone.
    EXPECT_EQ(out, std::string(k_adsr_rates) + k_adsr_times + k_adsr_times);
    EXPECT_NEAR(value(a, "attackRate"), 1.0 / 160, 1e-7);
    EXPECT_NEAR(value(a, "decayRate"), 0.5 / 320, 1e-7);
    EXPECT_NEAR(value(a, "releaseRate"), 0.5 / 1600, 1e-8);
}

TEST_F(EnvelopeRamps, DecayTimeZeroGoesStraightFromPeakToSustain)
{
    Ruru_Object* a = make("ADSR");
    call(a, "decayTime", {0});
    call(a, "attackTime", {10});
    call(a, "keyOn");
    const std::vector<float> out = run(a, 12);
    // An attack of 10 samples climbs by 0.1 a tick, so index 8, the ninth tick, reads 0.9. The
    // tenth would be the peak, but its sample already shows the sustain level.
    EXPECT_NEAR(out[8], 0.9, 1e-5);
    EXPECT_EQ(out[9], 0.5f) << "no decay stage";
    EXPECT_EQ(value(a, "state"), 2);
}

TEST_F(EnvelopeRamps, ReleaseRateWithoutTimeReleasesAtThatRateFromAnyLevel)
{
    Ruru_Object* a = make("ADSR");
    call(a, "releaseTime", {1600});
    // Writing the rate after the time cancels the timed release. From 0.8 at 0.001 a tick the fall
    // takes 800 ticks, not the 1600 set just before.
    call(a, "releaseRate", {0.001});
    call(a, "value", {0.8});
    call(a, "keyOff");
    EXPECT_NEAR(until(a, 0.0f, 10000), 800, 1);
}

TEST_F(EnvelopeRamps, ReleaseTimeReleasesFromTheCurrentLevelInThatTime)
{
    Ruru_Object* a = make("ADSR");
    call(a, "releaseTime", {1600});
    call(a, "value", {0.2});
    call(a, "keyOff");
    // The step has to be 0.2 / 1600. One sized for the default sustain level, 0.5 / 1600, would
    // reach zero after 640 ticks.
    EXPECT_NEAR(until(a, 0.0f, 10000), 1600, 1);
}

// A zero release time with a zero sustain level would step by 0/0: the
// envelope must still end, at once.
TEST_F(EnvelopeRamps, ZeroReleaseTimeAtZeroSustainEndsInOneTick)
{
    Ruru_Object* a = make("ADSR");
    call(a, "set", {0.01, 0.01, 0.0, 0.0});
    call(a, "keyOn");
    // Attack and decay take 160 ticks each, so 400 ticks put the envelope well into its sustain at
    // zero before the keyOff.
    run(a, 400);
    call(a, "keyOff");
    EXPECT_EQ(tick(a, 1.0f), 0.0f);
    EXPECT_EQ(value(a, "state"), 4);
}

TEST_F(EnvelopeRamps, ADSRSetTargetAndValueMoveBetweenStages)
{
    Ruru_Object* a = make("ADSR");
    call(a, "value", {0.3});
    EXPECT_EQ(value(a, "state"), 2);
    EXPECT_NEAR(value(a, "sustainLevel"), 0.3, 1e-7);
    // The stage depends on which side of the present level the target lies: 0.6 is above 0.3 and
    // gives state 0, the attack, while 0.1 is below and gives state 1, the decay.
    call(a, "target", {0.6});
    EXPECT_EQ(value(a, "state"), 0);
    call(a, "target", {0.1});
    EXPECT_EQ(value(a, "state"), 1);
}

TEST_F(EnvelopeRamps, DestroyedADSRLeavesTheMemberNull)
{
    Ruru_Object* a = make("ADSR");
    destroy_now(a);
    // After destruction both the tick and the read must fall back to zero without reaching for the
    // freed envelope.
    EXPECT_EQ(tick(a, 1.0f), 0.0f);
    EXPECT_EQ(value(a, "state"), 0);
}

} // namespace
