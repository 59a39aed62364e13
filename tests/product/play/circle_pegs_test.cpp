// The note markers' pegs: widening under the finger, relaxing, lighting.
#include "CirclePegs.h"

#include <gtest/gtest.h>

namespace {

// Pins down the peg rules as plain functions of numbers, without a scene. The sizes expected here
// fit 33.6 - 0.1 x d², which meets the resting size 8 at d = 16: 4 points away gives 33.6 - 1.6 =
// 32, on either side.
TEST(CirclePegs, WidenWithinSixteenPointsOfTheFinger)
{
    struct Case {
        float d, size;
    };
    const Case cases[] = {
        {0.0f, 33.6f}, {4.0f, 32.0f}, {-4.0f, 32.0f}, {15.0f, 11.1f}, {16.0f, 8.0f}, {40.0f, 8.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CircleMarkers_pegSizeForTouch(200.0f + c.d, 200.0f), c.size, 1e-4) << "d " << c.d;
    EXPECT_FLOAT_EQ(CircleMarkers_pegWidth(8.0f), 10.0f);
}

TEST(CirclePegs, RelaxHalvingTheExcessPerFrame)
{
    // Only the part above 8 is halved: 24 is 8 + 16 and becomes 8 + 8.
    EXPECT_FLOAT_EQ(CircleMarkers_relaxPegSize(24.0f), 16.0f);
    EXPECT_FLOAT_EQ(CircleMarkers_relaxPegSize(16.0f), 12.0f);
    EXPECT_FLOAT_EQ(CircleMarkers_relaxPegSize(8.0f), 8.0f);
    // A size below 8 goes straight back to 8, not halfway.
    EXPECT_FLOAT_EQ(CircleMarkers_relaxPegSize(3.0f), 8.0f);
}

TEST(CirclePegs, LightOnlyOnTheExactDegreeWithAFingerDown)
{
    struct Case {
        int mode;
        float state, degree;
        bool touch, lit;
    };
    // State and degree are compared exactly, so 6.9 does not light the peg of 7.
    const Case cases[] = {
        {0, 7.0f, 7.0f, true, true},   // the fifth peg in game mode
        {0, 6.9f, 7.0f, true, false},
        {0, 7.0f, 7.0f, false, false}, // no finger
        {2, 0.0f, 0.0f, true, true},   // free play
        {1, 7.0f, 7.0f, true, false},  // preview never lights
        {0, 7.0f, 5.0f, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CircleMarkers_pegLights(c.mode, c.state, c.degree, c.touch), c.lit)
            << "mode " << c.mode << " state " << c.state << " degree " << c.degree;
}

} // namespace
