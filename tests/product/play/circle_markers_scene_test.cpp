// The note markers' scene: the octave action and the preview slide, free
// play, the first update after time away, and what a frame puts on screen.
#include "CircleMarkerNotes.h"
#include "CircleMarkers.h"
#include "PSLRuruBridge.h"
#include "play_view_fixture.h"

namespace {

// Scene height of a pitch's line.
float sceneHeight(float pitch) { return (240.0f - CircleMarkers_screenY(pitch)) * 0.3f; }

class CircleMarkersScene : public PlayViewScene {
protected:
    void SetUp() override
    {
        PlayViewScene::SetUp();
        if (IsSkipped())
            return;
        markers.initOnLoad();
        markers.resetMelody(10.0);
        at(10.0);
    }
    // One update at media time t.
    void at(double t)
    {
        mediaTime() = t;
        markers.update(1.0f / 32);
    }
    // Frames of 1/32 s (exact in binary) up to media time t, as the main loop
    // runs them: a note's duration loses the whole frame in which it starts.
    void runTo(double t)
    {
        while (mediaTime() + 1.0 / 32 < t)
            at(mediaTime() + 1.0 / 32);
        at(t);
    }
    CircleMarkers markers;
};

TEST_F(CircleMarkersScene, LaterSoundingNoteSetsTheMarkerAndPlacesTheGlow)
{
    markers.setGameMode();
    markers.addNote(0.0f, 0.0f, 2.0f, -1); // starts at 15
    markers.addNote(2.0f, 0.5f, 2.0f, +1); // starts at 15.5, overlapping
    runTo(13.0); // neither sounds: the next note in the window decides
    EXPECT_EQ(markers.sentOctaveMarker(), -1);
    EXPECT_FALSE(markers.glowVisible());
    EXPECT_EQ(markers.noteVertexCount(), 2 * 6);

    runTo(15.0);
    EXPECT_EQ(markers.sentOctaveMarker(), -1);
    ASSERT_TRUE(markers.glowVisible());
    EXPECT_FLOAT_EQ(markers.glowHeight(), sceneHeight(0.0f));
    EXPECT_EQ(markers.noteVertexCount(), 3 * 6); // the sounding note twice

    runTo(15.5);
    EXPECT_EQ(markers.sentOctaveMarker(), +1);
    EXPECT_FLOAT_EQ(markers.glowHeight(), sceneHeight(2.0f));
    EXPECT_EQ(markers.noteVertexCount(), 4 * 6);
    // Game mode leaves the slide and the pegs' colour to the player.
    EXPECT_FLOAT_EQ(markers.sentSlideY(), -1.0f);
    EXPECT_EQ(markers.pegOctave(), 0);

    // Once both have ended the marker keeps its last value; the glow stays.
    runTo(17.6);
    EXPECT_TRUE(markers.noteQueue().notes().empty());
    EXPECT_EQ(markers.sentOctaveMarker(), +1);
    EXPECT_EQ(markers.noteVertexCount(), 0);
}

TEST_F(CircleMarkersScene, PreviewSlideFollowsTheFirstNoteInTheWindowBeforeItSounds)
{
    markers.setPreviewMode();
    markers.addNote(4.0f, 0.0f, 0.5f, +1); // y 190, starts at 15
    markers.addNote(7.0f, 1.0f, 0.5f, -1); // y 274, starts at 16
    runTo(11.0); // 4 s ahead: not in the window yet
    EXPECT_FLOAT_EQ(markers.sentSlideY(), -1.0f);
    runTo(11.59375); // 3.4 s ahead
    EXPECT_FLOAT_EQ(markers.sentSlideY(), 190.0f);
    EXPECT_EQ(markers.pegOctave(), +1);
    EXPECT_EQ(markers.sentOctaveMarker(), +1);
    EXPECT_FALSE(markers.touchPresent()); // nothing sounds: no simulated finger

    runTo(15.0);
    ASSERT_TRUE(markers.touchPresent());
    EXPECT_FLOAT_EQ(markers.touchY(), 190.0f);
    EXPECT_NEAR(markers.pegSize(2), 33.6f, 1e-4); // the peg at 190 widens under it

    runTo(15.625); // the first has ended; the second is next
    EXPECT_FALSE(markers.touchPresent());
    EXPECT_FLOAT_EQ(markers.sentSlideY(), 274.0f);
    EXPECT_EQ(markers.pegOctave(), -1);
    EXPECT_EQ(markers.sentOctaveMarker(), -1);
    EXPECT_LT(markers.pegSize(2), 33.6f); // relaxing, halving per frame
    EXPECT_GT(markers.pegSize(2), 8.0f);
}

TEST_F(CircleMarkersScene, FreePlayHidesTheLaneAndLeavesTheQueue)
{
    markers.setPreviewMode();
    markers.addNote(4.0f, 0.0f, 3.0f, +1);
    markers.addNote(7.0f, 1.0f, 3.0f, -1);
    runTo(15.0);
    ASSERT_TRUE(markers.glowVisible());
    ASSERT_EQ(markers.pegOctave(), +1);
    ASSERT_EQ(markers.sentOctaveMarker(), +1);

    markers.setFreeplayMode();
    EXPECT_EQ(markers.mode(), CircleMarkers::kFreeplayMode);
    EXPECT_FALSE(markers.glowVisible());
    EXPECT_FALSE(markers.touchPresent());
    EXPECT_EQ(markers.pegOctave(), 0);
    EXPECT_EQ(markers.sentOctaveMarker(), 0);

    const CMNote before = markers.noteQueue().notes().back();
    runTo(16.5);
    at(30.0); // long past both notes
    ASSERT_EQ(markers.noteQueue().notes().size(), 2u);
    EXPECT_FLOAT_EQ(markers.noteQueue().notes().back().delay, before.delay);
    EXPECT_FLOAT_EQ(markers.noteQueue().notes().back().duration, before.duration);
    EXPECT_EQ(markers.noteQueue().bankedTime(), 0.0);
    EXPECT_EQ(markers.noteVertexCount(), 0);
    EXPECT_FALSE(markers.glowVisible());
    EXPECT_EQ(markers.sentOctaveMarker(), 0); // the valves alone set it now

    // The valves still colour the pegs; other values change nothing.
    markers.setOctaveMode(-1);
    EXPECT_EQ(markers.pegOctave(), -1);
    markers.setOctaveMode(5);
    EXPECT_EQ(markers.pegOctave(), -1);
}

TEST_F(CircleMarkersScene, FirstUpdateAfterTimeAwayAdvancesByTheWholeElapsedTime)
{
    markers.setGameMode();
    markers.addNote(0.0f, 0.0f, 1.0f, 0);  // starts at 15, ends at 16
    markers.addNote(2.0f, 20.0f, 1.0f, 0); // starts at 35
    at(11.0);
    // Twenty seconds in globe mode without an update.
    at(31.0);
    ASSERT_EQ(markers.noteQueue().notes().size(), 1u);
    EXPECT_FLOAT_EQ(markers.noteQueue().notes().front().delay, 4.0f);
    runTo(34.96875);
    EXPECT_FALSE(markers.glowVisible());
    runTo(35.0);
    EXPECT_TRUE(markers.glowVisible());
    EXPECT_FLOAT_EQ(markers.glowHeight(), sceneHeight(2.0f));
}

TEST_F(CircleMarkersScene, ResetHidesTheGlowAndLogs)
{
    markers.setGameMode();
    markers.addNote(0.0f, 0.0f, 1.0f, 0);
    runTo(15.0);
    ASSERT_TRUE(markers.glowVisible());
    markers.resetMelody(40.0);
    EXPECT_FALSE(markers.glowVisible());
    EXPECT_TRUE(markers.noteQueue().notes().empty());
    EXPECT_TRUE(logHas("Reset melody"));
}

// A frame of the markers as the mode controller draws them: pegs beside the
// slide, the lane with its bars, the glow at the present line.
TEST_F(CircleMarkersScene, AFrameDrawsPegsLaneAndGlow)
{
    markers.setGameMode();
    markers.addNote(0.0f, 0.0f, 1.0f, 0);
    markers.addNote(7.0f, 0.5f, 1.0f, -1);
    markers.addNote(12.0f, 0.5f, 1.0f, +1);
    runTo(15.25); // the first sounds, the others approach

    clearFrame();
    applyPlayCamera();
    markers.render();
    const auto shot = screenshot();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The pegs: a 10 x 10 quad at x 178..188 around each peg's height.
    for (float y : {78.0f, 190.0f, 274.0f, 414.0f})
        EXPECT_GT(litPixels(shot, 178, int(y) - 4, 188, int(y) + 4), 20) << "peg at " << y;
    // Between the pegs (y 100 lies 22 points from the nearest) the strip is dark.
    EXPECT_EQ(litPixels(shot, 178, 98, 188, 102), 0);
    // The lane runs from the present line (screen x ~ 185) up to the left
    // into the scene; the bars of the approaching notes show there.
    EXPECT_GT(litPixels(shot, 0, 0, 176, 480), 100);

    // Free play draws the pegs only.
    markers.setFreeplayMode();
    clearFrame();
    applyPlayCamera();
    markers.render();
    const auto pegsOnly = screenshot();
    EXPECT_EQ(litPixels(pegsOnly, 0, 0, 176, 480), 0);
    EXPECT_GT(litPixels(pegsOnly, 178, 186, 188, 194), 20);
}

// The pegs' brightness around screen height y (the quads lie at x 178..200).
int pegBrightness(const std::vector<uint8_t>& rgba, int width, float y)
{
    int sum = 0;
    for (int row = int(y) - 4; row <= int(y) + 4; ++row)
        for (int x = 178; x < 200; ++x) {
            const uint8_t* p = &rgba[(size_t(row) * width + x) * 4];
            sum += p[0] + p[1] + p[2];
        }
    return sum;
}

TEST_F(CircleMarkersScene, PegLightsWhenThePetalStateIsExactlyItsDegree)
{
    PSLRuruBridge bridge;
    ASSERT_EQ(PSLRuruBridge::instance(), &bridge);
    markers.setGameMode();
    markers.setCurrentTouchPos(300.0f, 274.0f); // over the fifth peg (semitone 7)
    at(10.0);
    auto drawWithState = [&](float state) {
        bridge.setCurrentPetalState(state);
        clearFrame();
        applyPlayCamera();
        markers.render();
        return pegBrightness(screenshot(), width(), 274.0f);
    };
    const int lit = drawWithState(7.0f);
    const int near = drawWithState(6.9f);
    const int other = drawWithState(9.0f); // the sixth peg's degree
    EXPECT_GT(lit, near + near / 5);
    EXPECT_EQ(near, other);
    // A preview never lights the pegs.
    markers.setPreviewMode();
    EXPECT_EQ(drawWithState(7.0f), near);
}

} // namespace
