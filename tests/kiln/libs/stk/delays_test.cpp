// Delay, DelayA and DelayL: delays and maximums with their messages, lines
// resized while in use, and the limits of program-supplied sizes.
#include <cmath>

#include "stk_fixture.h"

namespace {

// Drives the three delay lines through their delay and max members and compares the value
// returned, the exact message and the samples that come out. A delay outside the line is clamped
// with a message, and resizing a line applies the same clamp to the delay already set. Impulses
// fed in sample by sample show where the sound emerges, and runs after extreme requests check that
// the output stays finite.
class StkDelays : public StkTest {};

TEST_F(StkDelays, NewLinesHoldFourThousandNinetySixSamples)
{
    for (auto [cls, delay] : {std::pair{"Delay", 0.0}, {"DelayA", 0.5}, {"DelayL", 0.0}}) {
        Ruru_Object* d = make(cls);
        EXPECT_EQ(value(d, "max"), 4096) << cls;
        EXPECT_EQ(value(d, "delay"), delay) << cls;
    }
}

TEST_F(StkDelays, DelayRoundsToWholeSamplesAndInterpolatingLinesKeepTheFraction)
{
    Ruru_Object* d = make("Delay");
    Ruru_Object* l = make("DelayL");
    Ruru_Object* a = make("DelayA");
    EXPECT_EQ(value(d, "delay", {10.6}), 11);
    EXPECT_NEAR(value(l, "delay", {10.6}), 10.6, 1e-5);
    EXPECT_NEAR(value(a, "delay", {10.6}), 10.6, 1e-5);
}

// One request and its outcome: the value asked for, the value in use afterwards and the exact
// message, empty when none is expected. The label becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Limit_Case {
    const char* label;
    const char* cls;
    double asked;
    double used;
    const char* line;
};

// Lets GoogleTest print a failing case by its label instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Limit_Case& c) { return os << c.label; }

// Delay's messages show the value after rounding: -3 plus 0.5 is -2.5, which truncates to the -2
// in its line. The interpolating lines report the number as it was asked. NaN becomes 0 without a
// message.
const Limit_Case k_limits[] = {
    {"Delay_too_big", "Delay", 5000, 4096, "[ruru](via STK): Delay: setDelay(5000) too big!\n"},
    {"Delay_below_zero", "Delay", -3, 0, "[ruru](via STK): Delay: setDelay(-2) less than zero!\n"},
    {"DelayL_too_big", "DelayL", 5000.5, 4096, "[ruru](via STK): DelayL: setDelay(5000.5) too big!\n"},
    {"DelayL_below_zero", "DelayL", -1, 0, "[ruru](via STK): DelayL: setDelay(-1) less than zero!\n"},
    {"DelayA_too_big", "DelayA", 9999, 4096, "[ruru](via STK): DelayA: setDelay(9999) too big!\n"},
    {"DelayA_below_half", "DelayA", 0.25, 0.5, "[ruru](via STK): DelayA: setDelay(0.25) less than 0.5 not possible!\n"},
    {"DelayL_not_a_number", "DelayL", std::nan(""), 0, ""},
};

// TEST_P needs a fixture that carries the parameter, which the plain StkDelays tests do without.
class StkDelayLimits : public StkDelays, public testing::WithParamInterface<Limit_Case> {};

TEST_P(StkDelayLimits, ClampWithTheirLines)
{
    const Limit_Case& c = GetParam();
    Ruru_Object* d = make(c.cls);
    double got = 0;
    auto [out, err] = captured([&] { got = value(d, "delay", {c.asked}); });
    EXPECT_EQ(got, c.used);
    EXPECT_EQ(err, c.line);
    for (float v : run(d, 50)) EXPECT_TRUE(std::isfinite(v));
}

INSTANTIATE_TEST_SUITE_P(Stk, StkDelayLimits, testing::ValuesIn(k_limits),
                         [](const testing::TestParamInfo<Limit_Case>& info) { return info.param.label; });

// An impulse comes out after the delay: whole samples exactly, fractions
// spread over the two samples around.
TEST_F(StkDelays, ImpulsesComeOutAfterTheDelay)
{
    Ruru_Object* d = make("Delay");
    call(d, "delay", {7});
    std::vector<float> out;
    for (int i = 0; i < 12; i++) out.push_back(tick(d, i == 0 ? 1.0f : 0.0f));
    for (int i = 0; i < 12; i++) EXPECT_EQ(out[i], i == 7 ? 1.0f : 0.0f) << i;

    Ruru_Object* l = make("DelayL");
    // The fraction divides the impulse between neighbours: for 7.25, sample 7 gets 1 - 0.25 = 0.75
    // and sample 8 gets 0.25.
    call(l, "delay", {7.25});
    out.clear();
    for (int i = 0; i < 12; i++) out.push_back(tick(l, i == 0 ? 1.0f : 0.0f));
    EXPECT_NEAR(out[7], 0.75, 1e-6);
    EXPECT_NEAR(out[8], 0.25, 1e-6);

    // The all-pass line keeps the energy of the impulse around its delay.
    Ruru_Object* a = make("DelayA");
    call(a, "delay", {7.5});
    out.clear();
    // An all-pass filter smears the impulse, so no single sample can be checked. The squares must
    // still add up to 1, and their mean position, weighted by energy, must lie within a sample of
    // 7.5.
    double energy = 0, centre = 0;
    for (int i = 0; i < 64; i++) {
        out.push_back(tick(a, i == 0 ? 1.0f : 0.0f));
        energy += double(out[i]) * out[i];
        centre += i * double(out[i]) * out[i];
    }
    EXPECT_NEAR(energy, 1.0, 1e-3);
    EXPECT_NEAR(centre / energy, 7.5, 1.0);
}

TEST_F(StkDelays, MaxResizesTheLineAndClampsTheDelayAgain)
{
    Ruru_Object* keep = make("DelayL");
    call(keep, "delay", {50});
    // The line is made one sample longer than asked, 101 for 100, and a delay of 50 still fits and
    // is kept.
    EXPECT_EQ(value(keep, "max", {100}), 101);
    EXPECT_EQ(value(keep, "delay"), 50);

    Ruru_Object* cut = make("DelayL");
    call(cut, "delay", {200});
    // 300 ones outlast the delay of 200 and fill the part of the line being read, so the zero
    // after the resize shows that the old contents are gone.
    for (int i = 0; i < 300; i++) tick(cut, 1.0f);
    double got = 0;
    auto [out, err] = captured([&] { got = value(cut, "max", {100}); });
    EXPECT_EQ(got, 101);
    EXPECT_EQ(value(cut, "delay"), 101);
    EXPECT_EQ(err, "[ruru](via STK): DelayL: setDelay(200) too big!\n");
    EXPECT_EQ(tick(cut, 0.0f), 0.0f) << "the line restarts silent";

    Ruru_Object* whole = make("Delay");
    call(whole, "delay", {30});
    // The fraction is dropped before the extra sample is added: 10.4 gives 10 + 1 = 11, and the
    // delay of 30 comes down to it.
    EXPECT_EQ(value(whole, "max", {10.4}), 11);
    EXPECT_EQ(value(whole, "delay"), 11);
}

// Sizes come from programs: nothing below one sample or above 60 seconds
// is allocated, whatever is asked.
TEST_F(StkDelays, ProgramSizesStayBetweenOneSampleAndSixtySeconds)
{
    const double minute = 60 * 16000;
    // NaN has to be caught explicitly, as it compares false with both bounds; it ends at the lower
    // one. The last case exceeds the 960000 samples of a minute by only 100.
    const std::pair<double, double> cases[] = {
        {-5, 1}, {-1e300, 1}, {1e12, minute}, {1e300, minute}, {std::nan(""), 1}, {minute + 100, minute}};
    for (auto [asked, used] : cases) {
        Ruru_Object* d = make("DelayL");
        double got = 0;
        auto [out, err] = captured([&] { got = value(d, "max", {asked}); });
        EXPECT_EQ(got, used) << asked;
        // DelayL reports its size limits under the name Delay, so the search text is the same
        // whichever class is resized.
        EXPECT_NE(err.find("[ruru](via STK): Delay: max("), std::string::npos) << asked << err;
        for (float v : run(d, 10)) EXPECT_TRUE(std::isfinite(v));
    }
    Ruru_Object* small = make("DelayL");
    auto [out, err] = captured([&] { EXPECT_EQ(value(small, "max", {0}), 1); });
    EXPECT_EQ(err, "") << "a line of one sample is a size programs may ask for";
}

} // namespace
