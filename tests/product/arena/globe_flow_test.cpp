// The globe's session flow against recording outlets: each role from start
// to results with its state sequence and calls, the observer's replay,
// cancel and alert-me by role, the heart, the slider, the picker, the
// emoticon pulse, the song time and the records that change nothing.
#include "globe_fixture.h"

#include <atomic>
#include <thread>

namespace {

using Calls = std::vector<std::string>;

TEST_F(GlobeTest, AJudgeGoesFromLoadingThroughGatheringToResults)
{
    const JudgeSession session = makeSession(true, true);
    globe.startJudgeSession();
    frame();
    EXPECT_EQ(globe.model().judgesFound, 1);
    globe.updateNrOfJudges(2);
    EXPECT_EQ(globe.model().judgesFound, 2);
    ASSERT_TRUE(runUntil(GLOBE_GATHERING));
    // The sweep takes pi/2 / 0.4 seconds.
    EXPECT_NEAR(states.size() / 30.0, SGMath::PI_HALF / 0.4, 0.1);
    globe.newJudgeSession(&session);
    globe.loadingCompleted();
    ASSERT_TRUE(runUntil(GLOBE_PERFORMANCE));
    EXPECT_EQ(outlets.count("startReadyCheck"), 1);
    for (const JudgeSlot& judge : globe.model().judges)
        EXPECT_TRUE(judge.seated);
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(kEmoticonStart));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("could not load font"), std::string::npos) << line;

    globe.setSongTime(12.5f);
    globe.resetMelody(globe_test::g_mediaTime);
    frames(10);
    // The picker opens under the stage and a cell picks "FeelingIt" (2).
    tapLandscape(240, 250);
    EXPECT_TRUE(globe.model().pickerOpen);
    tapLandscape(204, 236);
    EXPECT_FALSE(globe.model().pickerOpen);
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(2));
    globe.playerCommentUpdate("so far so good");

    globe.playbackEnded();
    EXPECT_EQ(globe.sessionState(), GLOBE_GET_FINAL_SCORE);
    touchLandscape(sliderThumbXFor(7), 190);
    frames(5);
    EXPECT_NEAR(globe.model().sliderValue, 7, 1e-3) << "no snap while the finger is down";
    release();
    frames(30);
    tapLandscape(240, 289); // OK
    EXPECT_EQ(globe.sessionState(), GLOBE_FINAL_COMMENT);
    frame();
    globe.playerCommentUpdate("bravo");
    EXPECT_EQ(globe.sessionState(), GLOBE_RESULTS);
    frames(3);

    EXPECT_EQ(stateRuns(), (std::vector<int>{1, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(outlets.withoutMenu(),
              (Calls{"startReadyCheck", "judgeEmoticonUpdate me 2", "judgeCommentUpdate me so far so good",
                     "showCommentKeyboard", "finalScoreSubmit 7 bravo"}));
    EXPECT_EQ(outlets.calls.back(), "pingJudgingMenuButton 1");
    for (const JudgeSlot& judge : globe.model().judges)
        EXPECT_EQ(judge.emoticon, emoticons.getIcon(kEmoticonFinalScore));
}

TEST_F(GlobeTest, APerformerSubmitsNothingAndWaitsForTheJudgesScores)
{
    const JudgeSession session = makeSession(false, true);
    playToPerformance(false, true, session);
    frames(5);
    tapLandscape(240, 250); // not a judge: no picker
    EXPECT_FALSE(globe.model().pickerOpen);
    globe.playbackEnded();
    EXPECT_EQ(globe.sessionState(), GLOBE_RESULTS);
    EXPECT_FALSE(globe.model().showFinalScores);
    EXPECT_EQ(outlets.withoutMenu(), (Calls{"startReadyCheck", "finalScoreSubmit 0 "}));
    EXPECT_EQ(outlets.calls.back(), "pingJudgingMenuButton 1");
    globe.updateJudgeFinalScore("bo", 8);
    globe.showFinalScore();
    EXPECT_TRUE(globe.model().showFinalScores);
    frames(2);
    EXPECT_EQ(stateRuns(), (std::vector<int>{5, 6, 7, 8, 9, 12}));
}

// An observer's replay: one event per stream per frame, a malformed line
// ends only its own stream, and at the end the stored scores and comments.
TEST_F(GlobeTest, AnObserverReplaysEachJudgesEventsAndAMalformedLineEndsOnlyItsStream)
{
    JudgeSession session = makeSession(false, false);
    session.judgeEvents[0] = "0.5\tada\t3\tbravo\n0.5\tada\t4\tagain\n9\tada\t5\tlate";
    session.judgeEvents[1] = "0.5\tbo\t6\thi\n0.6\tbo\tbroken\n0.7\tbo\t7\tnever";
    session.judgeEvents[2] = "0.2\tcy\t1\tsingle line without a break";
    playToPerformance(false, false, session);

    frames(10); // 0.33 s: nothing due
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(kEmoticonStart));
    frames(6); // 0.53 s: the first event of streams 0 and 1, once each
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(3));
    EXPECT_EQ(globe.model().judges[1].emoticon, emoticons.getIcon(6));
    frame(); // the second line of stream 0, due at the same time, comes a frame later
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(4));
    EXPECT_TRUE(globe.model().replay[1].ended) << "the malformed line ended stream 1";
    EXPECT_FALSE(globe.model().replay[0].ended);
    EXPECT_TRUE(globe.model().replay[2].ended) << "a text without a line break counts as ended";
    frames(30 * 9);
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(5));
    EXPECT_EQ(globe.model().judges[1].emoticon, emoticons.getIcon(6));
    EXPECT_EQ(globe.model().judges[2].emoticon, emoticons.getIcon(kEmoticonStart));
    const auto comments = log.lines();
    EXPECT_EQ(std::count(comments.begin(), comments.end(), "updating judge comment for slot 0, judge handle ada"), 3);
    EXPECT_EQ(std::count(comments.begin(), comments.end(), "updating judge comment for slot 1, judge handle bo"), 1);

    globe.playbackEnded();
    EXPECT_EQ(globe.sessionState(), GLOBE_RESULTS);
    EXPECT_TRUE(globe.model().showFinalScores);
    for (const JudgeSlot& judge : globe.model().judges)
        EXPECT_EQ(judge.emoticon, emoticons.getIcon(kEmoticonFinalScore));
    EXPECT_EQ(outlets.withoutMenu(), (Calls{"startReadyCheck"}));
}

// Once the results show, the recording's later events (a judge's live
// comments while scoring) no longer overwrite the final comments.
TEST_F(GlobeTest, AnObserversFinalCommentsStayOnceTheResultsShow)
{
    JudgeSession session = makeSession(false, false);
    session.judgeEvents[0] = "0.1\tada\t3\tgo on\n2\tada\t11\tstop\n3\tada\t11\t";
    playToPerformance(false, false, session);
    frames(10);
    globe.playbackEnded();
    ASSERT_EQ(globe.sessionState(), GLOBE_RESULTS);
    const auto countComments = [&] {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), "updating judge comment for slot 0, judge handle ada");
    };
    const auto shown = countComments();
    EXPECT_EQ(shown, 2) << "the live comment, then the final one";
    frames(30 * 4);
    EXPECT_EQ(countComments(), shown) << "no later event redraws the bubble";
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(kEmoticonFinalScore));
}

// After a pause the events already due come one per stream per frame.
TEST_F(GlobeTest, PastEventsCatchUpOnePerStreamPerFrame)
{
    JudgeSession session = makeSession(false, false);
    session.judgeEvents[0] = "0.1\tada\t1\ta\n0.2\tada\t2\tb\n0.3\tada\t3\tc";
    playToPerformance(false, false, session);
    globe_test::g_mediaTime += 5.0;
    frame();
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(1));
    frame();
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(2));
    frame();
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(3));
    EXPECT_TRUE(globe.model().replay[0].ended);
}

TEST_F(GlobeTest, CancelAndAlertMeByRole)
{
    struct Case {
        const char* role;
        bool judge, live;
        bool alertMe; // release over the alert-me button instead of cancel
        Calls calls;
    } cases[] = {
        {"judge", true, true, false, {"cancelJudgingWithAlert 0", "sessionCancelledJudge"}},
        {"performer", false, true, false, {"cancelJudgingWithAlert 0", "sessionCancelledPerformer"}},
        {"observer", false, false, false, {"cancelJudgingWithAlert 0", "sessionCancelledObserver"}},
        {"performer", false, true, true, {"sessionCancelledAlert", "cancelJudgingWithAlert 1"}},
        // The judge and the observer have no alert-me button.
        {"judge", true, true, true, {}},
        {"observer", false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.alertMe ? " alert-me" : " cancel"));
        globe.terminateSession();
        outlets.calls.clear();
        if (c.judge)
            globe.startJudgeSession();
        else if (c.live)
            globe.startPerformerSession();
        else
            globe.startObserveSession();
        frame();
        const GlobeScene& s = *globe.scene();
        const SGUIElement& button = c.alertMe ? s.alertMeNormal : s.cancelNormal;
        // The middle of the button in portrait points (the group turns with the loading angle).
        const Vector3 group = s.cancelGroup.getPosition();
        const Quaternion turn = s.cancelGroup.getOrientation();
        const Vector3 middle = group + turn * Vector3(button.rect.x + button.rect.width / 2,
                                                      button.rect.y + button.rect.height / 2, 0);
        touchPortrait(middle.x, middle.y);
        EXPECT_EQ(globe.model().cancelPressed, !c.alertMe);
        EXPECT_EQ(globe.model().alertMePressed, c.alertMe && !c.judge && c.live);
        release();
        EXPECT_EQ(outlets.withoutMenu(), c.calls);
        EXPECT_EQ(globe.sessionState(), c.calls.empty() ? GLOBE_LOADING : GLOBE_IDLE);
    }
}

TEST_F(GlobeTest, TheCancelButtonSitsWhereTheRoleWantsIt)
{
    globe.startPerformerSession();
    EXPECT_EQ(globe.scene()->cancelNormal.rect.x, -128);
    EXPECT_EQ(globe.scene()->cancelNormal.rect.y, 30);
    EXPECT_TRUE(globe.scene()->alertMeNormal.isVisible());
    EXPECT_TRUE(globe.scene()->performerNote.isVisible());
    globe.terminateSession();
    globe.startObserveSession();
    EXPECT_EQ(globe.scene()->cancelNormal.rect.x, -45.5f);
    EXPECT_EQ(globe.scene()->cancelNormal.rect.y, 50);
    EXPECT_FALSE(globe.scene()->performerNote.isVisible());
    // A second start while loading changes nothing.
    globe.startPerformerSession();
    EXPECT_FALSE(globe.model().liveSession);
}

TEST_F(GlobeTest, SimulatedCancelWorksFromAnyState)
{
    const JudgeSession session = makeSession(false, false);
    playToPerformance(false, false, session);
    outlets.calls.clear();
    globe.simulateHitCancel();
    EXPECT_EQ(globe.sessionState(), GLOBE_IDLE);
    EXPECT_EQ(outlets.withoutMenu(), (Calls{"cancelJudgingWithAlert 0", "sessionCancelledObserver"}));
}

TEST_F(GlobeTest, TheHeartGoesOncePerSessionAndOnlyFromAnObserver)
{
    const JudgeSession watched = makeSession(false, false);
    playToPerformance(false, false, watched);
    tapLandscape(240, 40);
    tapLandscape(240, 40);
    EXPECT_EQ(outlets.count("observerHeart"), 1);
    EXPECT_TRUE(globe.model().hearted);

    // A new session may send its own heart.
    globe.terminateSession();
    playToPerformance(false, false, watched);
    EXPECT_FALSE(globe.model().hearted);
    tapLandscape(240, 40);
    EXPECT_EQ(outlets.count("observerHeart"), 2);

    const JudgeSession live = makeSession(false, true);
    globe.terminateSession();
    playToPerformance(false, true, live);
    tapLandscape(240, 40);
    EXPECT_EQ(outlets.count("observerHeart"), 2);
}

TEST_F(GlobeTest, TheSliderKeepsItsValueBetweenSessionsAndSnapsOnlyWithoutAFinger)
{
    const JudgeSession session = makeSession(true, true);
    playToPerformance(true, true, session);
    globe.playbackEnded();
    frames(3);
    // Untouched, the slider confirms what it had at load: 1.
    tapLandscape(240, 289);
    globe.playerCommentUpdate(nullptr);
    EXPECT_EQ(outlets.calls.back(), "pingJudgingMenuButton 1");
    EXPECT_EQ(outlets.withoutMenu().back(), "finalScoreSubmit 1 ");

    globe.terminateSession();
    playToPerformance(true, true, session);
    globe.playbackEnded();
    touchLandscape(sliderThumbXFor(6.4f), 100);
    frames(20);
    EXPECT_NEAR(globe.model().sliderValue, 6.4f, 1e-3);
    release();
    frames(60);
    EXPECT_NEAR(globe.model().sliderValue, 6, 1e-3);
    // A touch low on the screen (Y >= 240) outside OK leaves the slider alone.
    touchLandscape(400, 250);
    EXPECT_NEAR(globe.model().sliderValue, 6, 1e-3);
    release();
    tapLandscape(240, 289);
    globe.playerCommentUpdate("six");
    EXPECT_EQ(outlets.withoutMenu().back(), "finalScoreSubmit 6 six");

    // The next session starts where this one left the slider.
    globe.terminateSession();
    playToPerformance(true, true, session);
    EXPECT_NEAR(globe.model().sliderValue, 6, 1e-3);
}

TEST_F(GlobeTest, TheOpenPickerAnswersOnlyInsideItsCells)
{
    const JudgeSession session = makeSession(true, true);
    playToPerformance(true, true, session);
    tapLandscape(240, 250);
    ASSERT_TRUE(globe.model().pickerOpen);
    const std::pair<float, float> nothing[] = {{50, 250}, {430, 250}, {240, 200}, {420, 236}};
    for (auto [X, Y] : nothing) {
        tapLandscape(X, Y);
        EXPECT_TRUE(globe.model().pickerOpen) << X << "," << Y;
    }
    EXPECT_EQ(outlets.withoutMenu(), (Calls{"startReadyCheck"}));
    tapLandscape(384, 296);
    EXPECT_FALSE(globe.model().pickerOpen);
    EXPECT_EQ(outlets.withoutMenu().back(), "judgeEmoticonUpdate me 11");
}

TEST_F(GlobeTest, APulseRestartsOnAChangeButNotForTheSameEmoticon)
{
    const JudgeSession session = makeSession(true, true);
    playToPerformance(true, true, session);
    globe.updateJudgeEmoticon("bo", 3);
    EXPECT_EQ(globe.model().judges[1].iconPulse, 1.0f);
    frames(10);
    EXPECT_NEAR(globe.model().judges[1].iconPulse, 0.5f, 1e-4);
    globe.updateJudgeEmoticon("bo", 4);
    EXPECT_EQ(globe.model().judges[1].iconPulse, 1.0f);
    frames(20);
    EXPECT_EQ(globe.model().judges[1].iconPulse, 0.0f) << "the pulse fades in 20 frames";

    // The own judge choosing what it shows: sent again, no pulse.
    tapLandscape(240, 250);
    tapLandscape(84, 236);
    EXPECT_EQ(globe.model().judges[0].iconPulse, 1.0f);
    frames(20);
    tapLandscape(240, 250);
    tapLandscape(84, 236);
    EXPECT_EQ(globe.model().judges[0].iconPulse, 0.0f);
    EXPECT_EQ(outlets.count("judgeEmoticonUpdate me 0"), 2);

    // Unknown ids and handles leave the emoticons as they were.
    globe.updateJudgeEmoticon("bo", 12);
    globe.updateJudgeEmoticon("nobody", 1);
    EXPECT_EQ(globe.model().judges[1].emoticon, emoticons.getIcon(4));
    // Outside the performance the network manager's emoticons are ignored.
    globe.playbackEnded();
    globe.updateJudgeEmoticon("bo", 1);
    EXPECT_EQ(globe.model().judges[1].emoticon, emoticons.getIcon(4));
}

TEST_F(GlobeTest, TheSongTimeCrossesAMinuteStraightTo059)
{
    const JudgeSession session = makeSession(false, true);
    playToPerformance(false, true, session);
    globe.setSongTime(60.02f);
    EXPECT_EQ(globe.model().minutesShown, 1);
    EXPECT_EQ(globe.model().secondsShown, 0);
    frame(0.01f);
    EXPECT_EQ(globe.model().minutesShown, 1);
    frame(0.02f);
    EXPECT_EQ(globe.model().minutesShown, 0);
    EXPECT_EQ(globe.model().secondsShown, 59);
}

TEST_F(GlobeTest, PanelsOpenDuringTheCountdownAndThePerformerPanelAfter)
{
    const JudgeSession session = makeSession(false, false);
    playToPerformance(false, false, session);
    EXPECT_FALSE(globe.model().panelOpen[1]);
    frames(3 * 30); // countdown 8 -> 5
    EXPECT_TRUE(globe.model().panelOpen[1]);
    frames(6 * 30);
    EXPECT_FALSE(globe.model().panelOpen[1]);
    EXPECT_TRUE(globe.model().performerPanel);
    EXPECT_EQ(globe.model().observerHintTimer, 0.0f);
    EXPECT_NEAR(globe.scene()->judgeScreenNode[1].getPosition().x, -146, 1);
    // A tap on judge 1's seat opens its panel, which slides in to x 4.
    tapLandscape(150, 80);
    EXPECT_TRUE(globe.model().panelOpen[1]);
    frames(40);
    EXPECT_NEAR(globe.scene()->judgeScreenNode[1].getPosition().x, 4, 0.5);
    // Its report area reports that judge.
    tapLandscape(4 + 60, 100 + 60);
    EXPECT_EQ(outlets.withoutMenu().back(), "reportAbuse bo");
}

TEST_F(GlobeTest, RecordsAndCallsThatChangeNothing)
{
    globe.newJudgeSession(static_cast<const JudgeSession*>(nullptr));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Session object is NULL, aborting."}));
    EXPECT_EQ(globe.model().judgeCount, 0);
    globe.loadingCompleted(); // idle: ignored
    EXPECT_EQ(globe.sessionState(), GLOBE_IDLE);
    globe.updateJudgeComment("nobody", "hello");
    globe.updateJudgeFinalScore("nobody", 3);
    globe.updateNrOfJudges(7);
    EXPECT_EQ(globe.model().judgesFound, 3);
}

// The note level may be written from another thread while frames run.
TEST_F(GlobeTest, NotesWrittenFromAnotherThreadStayInRange)
{
    const JudgeSession session = makeSession(false, false);
    playToPerformance(false, false, session);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done.load(); ++i) {
            if (i % 3 == 2)
                globe.setNoteOff();
            else
                globe.setNoteOn(float(i % 200) / 100.0f - 0.5f);
        }
    });
    for (int i = 0; i < 60; ++i) {
        frame();
        const float level = globe.noteLevel();
        EXPECT_GE(level, 0.0f);
        EXPECT_LE(level, 1.0f);
    }
    done = true;
    writer.join();
}

} // namespace

namespace {

// Handles, comments and song names come from the server: they are drawn as
// plain text (markup shows as its characters) and reach the log as
// arguments, never as the format.
TEST_F(GlobeTest, ServerTextIsDrawnPlainAndLoggedAsAnArgument)
{
    JudgeSession session = makeSession(false, false);
    const std::string hostile = "%s%n%x<b>bo</b>";
    session.judges[1].name = hostile;
    session.song.name = "<span foreground=\"red\">%d</span>";
    session.performer.name = "%s%s%s";
    playToPerformance(false, false, session);
    log.lines().clear();

    globe.updateJudgeEmoticon(hostile, 3);
    globe.updateJudgeComment(hostile, "<i></i>");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"setting icon for judge:" + hostile,
                                                      "updating judge comment for slot 1, judge handle " + hostile}));
    // Drawn as text, the markup-only comment leaves ink in its bubble.
    const SGText& comment = globe.scene()->commentText[1];
    size_t ink = 0;
    for (size_t i = 3; i < comment.pixels.size(); i += 4)
        ink += comment.pixels[i] > 0;
    EXPECT_GT(ink, 40u);
    EXPECT_TRUE(globe.model().commentVisible[1]);
}

// An emoji in a comment shows in its colours in the bubble, beside the
// black text, not as a box of hexadecimal digits.
TEST_F(GlobeTest, EmojiInACommentShowInColour)
{
    const JudgeSession session = makeSession(false, false);
    playToPerformance(false, false, session);
    globe.updateJudgeComment(session.judges[1].name, "bravo \U0001F3BA");
    const SGText& comment = globe.scene()->commentText[1];
    size_t brass = 0; // red well above blue, premultiplied
    for (size_t i = 0; i + 3 < comment.pixels.size(); i += 4)
        brass += comment.pixels[i] >= 120 && comment.pixels[i] - comment.pixels[i + 2] >= 80;
    EXPECT_GT(brass, 20u);
}

} // namespace
