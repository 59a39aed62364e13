// Echo, Chorus, PitShift and the reverbs JCRev, NRev and PRCRev.
#include <cmath>

#include "stk_fixture.h"

namespace {

// Feeds impulses, sines and silence through the effects and checks the samples, the member values
// and the messages. Limits are enforced at different moments: Echo clamps when a member is set,
// whereas Chorus accepts a base delay beyond its line and clamps while its sweep runs. Sizes and
// shifts come from programs, so extreme and undefined values must end in something bounded that
// still yields finite samples. The reverbs are judged by how their energy fades and by what clear
// leaves behind.
class StkEffects : public StkTest {};

TEST_F(StkEffects, NewEchoGivesHalfAtOnceAndHalfAfter4001)
{
    Ruru_Object* e = make("Echo");
    EXPECT_EQ(value(e, "max"), 8002);
    EXPECT_EQ(value(e, "delay"), 4001);
    EXPECT_EQ(value(e, "mix"), 0.5);
    std::vector<float> out;
    // 4100 samples run past the echo at 4001, and the exact comparison also shows that the echo
    // does not repeat within them.
    for (int i = 0; i < 4100; i++) out.push_back(tick(e, i == 0 ? 1.0f : 0.0f));
    for (int i = 0; i < 4100; i++) EXPECT_EQ(out[i], i == 0 || i == 4001 ? 0.5f : 0.0f) << i;
}

TEST_F(StkEffects, EchoMaxKeepsTheDelayThatStillFits)
{
    Ruru_Object* e = make("Echo");
    // The line holds two samples more than asked. The delay of 4001 no longer fits and drops to
    // 1000, the size asked for, not to 1002; the larger line afterwards leaves it there.
    EXPECT_EQ(value(e, "max", {1000}), 1002);
    EXPECT_EQ(value(e, "delay"), 1000);
    EXPECT_EQ(value(e, "max", {20000}), 20002);
    EXPECT_EQ(value(e, "delay"), 1000);
}

TEST_F(StkEffects, EchoDelayAndMixLimits)
{
    Ruru_Object* e = make("Echo");
    // Echo cuts the fraction off, where Delay would round 3000.7 up to 3001.
    EXPECT_EQ(value(e, "delay", {3000.7}), 3000);
    auto [o1, err1] = captured([&] { EXPECT_EQ(value(e, "delay", {-5}), 0); });
    EXPECT_EQ(err1, "[ruru](via STK): Echo: setDelay parameter is less than zero!\n");
    auto [o2, err2] = captured([&] { EXPECT_EQ(value(e, "delay", {9000}), 8002); });
    EXPECT_EQ(err2, "[ruru](via STK): Echo: setDelay parameter is greater than delay length!\n");
    auto [o3, err3] = captured([&] { EXPECT_EQ(value(e, "mix", {1.5}), 1.0); });
    EXPECT_EQ(err3, "[ruru](via STK): Echo: setEffectMix parameter is greater than 1.0!\n");
    auto [o4, err4] = captured([&] { EXPECT_EQ(value(e, "mix", {-0.5}), 0.0); });
    EXPECT_EQ(err4, "[ruru](via STK): Echo: setEffectMix parameter is less than zero!\n");
}

TEST_F(StkEffects, EchoSizesFromProgramsAreBounded)
{
    for (double asked : {-100.0, 1e15, std::nan("")}) {
        Ruru_Object* e = make("Echo");
        double got = 0;
        auto [out, err] = captured([&] { got = value(e, "max", {asked}); });
        // The smallest line is one sample plus the two extra, which makes 3; the largest is 60
        // seconds plus two.
        EXPECT_GE(got, 3) << asked;
        EXPECT_LE(got, 60 * 16000 + 2) << asked;
        EXPECT_NE(err.find("[ruru](via STK): Echo: max("), std::string::npos) << err;
        for (float v : run(e, 10)) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(StkEffects, NewChorusDefaultsAndItsSweep)
{
    Ruru_Object* c = make("Chorus");
    EXPECT_EQ(value(c, "modFreq"), 0.25);
    EXPECT_EQ(value(c, "modDepth"), 0.5);
    EXPECT_EQ(value(c, "baseDelay"), 3000);
    EXPECT_EQ(value(c, "mix"), 0.5);
    // The dry half at once; the wet half later, swept.
    EXPECT_EQ(tick(c, 1.0f), 0.5f);
    auto [out, err] = captured([&] { run(c, 2000, 0.0f); });
    EXPECT_EQ(err, "");
}

TEST_F(StkEffects, ChorusBaseDelayBeyondItsLineClampsUntilMaxRebuildsIt)
{
    Ruru_Object* c = make("Chorus");
    // The member reports the base delay as asked, even though the line can't hold it; the clamp
    // happens inside the DelayL as the sweep moves.
    EXPECT_EQ(value(c, "baseDelay", {40000}), 40000);
    // The sweep reaches its deepest quarter of a 4-second period in.
    auto [o1, err1] = captured([&] { run(c, 17000, 0.0f); });
    EXPECT_NE(err1.find("[ruru](via STK): DelayL: setDelay("), std::string::npos);
    EXPECT_NE(err1.find(") too big!"), std::string::npos);
    // Rebuilds the line for a base of 40000 swept by half: 40000 * 1.5 = 60000 samples, plus two.
    // The base delay and depth must survive the rebuild, or the silent run below would prove
    // nothing.
    value_as(c, "max", t_dur, {40000, 0.5});
    EXPECT_EQ(value(c, "baseDelay"), 40000);
    EXPECT_EQ(value(c, "modDepth"), 0.5);
    auto [o2, err2] = captured([&] { run(c, 17000, 0.0f); });
    EXPECT_EQ(err2, "") << "60002 samples hold the sweep";
    auto [o3, err3] = captured([&] { EXPECT_EQ(value(c, "mix", {2}), 1.0); });
    EXPECT_EQ(err3, "[ruru](via STK): Chorus: setEffectMix parameter is greater than 1.0!\n");
}

TEST_F(StkEffects, ChorusRebuildSizesAreBounded)
{
    Ruru_Object* c = make("Chorus");
    auto [out, err] = captured([&] { value_as(c, "max", t_dur, {1e20, 1e20}); });
    EXPECT_NE(err.find("[ruru](via STK): Chorus: max("), std::string::npos) << err;
    // Only finite samples matter here, so any messages the run prints are captured and dropped.
    captured([&] { for (float v : run(c, 10)) EXPECT_TRUE(std::isfinite(v)); });
}

TEST_F(StkEffects, PitShiftReadsShiftAndMix)
{
    Ruru_Object* p = make("PitShift");
    EXPECT_EQ(value(p, "shift"), 0.0);
    EXPECT_EQ(value(p, "mix"), 0.5);
    EXPECT_EQ(value(p, "shift", {1.0}), 1.0);
    EXPECT_EQ(value(p, "shift", {0.5}), 0.5);
    // effectMix and mix are two names for one setting: what one stores, the other reads.
    EXPECT_EQ(value(p, "effectMix", {0.25}), 0.25);
    EXPECT_EQ(value(p, "mix"), 0.25);
    auto [o, err] = captured([&] { EXPECT_EQ(value(p, "mix", {-1}), 0.0); });
    EXPECT_EQ(err, "[ruru](via STK): PitShift: setEffectMix parameter is less than zero!\n");
}

// The shifter's taps wrap one line length per step: a huge or undefined
// shift is bounded so that every tick ends.
TEST_F(StkEffects, PitShiftShiftIsBoundedSoTicksEnd)
{
    // 1e6 is finite and looks harmless, yet it would move the taps a million samples per tick and
    // needs the bound as much as 1e30 does.
    for (double shift : {1e30, -1e30, std::nan(""), 1e6}) {
        Ruru_Object* p = make("PitShift");
        double got = 0;
        auto [out, err] = captured([&] { got = value(p, "shift", {shift}); });
        EXPECT_TRUE(std::isfinite(got)) << shift;
        // The taps move by 1 - shift samples per tick, so that distance is what is bounded, not
        // the shift itself.
        EXPECT_LE(std::fabs(1 - got), 5000) << shift;
        EXPECT_NE(err.find("[ruru](via STK): PitShift: shift("), std::string::npos) << err;
        for (int i = 0; i < 100; i++) EXPECT_TRUE(std::isfinite(tick(p, i % 7 == 0 ? 1.0f : 0.0f)));
    }
}

TEST_F(StkEffects, PitShiftAtHalfShiftsDown)
{
    Ruru_Object* p = make("PitShift");
    call(p, "shift", {0.5});
    // Full effect removes the dry 1000 Hz sine, which would otherwise hide whether the shifted one
    // is there.
    call(p, "mix", {1.0});
    std::vector<float> out;
    for (int i = 0; i < 16000; i++) out.push_back(tick(p, static_cast<float>(std::sin(2 * M_PI * 1000 * i / 16000.0))));
    // Mostly 500 Hz after the line fills.
    auto at = [&](double hz) {
        double re = 0, im = 0;
        for (int n = 8000; n < 16000; n++) {
            re += out[n] * std::cos(2 * M_PI * hz * n / 16000);
            im += out[n] * std::sin(2 * M_PI * hz * n / 16000);
        }
        return std::hypot(re, im);
    };
    EXPECT_GT(at(500), 3 * at(1000));
}

struct Reverb_Case {
    const char* cls;
    double mix;
    bool has_clear;
};

TEST_F(StkEffects, ReverbsRingFiniteAndDecay)
{
    const Reverb_Case cases[] = {{"JCRev", 0.3, false}, {"NRev", 0.3, true}, {"PRCRev", 0.5, true}};
    for (const Reverb_Case& c : cases) {
        Ruru_Object* r = make(c.cls);
        // The tolerance allows for a mix kept in single precision, where 0.3 is off by about
        // 1.2e-8.
        EXPECT_NEAR(value(r, "mix"), c.mix, 1e-7) << c.cls;
        EXPECT_EQ(value(r, "mix", {2.0}), 2.0) << "stored unclamped";
        EXPECT_EQ(value(r, "mix"), 2.0);
        // Back to a mix of 1.0, because the 2.0 above was stored as it stood and would scale the
        // energies measured next.
        call(r, "mix", {1.0});
        std::vector<float> out;
        for (int i = 0; i < 16000 * 8; i++) out.push_back(tick(r, i == 0 ? 1.0f : 0.0f));
        // Energy of the first second against that of the eighth: the tail must have fallen below a
        // thousandth, which is 30 dB.
        double early = 0, late = 0;
        for (int i = 0; i < 16000; i++) early += double(out[i]) * out[i];
        for (int i = 16000 * 7; i < 16000 * 8; i++) late += double(out[i]) * out[i];
        for (float v : out) ASSERT_TRUE(std::isfinite(v)) << c.cls;
        EXPECT_GT(early, 0.0) << c.cls;
        EXPECT_LT(late, early * 1e-3) << c.cls;
        Ruru_Func* clear = nullptr;
        // Walks the overloads only to learn whether there is one; the pointer stays null for a
        // class without clear.
        for (Ruru_Func* f = func(r->type_ref, "clear"); f; f = f->next) clear = f;
        EXPECT_EQ(clear != nullptr, c.has_clear) << c.cls;
    }
}

TEST_F(StkEffects, ClearedReverbsAreSilentAtOnce)
{
    for (const char* cls : {"NRev", "PRCRev"}) {
        Ruru_Object* r = make(cls);
        for (int i = 0; i < 3000; i++) tick(r, i < 100 ? 0.5f : 0.0f);
        // Shows that the reverb is still sounding 2900 samples after its input stopped; without
        // this, the silence after clear would prove nothing.
        EXPECT_NE(tick(r, 0.0f), 0.0f) << cls << " rings";
        call(r, "clear");
        // Every sample must be exactly zero over a long run, since anything left deep in a delay
        // line would surface only later.
        for (float v : run(r, 5000, 0.0f)) ASSERT_EQ(v, 0.0f) << cls;
    }
}

} // namespace
