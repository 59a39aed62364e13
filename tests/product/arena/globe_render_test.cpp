// The Arena view's pictures per state against their goldens (headless
// context, fixed frame time, seeded random), and what the frame draws:
// the note beams' width and colour, the heart only for observers, the
// alert-me button only for a performer, no picker or hints in the results.
#include "globe_fixture.h"
#include "png_compare.h"

namespace {

// Adds what the picture tests share: comparing the current screenshot with a golden, drawing
// without moving time on, and starting a session by role.
class GlobeRender : public GlobeTest {
protected:
    ::testing::AssertionResult matches(const char* name)
    {
        // The name is the golden's file name without folder and ending, so "state7_fade_out" is
        // looked up as state7_fade_out.png in GLOBE_GOLDEN_DIR.
        return matchesGolden(std::string(GLOBE_GOLDEN_DIR) + "/" + name + ".png", width(), height(), screenshot(),
                             12);
    }
    // Draws the current state once more without moving it on.
    void redraw()
    {
        // Colour and depth are both cleared first, so that the screenshot holds this one render
        // and nothing left from the frames before it.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        globe.render();
    }
    void start(bool judge, bool live)
    {
        // The judge flag wins: with judge set, live is not looked at. Judge false with live true
        // is a performer, and both false is an observer.
        if (judge)
            globe.startJudgeSession();
        else if (live)
            globe.startPerformerSession();
        else
            globe.startObserveSession();
    }
    // Whether a landscape point differs from the same point of another picture.
    static bool differs(const uint8_t* a, const uint8_t* b)
    {
        // Alpha is left out and the limit itself still counts as equal: three channels each 10
        // apart sum to 30 and are the same, while 31 in a single channel is a difference. The
        // bytes are promoted to int, so the subtraction can go below zero before abs.
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
    }
};

TEST_F(GlobeRender, LoadingAndGatheringMatchTheirGoldens)
{
    start(false, true);
    frames(20);
    redraw();
    EXPECT_TRUE(matches("state1_loading_performer"));
    // The judge count is set before running on to the gathering state. The ASSERT after it stops
    // the test if that state never comes, as the next golden would then be compared with the wrong
    // picture.
    globe.updateNrOfJudges(2);
    ASSERT_TRUE(runUntil(GLOBE_GATHERING));
    frames(5);
    redraw();
    EXPECT_TRUE(matches("state3_gathering_performer"));
}

TEST_F(GlobeRender, ThePresentationMatchesItsGoldens)
{
    // The globe is handed the address of this record, so keep it a named local that lives through
    // all the frames below.
    const JudgeSession session = makeSession(false, false);
    start(false, false);
    globe.newJudgeSession(&session);
    globe.loadingCompleted();
    frames(45);
    redraw();
    EXPECT_TRUE(matches("state5_present_judges"));
    // Each further picture is tied to a state reached with runUntil and then a fixed number of
    // frames, so a change in one state's length does not shift the pictures of the later states.
    ASSERT_TRUE(runUntil(GLOBE_PRESENT_PERFORMER));
    frames(40);
    redraw();
    EXPECT_TRUE(matches("state6_present_performer_observer"));
    ASSERT_TRUE(runUntil(GLOBE_FADE_OUT));
    frames(8);
    redraw();
    EXPECT_TRUE(matches("state7_fade_out"));
    ASSERT_TRUE(runUntil(GLOBE_FADE_IN));
    frames(12);
    redraw();
    EXPECT_TRUE(matches("state8_fade_in"));
}

TEST_F(GlobeRender, TheJudgesPerformanceWithPulseBeamsHintAndPickerMatchesItsGolden)
{
    const JudgeSession session = makeSession(true, true);
    playToPerformance(true, true, session);
    frames(70); // the judge hint shows from 2 s on
    globe.updateJudgeComment("bo", "Lovely slide!");
    globe.updateJudgeEmoticon("cy", 7);
    // The note is set right before a single frame, so the beams in the picture are those of level
    // 0.4.
    globe.setNoteOn(0.4f);
    frame();
    redraw();
    EXPECT_TRUE(matches("state9_judge_hint_pulse_beams"));
    tapLandscape(240, 250);
    // The model is asked before the picture is taken: a tap that misses then fails here and not as
    // an unclear golden mismatch.
    ASSERT_TRUE(globe.model().pickerOpen);
    frame();
    redraw();
    EXPECT_TRUE(matches("state9_judge_picker"));
}

TEST_F(GlobeRender, TheObserversPerformanceMatchesItsGolden)
{
    JudgeSession session = makeSession(false, false);
    // Only the judge in slot 1 gets events: two lines of tab-separated fields, the first starting
    // with 0.5 and the second with 100.
    session.judgeEvents[1] = "0.5\tbo\t9\tHmm, interesting\n100\tbo\t1\tlater";
    playToPerformance(false, false, session);
    frames(70);
    tapLandscape(240, 40); // the heart
    frames(2);
    redraw();
    EXPECT_TRUE(matches("state9_observer_hint_heart"));
}

TEST_F(GlobeRender, TheFinalScoreAndTheResultsMatchTheirGoldens)
{
    const JudgeSession session = makeSession(true, true);
    playToPerformance(true, true, session);
    globe.playbackEnded();
    // Touching the slider where its thumb stands for 10 and letting go sets that score.
    touchLandscape(sliderThumbXFor(10), 150);
    release();
    frames(30);
    redraw();
    EXPECT_TRUE(matches("state10_final_score_10"));
    // The number's node stands at 194 for the two-digit 10 and at 222 for the one-digit 7 below,
    // 28 further right, so changing the score must also move the node.
    EXPECT_EQ(globe.scene()->scoreNumberNode.getPosition().x, 194);
    touchLandscape(sliderThumbXFor(7), 150);
    release();
    frames(30);
    EXPECT_EQ(globe.scene()->scoreNumberNode.getPosition().x, 222);
    // This tap leaves the score for the final comment. The tests below use the same point to get a
    // judge past the score.
    tapLandscape(240, 289);
    frame();
    redraw();
    EXPECT_TRUE(matches("state11_final_comment"));
    // The player's own comment and the other judges' scores are in place before showFinalScore, so
    // the results picture contains them.
    globe.playerCommentUpdate("A fine slide, well held");
    globe.updateJudgeFinalScore("bo", 8);
    globe.updateJudgeFinalScore("cy", 11);
    globe.showFinalScore();
    frames(30);
    redraw();
    EXPECT_TRUE(matches("state12_results_judge"));
}

TEST_F(GlobeRender, NoteBeamsNarrowAndReddenWithTheLevel)
{
    const JudgeSession session = makeSession(false, true);
    playToPerformance(false, true, session);
    // Up to level 1 the rows follow straight lines: red is 100 + 170 * level held at 255, green
    // 200 - 100 * level, and width 7 * (1 - level). Level 0.5 gives 185, 150 and 3.5; at 0.95 red
    // would be 261 and stays at 255. Level 3 gives the same as level 1, so neither a negative
    // width nor a wrapped colour byte may appear.
    struct Case {
        float level;
        uint8_t red, green;
        float width;
    } cases[] = {{0, 100, 200, 7}, {0.5f, 185, 150, 3.5f}, {0.95f, 255, 105, 0.35f}, {1, 255, 100, 0}, {3, 255, 100, 0}};
    for (const Case& c : cases) {
        globe.setNoteOn(c.level);
        frame();
        const SGMesh& buffer = globe.scene()->beamBuffer;
        // Three beams of six entries each. The count stays 18 even at level 1, where the beams
        // have no width.
        ASSERT_EQ(buffer.nrOfIndices, 18);
        const SGVertexPosColorUV* v = buffer.posColorUV();
        for (int quad = 0; quad < 3; ++quad) {
            // The width is taken from the outermost x of the six vertices, so the test does not
            // depend on the order in which a quad's corners are written.
            float left = 1e9f, right = -1e9f;
            for (int i = 0; i < 6; ++i) {
                const SGVertexPosColorUV& p = v[quad * 6 + i];
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                EXPECT_EQ(p.r, c.red) << c.level;
                EXPECT_EQ(p.g, c.green) << c.level;
                EXPECT_EQ(p.b, 100);
                EXPECT_EQ(p.a, 100);
            }
            EXPECT_NEAR(right - left, c.width, 1e-4) << c.level;
        }
    }
    // No note: nothing new is drawn into the buffer.
    globe.setNoteOff();
    // Read after the note is off but before any frame, then compared exactly: a frame that still
    // wrote beams could change this first vertex.
    const float before = globe.scene()->beamBuffer.posColorUV()[0].x;
    frames(5);
    EXPECT_EQ(globe.scene()->beamBuffer.posColorUV()[0].x, before);
}

// The heart is drawn in states 9 and 12 for an observer only.
TEST_F(GlobeRender, TheHeartIsDrawnOnlyForObservers)
{
    struct Case {
        bool judge, live;
        bool heart;
    } cases[] = {{false, false, true}, {false, true, false}, {true, true, false}};
    // In landscape points this is (239.5, 44), close to the point (240, 40) that the observer's
    // test taps for the heart.
    const float heartX = 212.5f + 27, heartY = 18 + 26; // the heart's middle
    for (const Case& c : cases) {
        SCOPED_TRACE(c.judge ? "judge" : c.live ? "performer" : "observer");
        // Ends the role of the round before, so that each role starts from a fresh session.
        globe.terminateSession();
        const JudgeSession session = makeSession(c.judge, c.live);
        playToPerformance(c.judge, c.live, session);
        frames(20);
        // The same frame without the overlay's heart: the background there.
        redraw();
        const std::vector<uint8_t> shot9 = screenshot();
        globe.playbackEnded();
        // Only a judge has a score and a comment to give before the results. For the other two
        // roles the end of playback alone must lead there, which the ASSERT below checks.
        if (c.judge) {
            tapLandscape(240, 289);
            globe.playerCommentUpdate("done");
        }
        ASSERT_EQ(globe.sessionState(), GLOBE_RESULTS);
        redraw();
        const std::vector<uint8_t> shot12 = screenshot();
        // Both pointers look into the screenshots' vectors, so shot9 and shot12 must stay alive
        // until the last check.
        const uint8_t* p9 = landscapePixel(shot9, heartX, heartY);
        const uint8_t* p12 = landscapePixel(shot12, heartX, heartY);
        // The heart is grey-blue (140, 140, 153) on the dark sky.
        EXPECT_EQ(p9[0] > 100 && p9[2] > 110, c.heart) << int(p9[0]) << "," << int(p9[1]) << "," << int(p9[2]);
        EXPECT_EQ(p12[0] > 100 && p12[2] > 110, c.heart) << int(p12[0]) << "," << int(p12[2]);
        // Holds for every role: the observer has the same heart in both states, the others the
        // same sky.
        EXPECT_FALSE(differs(p9, p12));
    }
}

TEST_F(GlobeRender, TheAlertMeButtonIsDrawnOnlyForAPerformer)
{
    std::vector<uint8_t> shots[3];
    // Each row is judge, live, as start() takes them: performer, judge, observer. The shots are
    // indexed in this order below.
    const bool roles[3][2] = {{false, true}, {true, true}, {false, false}};
    for (int r = 0; r < 3; ++r) {
        globe.terminateSession();
        start(roles[r][0], roles[r][1]);
        redraw(); // loading angle 0: the groups stand upright
        shots[r] = screenshot();
    }
    // The middle of the alert-me button, portrait: (160 - 31 + 82, 240 + 30 + 20).
    const uint8_t* performer = pixel(shots[0], 211, 290);
    const uint8_t* judge = pixel(shots[1], 211, 290);
    const uint8_t* observer = pixel(shots[2], 211, 290);
    // The limits leave a wide gap, above 120 for the button and below 60 for the sky, so small
    // shading differences do not decide the result.
    EXPECT_GT(performer[2], 120) << "the blue button";
    EXPECT_LT(judge[2], 60);
    EXPECT_LT(observer[2], 60);
}

TEST_F(GlobeRender, TheResultsDrawNeitherPickerNorHints)
{
    const JudgeSession session = makeSession(true, true);
    playToPerformance(true, true, session);
    frames(70);
    tapLandscape(240, 250);
    ASSERT_TRUE(globe.model().pickerOpen);
    redraw();
    const std::vector<uint8_t> open = screenshot();
    // Playback ends while the picker is still open, which is the case where it could be carried
    // over into the results.
    globe.playbackEnded();
    tapLandscape(240, 289);
    globe.playerCommentUpdate("done");
    ASSERT_EQ(globe.sessionState(), GLOBE_RESULTS);
    redraw();
    const std::vector<uint8_t> results = screenshot();
    // The picker's first icon (90, 230) and the hint's middle (240, 171).
    EXPECT_TRUE(differs(landscapePixel(open, 90, 232), landscapePixel(results, 90, 232)));
    // Yellow means strong red and green with blue below 180. White such as (255, 255, 255) has too
    // much blue to count, so white text at this point would not fail the check.
    const uint8_t* hint = landscapePixel(results, 240, 160);
    EXPECT_FALSE(hint[0] > 200 && hint[1] > 200 && hint[2] < 180) << "no yellow hint";
}

} // namespace
