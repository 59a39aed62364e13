// The globe's computations: positions on the earth and the turn that brings
// a person to face the camera, the final-score slider and its texts, the
// alignment words, the comment font, the panel slides, the emoticon
// picker's cells and the note beams' look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GlobeMath.h"

namespace {

using namespace globe_math;

TEST(GlobeMath, EarthPositionsOfLatitudesAndLongitudes)
{
    struct Case {
        float lat, lon;
        Vector3 expected;
    } cases[] = {
        {0, 0, {0, 0, 1}},     {90, 0, {0, 1, 0}},   {-90, 0, {0, -1, 0}},
        {0, 90, {1, 0, 0}},    {0, -90, {-1, 0, 0}}, {0, 180, {0, 0, -1}},
        {45, 90, {0.70710677f, 0.70710677f, 0}},
    };
    for (const Case& c : cases) {
        const Vector3 p = getEarthPos(c.lat, c.lon);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5) << c.lat << "," << c.lon;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5) << c.lat << "," << c.lon;
        EXPECT_NEAR(p.z, c.expected.z, 1e-5) << c.lat << "," << c.lon;
        EXPECT_NEAR(p.length(), 1, 1e-5);
    }
}

// Turning the earth until it arrives brings the person (without offsets)
// to face the camera on +z, wherever they are and from either side of the
// date line.
TEST(GlobeMath, TheEarthTurnsAJudgeToFacePlusZ)
{
    struct Case {
        float lat, lon, startYaw;
    } cases[] = {{37.5f, -122.25f, 0}, {-33.9f, 151.2f, 0}, {60, 179, 3.0f}, {10, -179, -3.0f}, {0, 0, 2.5f}};
    for (const Case& c : cases) {
        EarthTurn turn;
        turn.yaw = c.startYaw;
        const EarthTarget target = earthTargetFor(c.lat, c.lon, 0, 0);
        turn.targetYaw = target.yaw;
        turn.targetPitch = target.pitch;
        EXPECT_GE(target.yaw, -SGMath::PI);
        EXPECT_LE(target.yaw, SGMath::PI);
        int frames = 0;
        while (!turn.arrived() && frames < 2000) {
            turn.step(1.0f / 30);
            EXPECT_GE(turn.yaw, -SGMath::PI - 1e-4f);
            EXPECT_LE(turn.yaw, SGMath::PI + 1e-4f);
            ++frames;
        }
        ASSERT_LT(frames, 2000) << c.lat << "," << c.lon;
        for (int i = 0; i < 300; ++i) // settle well inside the arrival radius
            turn.step(1.0f / 30);
        const Vector3 facing = turn.orientation() * getEarthPos(c.lat, c.lon);
        EXPECT_GT(facing.z, 0.999f) << c.lat << "," << c.lon;
    }
}

TEST(GlobeMath, TargetsCarryTheOffsetsAndWrapOnce)
{
    const EarthTarget judge0 = earthTargetFor(10, 20, 4, 8);
    EXPECT_NEAR(judge0.yaw, -28 * SGMath::TWO_PI / 360, 1e-6);
    EXPECT_NEAR(judge0.pitch, 14 * SGMath::TWO_PI / 360, 1e-6);
    // -(175 + 8) degrees is beyond -pi: 2 pi is added once.
    EXPECT_NEAR(earthTargetFor(0, 175, 0, 8).yaw, (360 - 183) * SGMath::TWO_PI / 360, 1e-5);
    EXPECT_NEAR(wrapPi(4.0f), 4.0f - SGMath::TWO_PI, 1e-6);
    EXPECT_NEAR(wrapPi(-4.0f), -4.0f + SGMath::TWO_PI, 1e-6);
    EXPECT_EQ(wrapPi(1.0f), 1.0f);
}

// From the farthest a presentation leaves it from a place on the earth (half
// a turn of yaw, from under one pole's target to over the other's), the
// earth arrives within the longest turn, at the frame rate and at a fine
// step; so that the bound holds a presentation no longer than needed.
TEST(GlobeMath, TheEarthArrivesFromTheFarthestPlaceWithinTheLongestTurn)
{
    const float longest = longestTurnSeconds();
    EXPECT_GT(longest, 3.0f);
    EXPECT_LT(longest, 3.5f);
    for (const float dt : {1.0f / 30, 1.0f / 1000}) {
        EarthTurn turn;
        turn.yaw = SGMath::PI;
        turn.pitch = -94.0f * SGMath::TWO_PI / 360.0f;
        const EarthTarget target = earthTargetFor(90, 0, 4, 0);
        turn.targetYaw = target.yaw;
        turn.targetPitch = target.pitch;
        float elapsed = 0;
        while (!turn.arrived() && elapsed < 60) {
            turn.step(dt);
            elapsed += dt;
        }
        EXPECT_LE(elapsed, longest) << dt;
    }
}

// Coordinates off the earth, up to the largest float, give finite targets:
// the earth turns toward them, never to an undefined orientation.
TEST(GlobeMath, EveryFloatCoordinateGivesAFiniteTarget)
{
    for (const float value : {3.4e38f, -3.4e38f, 1e30f, 100000.0f}) {
        const EarthTarget target = earthTargetFor(value, value, 4, -8);
        EXPECT_TRUE(std::isfinite(target.yaw)) << value;
        EXPECT_TRUE(std::isfinite(target.pitch)) << value;
        EarthTurn turn;
        turn.targetYaw = target.yaw;
        turn.targetPitch = target.pitch;
        for (int i = 0; i < 100; ++i)
            turn.step(1.0f / 30);
        EXPECT_TRUE(std::isfinite(turn.yaw) && std::isfinite(turn.pitch)) << value;
    }
}

TEST(GlobeMath, SliderValueScoreAndThumb)
{
    struct Case {
        float X, value;
        int score;
    } cases[] = {
        {0, 1, 1},         {51, 1, 1},      {72, 1.496063f, 1}, {73.2f, 1.524409f, 2},
        {432, 10, 10},     {470, 10, 10},   {242, 5.511811f, 6},  {200, 4.519685f, 5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(sliderValueAt(c.X), c.value, 1e-4) << c.X;
        EXPECT_EQ(sliderScore(sliderValueAt(c.X)), c.score) << c.X;
    }
    EXPECT_EQ(sliderScore(0.2f), 1);
    EXPECT_EQ(sliderScore(12.0f), 10);
    EXPECT_FLOAT_EQ(sliderThumbX(1), 51);
    EXPECT_NEAR(sliderThumbX(10), 432, 1e-3);
}

TEST(GlobeMath, TheSliderSnapsTowardTheNearestWholeScoreWithinOneToTen)
{
    float v = 4.4f;
    for (int i = 0; i < 90; ++i)
        v = sliderSnap(v, 1.0f / 30);
    EXPECT_NEAR(v, 4, 1e-3);
    v = 4.6f;
    for (int i = 0; i < 90; ++i)
        v = sliderSnap(v, 1.0f / 30);
    EXPECT_NEAR(v, 5, 1e-3);
    // One step moves dt x 10 of the way.
    EXPECT_NEAR(sliderSnap(2.2f, 0.05f), 2.2f - 0.5f * 0.2f, 1e-6);
    EXPECT_EQ(sliderSnap(7.0f, 0.1f), 7.0f);
}

TEST(GlobeMath, AlignmentWordsChangeAt33And66)
{
    const std::pair<int, int> cases[] = {{0, 0}, {32, 0}, {33, 1}, {65, 1}, {66, 2}, {100, 2}, {-5, 0}};
    for (auto [alignment, index] : cases)
        EXPECT_EQ(alignmentIndex(alignment), index) << alignment;
}

// 24 and 18 points by the text's width on one line; below, the largest size
// from 12 down at which the text fits the bubble whole, but never below the
// bubble's smallest.
TEST(GlobeMath, CommentFontFallsFrom24To18ThenToTheLargestSizeThatFits)
{
    constexpr float kSmallest = 9.0f;
    struct Case {
        float width24; // the text's width at 24 points; it scales with the size
        float size;
    } cases[] = {{100, 24}, {149.9f, 24},  {150, 18},    {199, 18},        {200, 12},
                 {900, 12}, {1000, 10.5f}, {1100, 9.5f}, {5000, kSmallest}};
    for (const Case& c : cases) {
        std::vector<float> asked;
        // The bubble holds 450 points of text: three lines of 150.
        const float size = commentFontSize([&](float points) { return c.width24 * points / 24.0f; },
                                           [&](float points) {
                                               asked.push_back(points);
                                               return c.width24 * points / 24.0f <= 450.0f;
                                           },
                                           kSmallest);
        EXPECT_EQ(size, c.size) << c.width24;
        // The smallest size is taken without a measure of its own.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), kSmallest), 0) << c.width24;
    }
}

TEST(GlobeMath, TheBubblesSmallestSizeIsTheLargestThatHoldsTheWidestComment)
{
    EXPECT_EQ(smallestCommentSize([](float points) { return points <= 12.0f; }), 12.0f);
    EXPECT_EQ(smallestCommentSize([](float points) { return points <= 9.7f; }), 9.5f);
    EXPECT_EQ(smallestCommentSize([](float) { return false; }), 1.0f);
}

// A place of the globe shows the first characters of a text: whole UTF-8
// characters, a stray byte counting as one.
TEST(GlobeMath, APlaceShowsTheFirstCharactersOfAText)
{
    struct Case {
        std::string text;
        size_t characters;
        std::string shown;
    } cases[] = {
        {"judge", 30, "judge"},
        {std::string(40000, 'A'), 30, std::string(30, 'A')},
        {"Fr\xc3\xa8re Jacques", 3, "Fr\xc3\xa8"},
        {"\xe2\x80\xa6\xe2\x80\xa6\xe2\x80\xa6", 2, "\xe2\x80\xa6\xe2\x80\xa6"},
        {std::string(100, '\x80'), 4, std::string(4, '\x80')},
        {std::string("\xc3") + "abc", 2, std::string("\xc3") + "a"}, // a lead byte without its follower
        {"ab", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownPart(c.text, c.characters), c.shown) << c.text.substr(0, 40);
}

TEST(GlobeMath, FinalScoreTextsAndTheScoreNumbersPlace)
{
    struct Case {
        int score;
        const char* text;
        float x;
    } cases[] = {{0, "?", 17}, {1, "1", 17}, {9, "9", 17}, {10, "10", 0}, {11, "?", 17}, {-3, "?", 17}};
    for (const Case& c : cases) {
        EXPECT_EQ(finalScoreText(c.score).text, c.text) << c.score;
        EXPECT_EQ(finalScoreText(c.score).x, c.x) << c.score;
    }
    EXPECT_EQ(scoreNumberX(10), 194);
    EXPECT_EQ(scoreNumberX(9), 222);
    EXPECT_EQ(scoreNumberX(1), 222);
}

TEST(GlobeMath, PanelsEaseAFifthOfTheWayPerFrame)
{
    float x = -146;
    x = easePanel(x, 4);
    EXPECT_FLOAT_EQ(x, -116);
    for (int i = 0; i < 60; ++i)
        x = easePanel(x, 4);
    EXPECT_NEAR(x, 4, 0.01);
    EXPECT_EQ(easePanel(351, 351), 351);
}

TEST(GlobeMath, PickerCellsAndBounds)
{
    struct Case {
        float X, Y;
        int id;
    } cases[] = {
        {84, 236, 0},   {90, 230, 0},   {144, 236, 1},  {384, 236, 5},  {84, 296, 6},  {384, 296, 11},
        {113, 236, 0},  {115, 236, 1},  {420, 236, -1}, {56, 236, -1},  {57, 236, 0},  {424, 236, -1},
        {84, 208, -1},  {84, 209, 0},   {84, 320, 6}, {300, 265, 4}, {300, 267, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emoticonCellAt(c.X, c.Y), c.id) << c.X << "," << c.Y;
    // The icons sit on the 60-pixel grid the cells are read from.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column) {
            const Vector2 at = pickerIconPosition(row, column);
            EXPECT_EQ(emoticonCellAt(at.x, at.y), 6 * row + column);
        }
}

TEST(GlobeMath, NoteBeamsNarrowAndRedden)
{
    struct Case {
        float level;
        int red, green;
        float width;
    } cases[] = {{0, 100, 200, 7}, {0.5f, 185, 150, 3.5f}, {0.912f, 255, 108, 0.616f},
                 {0.95f, 255, 105, 0.35f}, {1, 255, 100, 0}};
    for (const Case& c : cases) {
        const BeamLook look = noteBeamLook(c.level);
        EXPECT_EQ(look.red, c.red) << c.level;
        EXPECT_EQ(look.green, c.green) << c.level;
        EXPECT_NEAR(look.width, c.width, 1e-4) << c.level;
    }
}

TEST(GlobeMath, SeatOrientationStandsOnTheNormal)
{
    const Vector3 normals[] = {{0, 0.3713907f, 0.92847675f}, {0.70014f, 0.140028f, 0.70014f}, {0, 0, 1}};
    for (const Vector3& n : normals) {
        const Quaternion q = seatOrientation(n);
        const Vector3 up = q * Vector3::UNIT_Y;
        EXPECT_NEAR(up.x, n.normalisedOrSelf().x, 1e-4);
        EXPECT_NEAR(up.y, n.normalisedOrSelf().y, 1e-4);
        EXPECT_NEAR(up.z, n.normalisedOrSelf().z, 1e-4);
        // Its x axis lies level (no y part).
        EXPECT_NEAR((q * Vector3::UNIT_X).y, 0, 1e-4);
    }
}

TEST(GlobeMath, SongClockAcrossAMinute)
{
    EXPECT_EQ(songClock(60.0f).minutes, 1);
    EXPECT_EQ(songClock(60.0f).seconds, 0);
    EXPECT_EQ(songClock(59.99f).minutes, 0);
    EXPECT_EQ(songClock(59.99f).seconds, 59);
    EXPECT_EQ(songClock(125.5f).minutes, 2);
    EXPECT_EQ(songClock(125.5f).seconds, 5);
    EXPECT_EQ(songClock(0).seconds, 0);
}

} // namespace
