// The unit generators' sine must give exactly the float that converting
// std::sin gives, and the sine oscillator's block form (its vectorised path)
// must equal its ticks one by one and std::sin.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ruru_sine.h"
#include "ugen_osc.h"

namespace {

constexpr double k_two_pi = 6.283185307179586;

void expect_same_as_libm(const std::vector<double>& args)
{
    for (double x : args) {
        const SAMPLE want = static_cast<SAMPLE>(std::sin(x));
        const SAMPLE got = rr_sin_sample(x);
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << x;
        else ASSERT_EQ(got, want) << "x = " << x;
    }
}

TEST(Sine, EqualsLibmOverTheOscillatorsRange)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> args;
    for (int i = 0; i < 2000000; i++) {
        double p = unit(rng);
        // Phases very near the zero crossings and the peaks, where the
        // reduction loses most.
        if (i % 5 == 1) p = std::ldexp(unit(rng), -(i % 70));
        if (i % 5 == 2) p = 0.5 + std::ldexp(unit(rng) - 0.5, -(i % 50));
        if (i % 5 == 3) p = 0.25 * (i % 5) + std::ldexp(unit(rng) - 0.5, -(i % 40));
        args.push_back(k_two_pi * p);
    }
    expect_same_as_libm(args);
}

TEST(Sine, EdgeArgumentsFollowLibm)
{
    const double inf = std::numeric_limits<double>::infinity();
    expect_same_as_libm({0.0, -0.0, 1e-300, -1e-300, 5e-324, k_two_pi * 0.5, k_two_pi * 0.25, k_two_pi * 0.75,
                         k_two_pi, -k_two_pi * 0.3, 7.99, 8.0, 8.01, -8.5, 1e6, -3e9, 1e300, inf, -inf,
                         std::numeric_limits<double>::quiet_NaN()});
}

// Ticks one at a time against the block form from the same start; both
// against std::sin of the phase the tick saw.
void expect_block_matches_ticks(double freq, double phase, t_RRUINT frames)
{
    OscState one(44100), block(44100);
    one.set_freq(freq);
    block.set_freq(freq);
    one.phase = block.phase = phase;
    std::vector<SAMPLE> out(frames);
    block.tick_sine_block(out.data(), frames);
    for (t_RRUINT j = 0; j < frames; j++) {
        const double p = one.phase > 1 || one.phase < 0 ? one.phase - std::floor(one.phase) : one.phase;
        const SAMPLE exact = static_cast<SAMPLE>(std::sin(k_two_pi * p));
        ASSERT_EQ(one.tick(OscState::sine, false, 0), exact) << "freq " << freq << " sample " << j;
        ASSERT_EQ(out[j], exact) << "freq " << freq << " sample " << j;
    }
    EXPECT_EQ(block.phase, one.phase);
}

TEST(Sine, OscillatorBlocksEqualSingleTicks)
{
    struct Row {
        double freq;
        double phase;
        t_RRUINT frames;
    };
    const Row rows[] = {
        {220, 0, 256},       {440.5, 0.3, 1000},   {11025, 0, 64},  // a quarter of the rate: exact quarter phases
        {-330, 0.9, 300},    {0, 0.5, 17},         {44100 * 0.999, 0.1, 513},
        {1000, 1.75, 40},    {1000, -0.25, 40},    {3, 0, 1},
    };
    for (const Row& r : rows) expect_block_matches_ticks(r.freq, r.phase, r.frames);
    // Many frequencies and starting phases: near-midpoint samples, which
    // the block takes again from std::sin, turn up among them.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> hz(0.0, 22050.0), unit(0.0, 1.0);
    for (int i = 0; i < 400; i++) expect_block_matches_ticks(hz(rng), unit(rng), 4096);
}

// Sines stepped side by side turn each lane's sine by its step instead of
// taking a series per sample; every lane must still give its own ticks'
// samples (std::sin's floats) and end at its own ticks' phase.
void expect_together_matches_ticks(const std::vector<std::pair<double, double>>& freq_phase, t_RRUINT frames)
{
    const size_t count = freq_phase.size();
    std::vector<OscState> together(count, OscState(44100)), alone(count, OscState(44100));
    std::vector<OscState*> states;
    std::vector<std::vector<SAMPLE>> out(count, std::vector<SAMPLE>(frames));
    std::vector<SAMPLE*> outs;
    for (size_t k = 0; k < count; k++) {
        for (OscState* s : {&together[k], &alone[k]}) {
            s->set_freq(freq_phase[k].first);
            s->phase = freq_phase[k].second;
        }
        states.push_back(&together[k]);
        outs.push_back(out[k].data());
    }
    OscState::tick_sines_together(states.data(), outs.data(), static_cast<t_RRUINT>(count), frames);
    for (size_t k = 0; k < count; k++) {
        for (t_RRUINT j = 0; j < frames; j++)
            ASSERT_EQ(out[k][j], alone[k].tick(OscState::sine, false, 0))
                << "lane " << k << " of " << count << ", freq " << freq_phase[k].first << ", sample " << j;
        EXPECT_EQ(together[k].phase, alone[k].phase) << "lane " << k;
    }
}

TEST(Sine, SinesSteppedTogetherEqualTheirOwnTicks)
{
    // Frequencies that divide the rate come back to exact zero crossings
    // and peaks, where the turned sine is least sure of its float.
    expect_together_matches_ticks({{225, 0}, {441, 0.5}, {11025, 0}, {22050, 0.25}, {0, 0.5}, {0, 0}}, 1000);
    expect_together_matches_ticks({{220, 0}, {44100 * 0.999, 1.0}}, 1);
    expect_together_matches_ticks({{300, 0.75}, {19.5, 0.999999}, {1e-3, 0.1}, {700, 0}, {525, 0}, {630, 0.5},
                                   {490, 0}, {350, 0}, {252, 0.5}},
                                  129);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> hz(0.0, 22050.0), unit(0.0, 1.0);
    std::uniform_int_distribution<int> lanes(2, 32), frames(1, 700);
    for (int round = 0; round < 300; round++) {
        std::vector<std::pair<double, double>> rows(static_cast<size_t>(lanes(rng)));
        for (auto& row : rows) row = {round % 3 ? hz(rng) : 220.0 + static_cast<int>(unit(rng) * 500), unit(rng)};
        expect_together_matches_ticks(rows, static_cast<t_RRUINT>(frames(rng)));
    }
}

} // namespace
