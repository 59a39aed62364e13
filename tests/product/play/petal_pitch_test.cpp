// The Petal's touch-to-pitch table, slide easing and breath smoothing.
#include "PetalPitch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TouchCase {
    float y;
    float target;
};

TEST(PetalPitch, TouchHeightsClampToTheSlide)
{
    const TouchCase cases[] = {
        {0.0f, 53.0f},   {78.0f, 53.0f},  {78.5f, 53.5f}, {240.0f, 215.0f},
        {413.5f, 388.5f}, {414.0f, 389.0f}, {480.0f, 389.0f},
    };
    for (const TouchCase& c : cases)
        EXPECT_FLOAT_EQ(Petal_slideTargetForTouch(c.y), c.target) << "y = " << c.y;
}

struct StateCase {
    float p; // h + 20: the height on the semitone grid
    float radius;
    float state;
};

TEST(PetalPitch, StateSnapsNearEachLineAndGlidesBetween)
{
    const StateCase cases[] = {
        // Below the root line: the root.
        {10.0f, 10.0f, 0.0f},
        {77.9f, 10.0f, 0.0f},
        {78.0f, 10.0f, 0.0f},
        // Within the radius of a line: that semitone, either side.
        {78.0f + 28.0f * 3 + 9.0f, 10.0f, 3.0f},
        {78.0f + 28.0f * 3 - 9.0f, 10.0f, 3.0f},
        {78.0f + 28.0f * 7, 10.0f, 7.0f},
        // The half-step band: halfway between two lines.
        {78.0f + 28.0f * 5 + 14.0f, 10.0f, 5.5f},
        {78.0f + 28.0f * 5 + 14.0f, 7.0f, 5.5f},
        {78.0f + 28.0f * 5 + 14.0f, 4.0f, 5.5f},
        // The glide's edges and a quarter of it, for each offered radius.
        {78.0f + 10.0f, 10.0f, 0.0f},
        {78.0f + 18.0f, 10.0f, 1.0f},
        {78.0f + 10.0f + 2.0f, 10.0f, 0.25f},
        {78.0f + 7.0f + 3.5f, 7.0f, 0.25f},
        {78.0f + 28.0f * 2 + 4.0f + 5.0f, 4.0f, 2.25f},
        {78.0f + 28.0f * 2 + 3.0f, 4.0f, 2.0f},
        {78.0f + 28.0f * 2 + 25.0f, 4.0f, 3.0f},
        // The top of the slide.
        {409.0f, 10.0f, 12.0f},
    };
    for (const StateCase& c : cases)
        EXPECT_NEAR(Petal_stateForHeight(c.p - 20.0f, c.radius), c.state, 1e-4)
            << "p = " << c.p << ", radius " << c.radius;
}

// The top of the slide (the default snap radius) is the state the slide's
// range names, so a played pitch maps onto 0..1 along it; the octave valves'
// pitches fold back onto the slide, and what is not a number lies at the root.
TEST(PetalPitch, APlayedPitchLiesAlongTheSlide)
{
    EXPECT_FLOAT_EQ(Petal_stateForHeight(Petal_slideTargetForTouch(480.0f), 10.0f), kPetalSlideSemitones);
    const struct {
        float semitones, level;
    } cases[] = {
        {0.0f, 0.0f},   {1.0f, 1.0f / 12},  {6.0f, 0.5f},   {11.0f, 11.0f / 12},  {12.0f, 1.0f},
        {14.0f, 2.0f / 12}, {30.0f, 0.5f},  {-7.0f, 5.0f / 12}, {-24.0f, 0.0f}, {NAN, 0.0f}, {INFINITY, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Petal_slideLevelForPitch(c.semitones), c.level, 1e-6f) << c.semitones;
}

TEST(PetalPitch, TouchesAtTheEndsGiveRootAndOctave)
{
    for (float radius : {10.0f, 7.0f, 4.0f})
        EXPECT_FLOAT_EQ(Petal_stateForHeight(Petal_slideTargetForTouch(60.0f), radius), 0.0f);
    EXPECT_FLOAT_EQ(Petal_stateForHeight(Petal_slideTargetForTouch(414.0f), 10.0f), 12.0f);
    EXPECT_FLOAT_EQ(Petal_stateForHeight(Petal_slideTargetForTouch(470.0f), 10.0f), 12.0f);
}

TEST(PetalPitch, StateRisesWithTheSlideAndStaysInTheOctave)
{
    for (float radius : {10.0f, 7.0f, 4.0f, 14.0f, 0.0f}) {
        float previous = -1.0f;
        for (float y = 0.0f; y <= 480.0f; y += 0.25f) {
            float s = Petal_stateForHeight(Petal_slideTargetForTouch(y), radius);
            ASSERT_FALSE(std::isnan(s)) << "y = " << y << ", radius " << radius;
            ASSERT_GE(s, previous) << "y = " << y << ", radius " << radius;
            ASSERT_GE(s, 0.0f);
            ASSERT_LE(s, 12.0f);
            previous = s;
        }
    }
}

TEST(PetalPitch, SlideEasesFarThenStepsThenSnaps)
{
    struct Case {
        float current, target, next;
    };
    const Case cases[] = {
        {100.0f, 200.0f, 130.0f}, // beyond 10 points: 30 % of the way
        {200.0f, 100.0f, 170.0f},
        {100.0f, 110.0f, 102.0f}, // 10 points exactly: a 2-point step
        {100.0f, 105.0f, 102.0f},
        {105.0f, 100.0f, 103.0f},
        {100.0f, 102.0f, 102.0f}, // 2 points: a step lands on it
        {100.0f, 101.9f, 101.9f}, // within 2: snaps
        {100.0f, 98.5f, 98.5f},
        {100.0f, 100.0f, 100.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Petal_easeSlide(c.current, c.target), c.next)
            << c.current << " -> " << c.target;
}

TEST(PetalPitch, EasedSlideReachesItsTargetInSeveralFrames)
{
    float current = 240.0f;
    int frames = 0;
    while (current != 53.0f && frames < 100) {
        current = Petal_easeSlide(current, 53.0f);
        ++frames;
    }
    EXPECT_EQ(current, 53.0f);
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 30);
}

TEST(PetalPitch, BreathDecaysWithoutBlowingAndCapsAtOne)
{
    EXPECT_FLOAT_EQ(Petal_nextBreathEnergy(0.5f, 0.0f), 0.49f);
    EXPECT_FLOAT_EQ(Petal_nextBreathEnergy(0.0f, 0.25f), 0.05f);
    EXPECT_FLOAT_EQ(Petal_nextBreathEnergy(0.0f, 3.0f), 0.1f); // blowing counts at most 1
    EXPECT_FLOAT_EQ(Petal_nextBreathEnergy(1.0f, 1.0f), 1.0f); // 0.98 + 0.1 capped

    float energy = 0.0f;
    for (int frame = 0; frame < 300; ++frame)
        energy = Petal_nextBreathEnergy(energy, 1.0f);
    EXPECT_FLOAT_EQ(energy, 1.0f);
    for (int frame = 0; frame < 10; ++frame)
        energy = Petal_nextBreathEnergy(energy, 0.0f);
    EXPECT_NEAR(energy, std::pow(0.98, 10), 1e-5);
}

TEST(PetalPitch, EmitterRateFollowsTheBreath)
{
    EXPECT_FLOAT_EQ(Petal_emitterRate(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(Petal_emitterRate(0.5f), 1.25f);
    EXPECT_FLOAT_EQ(Petal_emitterRate(1.0f), 2.0f);
}

} // namespace
