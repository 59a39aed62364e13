// The mode controller on a headless OpenGL ES context: the countdown, the
// touches and the bridge's touch flag, the song and Arena modes, the frame's
// call order, the busy rule and the bridge delegate's forwarding.
#include "PSLController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PSLPrefs.h"
#include "PSLRuruBridge.h"
#include "PSLRuruBridgeDelegateImpl.h"
#include "PSLSceneTrace.h"
#include "SceneOutlets.h"
#include "TQMediaClock.h"
#include "sg_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// Each scene call as "name arg arg ...", arguments with %g.
struct TraceRecorder : PSLSceneTrace {
    // Expected strings depend on %g here: it keeps six significant digits and drops trailing
    // zeros, so 1.0f / 30.0f is recorded as "0.0333333", 0.25 as "0.25" and a count of 2 as "2".
    // Changing the format means changing the literals in the tests below.
    void call(const char* what, std::initializer_list<double> args) override
    {
        std::string line = what;
        for (double a : args) {
            // The longest text %g gives for a double, such as "-1.79769e+308", is 13 characters,
            // so with the space and the terminator it fits in 32.
            char buf[32];
            std::snprintf(buf, sizeof buf, " %g", a);
            line += buf;
        }
        calls.push_back(line);
    }
    // The calls whose names start with one of the prefixes.
    Calls only(std::initializer_list<const char*> prefixes) const
    {
        // The result keeps the recorded order, so comparing it with a list also checks the
        // sequence. rfind with position 0 can match only at the start of the string, which makes
        // it a prefix test.
        Calls out;
        for (const std::string& c : calls)
            for (const char* p : prefixes)
                if (c.rfind(p, 0) == 0) {
                    out.push_back(c);
                    // Leaves the prefix loop after the first match, so a call that fits two of the
                    // prefixes is listed once.
                    break;
                }
        return out;
    }
    // Grows until a test clears it. Comparisons of the whole list therefore cover everything since
    // the last clear, and a stray extra call fails them.
    Calls calls;
};

// The application as the controller reaches it: the animation switch and
// the preview ends it is told of.
struct AppStandIn : SceneOutlets {
    bool isAnimating() const override { return animating; }
    void songPreviewEnded() override { ++previewsEnded; }
    const PSLPrefs* playPrefs() const override { return prefs; }
    bool animating = false;
    int previewsEnded = 0;
    // Not owned; a test points it at its own PSLPrefs. While it is null the controller sees no
    // preferences, and the Petal then jumps to the finger instead of easing towards it.
    const PSLPrefs* prefs = nullptr;
};

class ControllerTest : public SGContext {
protected:
    // Half of the 320 by 480 screen points in each direction, so a point (124, 198) is found at
    // pixel (62, 99) of a screenshot. Touches are still given in full screen points.
    int width() const override { return 160; }
    int height() const override { return 240; }

    void SetUp() override
    {
        SGContext::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // again here. The controller then stays null, which the reset in TearDown accepts.
        if (IsSkipped())
            return;
        controller = std::make_unique<PSLController>();
        // The outlets and the trace are attached before loading, so they are in place for whatever
        // loading calls. The clear afterwards lets every test begin with an empty trace.
        controller->setAppOutlets(&app);
        controller->sceneTrace = &trace;
        controller->initOnLoad();
        trace.calls.clear();
    }

    void TearDown() override
    {
        // Destroys the controller while app and trace, which it points to, are still alive. A test
        // may already have reset it, in which case this does nothing.
        controller.reset();
    }

    // One touch event with these points, then one frame's update.
    void touchAndUpdate(std::initializer_list<std::pair<float, float>> points)
    {
        CurrentTouches record;
        for (const auto& p : points)
            record.add(p.first, p.second);
        // touchEvent only stores the record; the update that follows hands it to the scene.
        // Without that update the trace would stay empty.
        controller->touchEvent(record);
        controller->update(1.0f / 30.0f);
    }

    bool markersKeepTheirMode()
    {
        // Probes whether a preview switches the markers to preview mode, then puts the markers
        // alone back in free play. The controller's own preview is not ended here, and
        // setFreeplayMode adds an entry to the trace, so callers that compare the trace clear it
        // afterwards.
        controller->previewCurrentSong();
        bool kept = controller->markers.mode() == CircleMarkers::kPreviewMode;
        controller->markers.setFreeplayMode();
        return kept;
    }

    AppStandIn app;
    TraceRecorder trace;
    std::unique_ptr<PSLController> controller;
};

// What a play-mode frame draws before the music box and the overlay.
const Calls kPlayScene = {
    "camera.applyCamera", "light.applyLight", "markers.render", "valves.render",
    "petal.render",       "clearDepth",       "light.applyLight",
};

TEST_F(ControllerTest, LoadingEndsInPlayModeWithTheSharedTexturesAndTheSceneCamera)
{
    EXPECT_EQ(controller->getMode(), PSLController::kPlayMode);
    EXPECT_TRUE(controller->isLoaded());
    EXPECT_NE(controller->woodTexture, 0u);
    EXPECT_NE(controller->backgroundTexture, 0u);
    EXPECT_NE(controller->petalTexture, 0u);
    EXPECT_NE(controller->glowTexture, 0u);
    EXPECT_FLOAT_EQ(controller->camera.fov, 25.0f);
    EXPECT_FLOAT_EQ(controller->camera.eyeTarget[2], 330.0f);
    EXPECT_FLOAT_EQ(controller->camera.zNear, 20.0f);
    EXPECT_FLOAT_EQ(controller->camera.zFar, 800.0f);
    EXPECT_FLOAT_EQ(controller->light.position[3], 0.0f); // directional

    // A second load changes nothing, not even a mode switched meanwhile.
    controller->goGlobeMode();
    // The mode was moved away from play mode first because loading ends in play mode: a second
    // load that ran in full would show up as a switch back.
    controller->initOnLoad();
    EXPECT_EQ(controller->getMode(), PSLController::kGlobeMode);
}

TEST_F(ControllerTest, CountdownShowsThreeTwoOneAndEndsBelowZero)
{
    // A performance starts from the Arena (globe mode).
    controller->goGlobeMode();
    // Globe mode has to come first, since goPerformSongMode starts no countdown from play mode.
    // The call itself then switches the controller to play mode.
    controller->enterInstrument();
    controller->goPerformSongMode();
    ASSERT_EQ(controller->getMode(), PSLController::kPlayMode);
    ASSERT_TRUE(controller->isPerforming());
    ASSERT_TRUE(controller->countdown().countdownActive);
    EXPECT_FLOAT_EQ(controller->countdown().countdownTime, 3.0f);

    struct Step {
        float dt;
        float left;
        int digit;          // -1: no overlay
        const char* drawn;  // the overlay's digit call, or null
    };
    // The steps build on each other: 3.0 - 0.5 = 2.5, then 2.5 - 2.0 = 0.5, then 0.5 - 0.51 =
    // -0.01. The digit is an index that starts at 0 in the first second, so 2.5 s left gives 0 and
    // 0.5 s left gives 2. Reordering or removing a row changes the expected values of the rows
    // after it.
    const Step steps[] = {
        {0.5f, 2.5f, 0, "countdown.digit 0"},
        {2.0f, 0.5f, 2, "countdown.digit 2"},
        {0.51f, -0.01f, -1, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.left << " s left");
        controller->update(s.dt);
        // A tolerance is needed because 0.51 has no exact float value, so the difference is only
        // close to -0.01.
        EXPECT_NEAR(controller->countdown().countdownTime, s.left, 1e-6);
        EXPECT_EQ(controller->countdownDigitShown(), s.digit);
        trace.calls.clear();
        controller->render();
        Calls overlay = trace.only({"countdown."});
        // A null entry demands that no countdown call at all is made, neither the frame nor a
        // digit.
        if (s.drawn)
            EXPECT_EQ(overlay, (Calls{"countdown.frame", s.drawn}));
        else
            EXPECT_TRUE(overlay.empty());
    }
    EXPECT_FALSE(controller->countdown().countdownActive);
    EXPECT_TRUE(controller->isPerforming()); // the performance goes on without its overlay
}

struct OverlayCase {
    const char* name;
    bool entered; // the instrument was entered before the performance
};
// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class CountdownOverlayTest : public ControllerTest, public testing::WithParamInterface<OverlayCase> {};

// The last argument turns the case name into the test's name suffix. GoogleTest accepts only
// letters, digits and underscores there, so a new case needs a name without spaces.
INSTANTIATE_TEST_SUITE_P(Instrument, CountdownOverlayTest,
                         testing::Values(OverlayCase{"Entered", true}, OverlayCase{"NotEntered", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(CountdownOverlayTest, DigitIsDrawnFromItsSheet)
{
    controller->goGlobeMode();
    if (GetParam().entered)
        controller->enterInstrument();
    controller->goPerformSongMode();
    // Half a second in, 2.5 s are left, so the overlay shows digit index 0 when the frame is
    // drawn.
    controller->update(0.5f);
    controller->render();
    std::vector<uint8_t> shot = screenshot();
    // The digit's quad, (124, 198) to (196, 282) in screen points, half size
    // here: the glyph's strokes, and the frame's dark inside around them.
    int bright = 0, dark = 0;
    // The bounds are the quad's points halved: 198 / 2 = 99 to 282 / 2 = 141 and 124 / 2 = 62 to
    // 196 / 2 = 98, which makes 42 rows of 36 pixels, 1512 in all.
    for (int y = 99; y < 141; ++y)
        for (int x = 62; x < 98; ++x) {
            const uint8_t* p = pixel(shot, x, y);
            // Blue is left out of the bright test, so yellowish strokes count as well as white
            // ones. Pixels between the two limits, such as blended edges, count as neither.
            if (p[0] > 160 && p[1] > 140)
                ++bright;
            else if (p[0] < 60 && p[1] < 60 && p[2] < 60)
                ++dark;
        }
    // Both counts are needed: a quad filled with one bright colour would leave dark at 0, and one
    // that drew nothing over a dark frame would leave bright at 0.
    EXPECT_GT(bright, 20) << "no digit strokes in the overlay";
    EXPECT_GT(dark, 200) << "the digit is not cut from its sheet";
}

TEST_F(ControllerTest, PerformInPlayModeStartsNoCountdownAndKeepsTheSongState)
{
    controller->previewCurrentSong();
    // The request is ignored as a whole in play mode: it neither sets the performing state nor
    // ends the running preview.
    controller->goPerformSongMode();
    EXPECT_FALSE(controller->isPerforming());
    EXPECT_FALSE(controller->countdown().countdownActive);
    EXPECT_TRUE(controller->isPreviewing());
    EXPECT_EQ(controller->countdownDigitShown(), -1);
    controller->update(0.1f);
    controller->render();
    EXPECT_TRUE(trace.only({"countdown."}).empty());
}

TEST_F(ControllerTest, SongModesClearEachOther)
{
    controller->goGlobeMode();
    controller->goPerformSongMode();
    // Practising ends the performance together with its countdown, so no overlay is left running
    // for a song that is no longer performed.
    controller->practiceCurrentSong();
    EXPECT_TRUE(controller->isPracticing());
    EXPECT_FALSE(controller->isPerforming());
    EXPECT_FALSE(controller->countdown().countdownActive);
    controller->previewCurrentSong();
    EXPECT_TRUE(controller->isPreviewing());
    EXPECT_FALSE(controller->isPracticing());
}

struct TouchCase {
    const char* name;
    std::vector<std::pair<float, float>> points;
    Calls calls;
    bool touchOn;
};

TEST_F(ControllerTest, SlideTouchesMoveTheInstrumentAndSetTheBridgesTouchFlag)
{
    // Nothing passes the bridge to the controller; it finds the one that exists. The test without
    // a bridge relies on PSLRuruBridge::instance() being null when no such object is alive.
    PSLRuruBridge bridge;
    // A finger plays the slide when its x is greater than 180; 180 itself still belongs to the
    // valves. Slide fingers go to the Petal and then the markers, one finger after the other, and
    // noTouch is sent when none of the fingers is on the slide. The valves get the whole record,
    // slide fingers included, which is why the three-finger row expects "valves.touchEvent 3".
    const TouchCase cases[] = {
        {"on the zone's edge", {{180.0f, 300.0f}}, {"markers.noTouch", "valves.touchEvent 1"}, false},
        {"just right of the edge",
         {{180.5f, 300.0f}},
         {"petal.setCurrentTouchPos 180.5 300", "markers.setCurrentTouchPos 180.5 300", "valves.touchEvent 1"},
         true},
        {"a valve and two slide fingers, in record order",
         {{100.0f, 200.0f}, {250.0f, 320.0f}, {200.0f, 100.0f}},
         {"petal.setCurrentTouchPos 250 320", "markers.setCurrentTouchPos 250 320", "petal.setCurrentTouchPos 200 100",
          "markers.setCurrentTouchPos 200 100", "valves.touchEvent 3"},
         true},
        {"all fingers up", {}, {"markers.noTouch", "valves.touchEvent 0"}, false},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the flag at the opposite of the expected value, so a controller that never writes
        // it fails the row.
        bridge.touchOn = !c.touchOn;
        CurrentTouches record;
        for (const auto& p : c.points)
            record.add(p.first, p.second);
        controller->touchEvent(record);
        EXPECT_TRUE(trace.calls.empty()) << "touches are read by the next update, not at once";
        controller->update(1.0f / 30.0f);
        EXPECT_EQ(trace.only({"petal.setCurrentTouchPos", "markers.setCurrentTouchPos", "markers.noTouch", "valves.touchEvent"}),
                  (Calls{c.calls.begin(), c.calls.end()}));
        EXPECT_EQ(bridge.touchOn.load(), c.touchOn);
        trace.calls.clear();
        // No new event: the next frame delivers nothing again.
        controller->update(1.0f / 30.0f);
        EXPECT_TRUE(trace.only({"petal.setCurrentTouchPos", "markers.noTouch", "valves.touchEvent"}).empty());
        trace.calls.clear();
    }
}

TEST_F(ControllerTest, TouchesWithoutABridgeStillReachTheScene)
{
    ASSERT_EQ(PSLRuruBridge::instance(), nullptr);
    touchAndUpdate({{250.0f, 300.0f}});
    EXPECT_EQ(trace.only({"petal.setCurrentTouchPos"}), (Calls{"petal.setCurrentTouchPos 250 300"}));
}

// At namespace scope because the time source set below is a lambda without captures, which can
// reach a variable like this but no local one.
double gPiecesMediaTime = 0.0;

// The play pieces reach each other through the controller that owns them: a
// pressed valve colours the note markers' pegs, a preview's next note marks
// its valve and moves the slide to it, and the Petal follows the finger as
// the application's preferences say.
TEST_F(ControllerTest, ThePiecesReachEachOtherAndTheApplicationThroughTheController)
{
    touchAndUpdate({{60.0f, 190.0f}}); // the lower valve
    EXPECT_EQ(controller->markers.pegOctave(), 1);
    touchAndUpdate({{60.0f, 90.0f}}); // the upper one
    EXPECT_EQ(controller->markers.pegOctave(), -1);

    gPiecesMediaTime = 10.0;
    // Puts the clock in the test's hands. The values used, 10.0, 11.59375 (11 + 19/32) and a frame
    // of 1/32, are exact in binary, so rounding cannot move the note in or out of the window.
    setMediaTimeSource([] { return gPiecesMediaTime; });
    controller->previewCurrentSong();
    controller->markers.resetMelody(10.0);
    controller->markers.addNote(4.0f, 0.0f, 0.5f, +1); // at y 190, 5 s on
    gPiecesMediaTime = 11.59375;                        // in the window
    controller->update(1.0f / 32);
    // The source is shared by the whole process, so it is taken away again as soon as the update
    // has run; later tests would otherwise read a stopped clock.
    setMediaTimeSource(nullptr);
    EXPECT_TRUE(controller->valves.lowerMarked());
    EXPECT_FALSE(controller->valves.upperMarked());
    // The slide's target lies 25 points less than the y it is sent to: the note at 190 gives 165,
    // and below a finger at 400 gives 375 and one at 100 gives 75.
    EXPECT_FLOAT_EQ(controller->petal.targetSlideHeight(), 190.0f - 25.0f);
    // Touches are dropped during a preview, so the preview has to end before the finger can move
    // the slide.
    controller->enterFreePlay();

    // Wind mode (no preferences) jumps to the finger; touch mode eases.
    touchAndUpdate({{250.0f, 400.0f}});
    EXPECT_FLOAT_EQ(controller->petal.currentSlideHeight(), 375.0f);
    PSLPrefs prefs;
    prefs.touchMode = 1;
    app.prefs = &prefs;
    // The slide rests at 375 from the step before. After one frame the target is already 75, while
    // the current height is still on its way there, so it must be above 75.
    touchAndUpdate({{250.0f, 100.0f}});
    EXPECT_FLOAT_EQ(controller->petal.targetSlideHeight(), 75.0f);
    EXPECT_GT(controller->petal.currentSlideHeight(), 75.0f);
}

TEST_F(ControllerTest, PreviewDropsEveryTouchEvenTheValves)
{
    ASSERT_TRUE(markersKeepTheirMode()) << "a preview puts the note markers in their preview mode";
    PSLRuruBridge bridge;
    bridge.touchOn = true;
    controller->previewCurrentSong();
    touchAndUpdate({{250.0f, 300.0f}, {40.0f, 300.0f}});
    EXPECT_TRUE(trace.only({"petal.setCurrentTouchPos", "markers.setCurrentTouchPos", "markers.noTouch", "valves.touchEvent"}).empty());
    EXPECT_TRUE(bridge.touchOn.load());

    // When the preview ends the markers go to free play and touches count again.
    controller->afterSplashScreen();
    controller->getBridgeDelegate()->previewEnded();
    trace.calls.clear();
    // This finger is in the valves' zone, so delivering it turns the flag off. Since the flag was
    // true until now, the change shows that touches get through again.
    touchAndUpdate({{40.0f, 300.0f}});
    EXPECT_EQ(trace.only({"valves.touchEvent"}), (Calls{"valves.touchEvent 1"}));
    EXPECT_FALSE(bridge.touchOn.load());
}

TEST_F(ControllerTest, GlobeModeGivesTheGlobeTheWholeRecordAndNothingElse)
{
    PSLRuruBridge bridge;
    bridge.touchOn = true;
    controller->goGlobeMode();
    trace.calls.clear();
    touchAndUpdate({{250.0f, 300.0f}, {40.0f, 300.0f}});
    EXPECT_EQ(trace.calls, (Calls{"globe.touchEvent 2", "globe.update 0.0333333"}));
    EXPECT_TRUE(bridge.touchOn.load());
}

// A finger put down and lifted between two frames (a quick tap, a slow
// frame) reaches the globe down, then lifted; moves between frames only
// leave the latest record.
TEST_F(ControllerTest, AQuickTapBetweenFramesIsSeenDownThenUp)
{
    controller->goGlobeMode();
    trace.calls.clear();
    CurrentTouches down, moved, up;
    down.add(100, 200);
    moved.add(110, 210);
    // The three records hold 1, 1 and 0 fingers. The move takes the place of the record before it,
    // but the lift is kept for a frame of its own, so the first update delivers 1, the second 0
    // and the third nothing. The trace shows the finger count, not the position.
    controller->touchEvent(down);
    controller->touchEvent(moved);
    controller->touchEvent(up);
    controller->update(1.0f / 30.0f);
    controller->update(1.0f / 30.0f);
    controller->update(1.0f / 30.0f);
    EXPECT_EQ(trace.only({"globe.touchEvent"}), (Calls{"globe.touchEvent 1", "globe.touchEvent 0"}));
}

TEST_F(ControllerTest, FirstGlobeModeLoadsTheGlobeLaterOnesOnlySwitch)
{
    controller->goGlobeMode();
    EXPECT_EQ(controller->getMode(), PSLController::kGlobeMode);
    EXPECT_EQ(trace.calls, (Calls{"emoticons.initOnLoad", "globe.initOnLoad"}));
    EXPECT_TRUE(controller->globe.isLoaded());
    EXPECT_TRUE(controller->emoticons.isLoaded());

    // With the trace empty, going to play mode and back must add nothing, so a repeated load of
    // the globe or the emoticons would be caught.
    trace.calls.clear();
    controller->goGlobeMode();
    controller->goPlayMode();
    EXPECT_EQ(controller->getMode(), PSLController::kPlayMode);
    controller->goGlobeMode();
    EXPECT_EQ(controller->getMode(), PSLController::kGlobeMode);
    EXPECT_TRUE(trace.calls.empty());
}

TEST_F(ControllerTest, ArenaSessionsStartOnlyInGlobeMode)
{
    controller->goJudgeSongMode();
    controller->goObserveJudgeSongMode();
    EXPECT_EQ(controller->getMode(), PSLController::kPlayMode);
    EXPECT_EQ(controller->globe.sessionState(), GLOBE_IDLE);
    EXPECT_TRUE(trace.only({"globe."}).empty());

    controller->goGlobeMode();
    trace.calls.clear();
    controller->goJudgeSongMode();
    EXPECT_EQ(trace.calls, (Calls{"globe.startJudgeSession"}));
    EXPECT_EQ(controller->globe.sessionState(), GLOBE_LOADING);
    // Returns the session to idle, so that the loading state seen next can come only from the
    // observe request.
    controller->terminateArenaSession();
    EXPECT_EQ(controller->globe.sessionState(), GLOBE_IDLE);
    controller->goObserveJudgeSongMode();
    EXPECT_EQ(controller->globe.sessionState(), GLOBE_LOADING);
}

TEST_F(ControllerTest, PerformerObserveEntersGlobeModeFromPlayWithTheGlobeLoaded)
{
    controller->goPerformerObserveSongMode();
    // Unlike the judge and observe requests, this one works from play mode: it switches to globe
    // mode itself and loads what that mode needs before it starts the session.
    EXPECT_EQ(controller->getMode(), PSLController::kGlobeMode);
    EXPECT_EQ(controller->globe.sessionState(), GLOBE_LOADING);
    // The globe is drawn and updated from now on, so it was loaded first.
    EXPECT_EQ(trace.calls, (Calls{"emoticons.initOnLoad", "globe.initOnLoad", "globe.startPerformerSession"}));
    EXPECT_TRUE(controller->globe.isLoaded());
}

TEST_F(ControllerTest, PlayFrameUpdatesAndDrawsInOrder)
{
    controller->update(0.25f);
    EXPECT_EQ(trace.calls, (Calls{"petal.update 0.25", "musicBox.update 0.25", "markers.update 0.25", "valves.update 0.25"}));

    trace.calls.clear();
    controller->render();
    EXPECT_EQ(trace.calls, kPlayScene) << "free play draws no music box";

    ASSERT_TRUE(markersKeepTheirMode());
    controller->previewCurrentSong();
    trace.calls.clear();
    controller->render();
    Calls expected = kPlayScene;
    expected.push_back("musicBox.render");
    EXPECT_EQ(trace.calls, expected);

    controller->goGlobeMode();
    controller->goPerformSongMode();
    trace.calls.clear();
    controller->render();
    // While performing, the frame is compared by its first seven calls, the length of kPlayScene,
    // and its last two. What is drawn between them is left open. No update has run, so 3.0 s are
    // left and the digit index is 0.
    Calls tail(trace.calls.end() - 2, trace.calls.end());
    EXPECT_EQ(tail, (Calls{"countdown.frame", "countdown.digit 0"})) << "the overlay comes last";
    EXPECT_EQ(Calls(trace.calls.begin(), trace.calls.begin() + 7), kPlayScene);
}

TEST_F(ControllerTest, GlobeFrameOnlyUpdatesAndDrawsTheGlobe)
{
    controller->goGlobeMode();
    trace.calls.clear();
    controller->update(0.5f);
    controller->render();
    EXPECT_EQ(trace.calls, (Calls{"globe.update 0.5", "globe.render"}));
}

TEST_F(ControllerTest, CountdownOverlayLeavesTheMatrixStacksAsItFoundThem)
{
    controller->goGlobeMode();
    controller->goPerformSongMode();
    controller->render();
    // The overlay leaves its 2-D matrices behind it.
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // OpenGL starts each stack with one matrix, so a depth of 1 means every push was matched by a
    // pop. A surplus pop would raise an error, which the last check catches.
    EXPECT_EQ(depth, 1);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

struct BusyCase {
    bool idEntry, judge, upload, screen;
    bool globe;        // globe mode (else play mode)
    bool globeSession; // the globe's session runs
    bool animating;
    bool busy;
};

TEST_F(ControllerTest, UserIsBusyPerFlagsModeGlobeSessionAndMainLoop)
{
    const BusyCase cases[] = {
        // play mode: the main loop decides
        {false, false, false, false, false, false, false, false},
        {false, false, false, false, false, false, true, true},
        // any flag decides in either mode
        {true, false, false, false, false, false, false, true},
        {false, true, false, false, false, false, false, true},
        {false, false, true, false, false, false, false, true},
        {false, false, false, true, false, false, false, true},
        {false, false, false, true, true, false, false, true},
        // globe mode: the session decides, the main loop does not
        {false, false, false, false, true, false, true, false},
        {false, false, false, false, true, true, false, true},
    };
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "idEntry " << c.idEntry << " judge " << c.judge << " upload " << c.upload
                                        << " screen " << c.screen << " globe " << c.globe << " session "
                                        << c.globeSession << " animating " << c.animating);
        PSLController fresh;
        fresh.setAppOutlets(&app);
        fresh.initOnLoad();
        fresh.idEntryActive = c.idEntry;
        fresh.judgeRequested = c.judge;
        fresh.uploadPending = c.upload;
        fresh.screenShown = c.screen;
        // Globe mode must be entered before the session is asked for, because goJudgeSongMode does
        // nothing in play mode. A row with globeSession set therefore needs globe set too.
        if (c.globe)
            fresh.goGlobeMode();
        if (c.globeSession)
            fresh.goJudgeSongMode();
        app.animating = c.animating;
        EXPECT_EQ(fresh.isUserBusy(), c.busy);
    }
    // Before loading, the controller is in neither mode: busy.
    PSLController unloaded;
    EXPECT_TRUE(unloaded.isUserBusy());
}

TEST_F(ControllerTest, AfterSplashTheBridgeDeliversToTheControllersDelegate)
{
    PSLRuruBridge bridge;
    // A value other than the expected 5.0, so the later check proves that afterSplashScreen set
    // the preload time.
    bridge.setMusicBoxPreloadTime(1.0);
    controller->afterSplashScreen();
    ASSERT_NE(controller->getBridgeDelegate(), nullptr);
    EXPECT_EQ(bridge.pslDelegate.load(), controller->getBridgeDelegate());
    EXPECT_DOUBLE_EQ(bridge.musicBoxPreloadTime(), 5.0);

    // A controller that goes away first takes its delegate off the bridge.
    controller.reset();
    EXPECT_EQ(bridge.pslDelegate.load(), nullptr);
}

TEST_F(ControllerTest, AfterSplashWithoutABridgeStillMakesTheDelegate)
{
    controller->afterSplashScreen();
    EXPECT_NE(controller->getBridgeDelegate(), nullptr);
}

TEST_F(ControllerTest, DelegateForwardsNotesToMarkersAndMusicBox)
{
    controller->afterSplashScreen();
    PSLRuruBridgeDelegate* d = controller->getBridgeDelegate();
    // The delegate takes pitch, octave, onset, duration, while the markers take pitch, onset,
    // duration, octave. Four different values make a mix-up of the order visible in the trace.
    d->newMelodyNoteWithPitch(7.5f, -1, 2.0f, 0.25f);
    d->newMusicBoxNoteWithPitch(67, 1.5f, 99.0);
    d->resetMelody(12.25);
    d->resetMusicBox(3.5);
    // Twelve semitones span the slide, so the globe is given 3 / 12 = 0.25.
    d->snippetNotePitch(3.0f); // semitones above the root: a quarter of the slide
    d->snippetNoteOff();
    EXPECT_EQ(trace.calls, (Calls{
                               "markers.addNote 7.5 2 0.25 -1", // pitch, onset, duration, octave
                               "musicBox.addNote 67 1.5",       // the media time is not passed on
                               "markers.resetMelody 12.25",
                               "musicBox.resetMusicBox 3.5",
                               "globe.setNoteOn 0.25",
                               "globe.setNoteOff",
                           }));
}

TEST_F(ControllerTest, PreviewEndGoesToFreePlayAndTellsTheApplication)
{
    controller->afterSplashScreen();
    PSLRuruBridgeDelegate* d = controller->getBridgeDelegate();

    controller->previewCurrentSong();
    // The trace was not cleared after the splash or the preview call, so the comparison below also
    // shows that neither of them records a call.
    d->previewEnded();
    EXPECT_EQ(trace.calls, (Calls{"markers.setFreeplayMode"})) << "no globe playback in play mode";
    EXPECT_EQ(controller->markers.mode(), CircleMarkers::kFreeplayMode);
    EXPECT_EQ(app.previewsEnded, 1);

    controller->goGlobeMode();
    trace.calls.clear();
    // No new preview was started; the delegate passes the end on all the same, so the application
    // counts a second one.
    d->previewEnded();
    EXPECT_EQ(trace.calls, (Calls{"markers.setFreeplayMode", "globe.playbackEnded"}));
    EXPECT_EQ(app.previewsEnded, 2);
}

} // namespace
