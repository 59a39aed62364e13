// The host in this process on an offscreen OpenGL ES 1.1 context: the frame
// step from the media clock, updates only while the application animates,
// the routing of fingers to the views or the scene's touch record (also
// from other threads), and scripts driving the test screen.
#include "PSLAppDelegate.h"
#include "TQMediaClock.h"
#include "UIKeyboard.h"
#include "host.h"
#include "input_router.h"
#include "script.h"
#include "test_screen.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <array>
#include <functional>
#include <thread>
#include "set_up_skip.h"

namespace {

class RecordingScene : public HostScene {
public:
    std::vector<float> steps;
    std::vector<CurrentTouches> records;
    void update(float dt) override { steps.push_back(dt); }
    void touchEvent(CurrentTouches& t) override { records.push_back(t); }
};

class HostFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        installRendererServices();
        RunLoop::setMain(&loop);
        useClockAsMediaTimeSource(&clock); // the media clock steps with the loop
        getAppDelegate()->animating = true;
        std::string error;
        target = makeHeadlessTarget(320, 480, error);
        if (!target)
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << error;
        screen = std::make_unique<TestScreen>();
        host = std::make_unique<PetalHost>(loop, *target, *screen->window, scene, 1.0);
        input = std::make_unique<InputRouter>(*host, loop, *screen->window);
    }
    void TearDown() override
    {
        if (auto* focus = UIResponder::currentFirstResponder())
            focus->resignFirstResponder();
        input.reset();
        host.reset();
        screen.reset();
        target.reset();
        RunLoop::setMain(nullptr);
        unpauseCurrentMediaTime();
        useClockAsMediaTimeSource(nullptr);
        getAppDelegate()->animating = false;
    }
    ManualClock clock{10.0};
    RunLoop loop{clock};
    std::unique_ptr<GLTarget> target;
    RecordingScene scene;
    std::unique_ptr<TestScreen> screen;
    std::unique_ptr<PetalHost> host;
    std::unique_ptr<InputRouter> input;
};

TEST_F(HostFrames, ReportsOpenGlEsCommonLite11)
{
    EXPECT_EQ(GLTarget::glVersion().rfind("OpenGL ES-CM 1.1", 0), 0u) << GLTarget::glVersion();
}

TEST_F(HostFrames, StepIsAThirtiethOnTheFirstFrameAndAfterAStall)
{
    host->drawView();          // first frame
    clock.advance(0.9);
    host->drawView();          // 0.9 s later: taken as it is
    clock.advance(2.0);
    host->drawView();          // after a 2 s stall: a thirtieth again
    host->startAnimation();
    loop.runFor(0.1 + 1e-9);   // three ticks of the 30 Hz timer
    ASSERT_EQ(scene.steps.size(), 6u);
    EXPECT_FLOAT_EQ(scene.steps[0], 1.0f / 30);
    EXPECT_NEAR(scene.steps[1], 0.9, 1e-6);
    EXPECT_FLOAT_EQ(scene.steps[2], 1.0f / 30);
    EXPECT_NEAR(scene.steps[4], 1.0 / 30, 1e-6);
    EXPECT_EQ(host->frameCount(), 6);
}

TEST_F(HostFrames, StepComesFromTheMediaClockAndOnlyAnimatedFramesUpdate)
{
    host->drawView();
    clock.advance(0.5);
    getAppDelegate()->animating = false;
    host->drawView(); // drawn as it stands
    host->drawView();
    EXPECT_EQ(scene.steps.size(), 1u);
    EXPECT_EQ(host->frameCount(), 3);
    getAppDelegate()->animating = true;
    host->drawView(); // the step runs from the last update
    ASSERT_EQ(scene.steps.size(), 2u);
    EXPECT_NEAR(scene.steps[1], 0.5, 1e-6);
    // A paused media clock stands still: the platform's 10 s do not count.
    pauseCurrentMediaTime();
    clock.advance(10.0);
    unpauseCurrentMediaTime();
    clock.advance(0.25);
    host->drawView();
    ASSERT_EQ(scene.steps.size(), 3u);
    EXPECT_NEAR(scene.steps[2], 0.25, 1e-6);
}

TEST_F(HostFrames, AnEndedTouchIsLeftOutAndAStationarySecondFingerStays)
{
    host->touch(1, UITouchPhase::Began, 250, 215);
    host->touch(2, UITouchPhase::Began, 60, 225); // both on empty space: the scene's
    host->touch(1, UITouchPhase::Moved, 252, 218); // finger 2 stays where it is
    ASSERT_EQ(scene.records.back().count, 2);
    EXPECT_FLOAT_EQ(scene.records.back().touches[0].y, 218);
    EXPECT_FLOAT_EQ(scene.records.back().touches[1].x, 60);
    EXPECT_FLOAT_EQ(scene.records.back().touches[1].y, 225);
    host->touch(1, UITouchPhase::Ended, 252, 218);
    ASSERT_EQ(scene.records.back().count, 1);
    EXPECT_FLOAT_EQ(scene.records.back().touches[0].x, 60);
    host->touch(2, UITouchPhase::Cancelled, 60, 225);
    EXPECT_EQ(scene.records.back().count, 0);
    EXPECT_EQ(&host->touches(), &currentTouches); // the process's record
}

// Fingers reported on another thread while frames are drawn reach the
// record on the loop's thread, between frames, in the order reported.
TEST_F(HostFrames, TouchesFromAnotherThreadWaitForTheFrameInProgress)
{
    loop.bindToCurrentThread();
    host->startAnimation();
    std::atomic<bool> done{false};
    std::thread input([&] {
        host->touch(1, UITouchPhase::Began, 250, 100);
        for (int i = 0; i < 300; ++i)
            host->touch(1, UITouchPhase::Moved, 250, 100 + i);
        host->touch(2, UITouchPhase::Began, 270, 50);
        done = true;
    });
    while (!done)
        loop.runFor(1.0 / 30);
    input.join();
    loop.runPending();
    ASSERT_EQ(host->touches().count, 2);
    EXPECT_FLOAT_EQ(host->touches().touches[0].y, 399);
    EXPECT_FLOAT_EQ(host->touches().touches[1].x, 270);
    for (size_t i = 1; i + 1 < scene.records.size(); ++i) // moves in order
        EXPECT_LE(scene.records[i - 1].touches[0].y, scene.records[i].touches[0].y);
}

TEST_F(HostFrames, FingersOnViewsGoToTheViewsAndTheRestToTheTouchRecord)
{
    // The backdrop takes no touches, so empty parts of the screen are the scene's.
    host->touch(1, UITouchPhase::Began, 250, 215); // empty space: the scene's
    host->touch(2, UITouchPhase::Began, 30, 118);  // the Normal button
    EXPECT_TRUE(screen->buttons[0]->isHighlighted());
    host->touch(3, UITouchPhase::Began, 60, 225);
    ASSERT_FALSE(scene.records.empty());
    EXPECT_EQ(scene.records.back().count, 2);
    EXPECT_FLOAT_EQ(scene.records.back().touches[0].x, 250);
    EXPECT_FLOAT_EQ(scene.records.back().touches[1].y, 225);
    host->touch(1, UITouchPhase::Moved, 251, 216);
    EXPECT_FLOAT_EQ(scene.records.back().touches[0].x, 251);
    host->touch(1, UITouchPhase::Ended, 251, 216);
    EXPECT_EQ(scene.records.back().count, 1);
    EXPECT_FLOAT_EQ(scene.records.back().touches[0].x, 60);
    for (int f = 10; f < 16; ++f) // five at most: the sixth is not recorded
        host->touch(f, UITouchPhase::Began, 240, 200 + f);
    EXPECT_EQ(host->touches().count, 5);
    host->touch(2, UITouchPhase::Ended, 30, 118);
    EXPECT_FALSE(screen->buttons[0]->isHighlighted());
}

TEST_F(HostFrames, ScriptTypesIntoTheFieldAndSelectsATableRow)
{
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(parseScript("# fill the handle\n0.1 tap 100 192\n0.2 text pe tal\n0.3 key backspace\n"
                            "0.4 paste !!\n0.5 key return\n0.6 tap 100 300\n",
                            events, error))
        << error;
    scheduleScript(events, loop, *input);
    host->startAnimation();
    loop.runFor(1.0);
    EXPECT_EQ(screen->field->text(), "pe ta!!");
    EXPECT_EQ(screen->table->selectedRow(), 1);
    EXPECT_GE(host->frameCount(), 29);
}

TEST_F(HostFrames, DragScrollsTheTable)
{
    std::vector<ScriptEvent> events;
    std::string error;
    screen->table->setFrame(CGRectMake(10, 244, 300, 100)); // five rows no longer fit
    ASSERT_TRUE(parseScript("0.1 drag 100 330 100 250 0.3\n", events, error)) << error;
    scheduleScript(events, loop, *input);
    loop.runFor(1.0);
    EXPECT_EQ(screen->table->contentOffset().y, 80);
    EXPECT_EQ(screen->table->selectedRow(), -1);
}

// Await lines hold the rest of the script until the screen, alert, label or
// event they name is there; the lines after one count from that moment, and
// one that waits in vain ends the script with its line and what was there.
class ScriptAwaits : public HostFrames {
protected:
    void SetUp() override
    {
        HostFrames::SetUp();
        if (IsSkipped())
            return;
        host->onCommand = [this](const std::string& verb, const std::string& name) {
            given.push_back({name, loop.now() - start});
            return verb == "png";
        };
        host->screenOnTop = [this] { return top; };
        host->alertOnTop = [this] { return alert; };
        host->showsText = [this](const std::string& words) { return words == label; };
        host->shownTexts = [] {
            return std::vector<std::string>{"Play a Song",
                                            "a label far longer than anything a line of the reason should hold"};
        };
        host->eventCount = [this](const std::string& name) { return name == "previewEnded" ? ended : 0; };
    }
    void play(const char* script)
    {
        std::vector<ScriptEvent> events;
        std::string error;
        ASSERT_TRUE(parseScript(script, events, error)) << error;
        start = loop.now();
        scheduleScript(events, loop, *input, 0, [this](const std::string& why) { failures.push_back(why); });
    }
    // Runs the loop to `seconds` after the script's start.
    void runTo(double seconds) { loop.runUntil(start + seconds); }

    struct Given {
        std::string name;
        double at;
    };
    std::vector<Given> given;
    std::vector<std::string> failures;
    std::string top = "home", alert, label;
    int ended = 0;
    double start = 0;
};

TEST_F(ScriptAwaits, LinesAfterAnAwaitCountFromWhenItIsSatisfied)
{
    play("0.1 png before\n0.5 await screen lobby 9\n0.25 png lobby\n"
         "0 await alert Registration Succeeded\n0.5 png alert\n"
         "0 await text 1. Four Steps\n0 png row\n"
         "1 await event previewEnded\n0.1 png ended\n");
    runTo(2.0);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].name, "before");
    EXPECT_NEAR(given[0].at, 0.1, 1e-9);
    top = "lobby";
    ended = 1; // before its await begins: it does not count
    runTo(3.0);
    alert = "Registration Succeeded\nfor piper"; // its first line counts
    label = "1. Four Steps";
    runTo(5.0);
    ended = 2;
    runTo(6.0);
    const double poll = 1.0 / 60 + 1e-9;
    const std::vector<std::pair<const char*, double>> want = {
        {"before", 0.1}, {"lobby", 2.25}, {"row", 3.0}, {"alert", 3.5}, {"ended", 5.1}};
    ASSERT_EQ(given.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(given[i].name, want[i].first);
        EXPECT_GE(given[i].at, want[i].second - 1e-9) << want[i].first;
        EXPECT_LE(given[i].at, want[i].second + poll) << want[i].first;
    }
    EXPECT_TRUE(failures.empty());
}

// Input held for so many frames however slowly they come: the lines after
// the await count from the frame that made up the number.
TEST_F(ScriptAwaits, AnAwaitForFramesGoesOnOnceThatManyMoreAreDrawn)
{
    host->startAnimation();
    play("0.5 await frames 15\n0.1 png held\n");
    runTo(0.95);
    EXPECT_TRUE(given.empty());
    runTo(2.0);
    host->stopAnimation();
    ASSERT_EQ(given.size(), 1u);
    // 15 frames of 1/30 s from 0.5 s (give or take the frame due as the
    // wait began), then seen by the await's next look.
    EXPECT_GE(given[0].at, 1.1 - 1.0 / 30 - 1e-9);
    EXPECT_LE(given[0].at, 1.1 + 1.0 / 30 + 1.0 / 60 + 1e-9);
    EXPECT_TRUE(failures.empty());
}

TEST_F(ScriptAwaits, AnAwaitAlreadySatisfiedGoesOnAtOnce)
{
    play("0.2 await screen home\n0.3 png home\n");
    runTo(1.0);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_NEAR(given[0].at, 0.5, 1e-9);
}

TEST_F(ScriptAwaits, AnAwaitThatTimesOutEndsTheScriptWithTheReason)
{
    const struct {
        const char* script;
        const char* why;
    } cases[] = {
        {"0.5 await screen perform 2\n0 png never\n",
         "script line 1: await screen perform: not reached within 2 s (on top: home)"},
        {"\n0.6 await alert Failed to Upload Performance 1.9\n0 png never\n",
         "script line 2: await alert Failed to Upload Performance: not reached within 1.9 s (showing: none)"},
        {"0.5 await event previewEnded 2\n0 png never\n",
         "script line 1: await event previewEnded: not reached within 2 s"},
        {"0.5 await text Four Steps 2\n0 png never\n",
         "script line 1: await text Four Steps: not reached within 2 s (on top: home; showing: \"Play a Song\", "
         "\"a label far longer than anything a line ...\")"},
        {"0.5 await keyboard 2\n0 png never\n", "script line 1: await keyboard: not reached within 2 s"},
        // no frame is drawn here: the frame timer never started
        {"0.5 await frames 3 2\n0 png never\n", "script line 1: await frames 3: not reached within 2 s"},
    };
    for (const auto& c : cases) {
        given.clear();
        failures.clear();
        play(c.script);
        runTo(2.4);
        EXPECT_TRUE(failures.empty()) << c.script;
        runTo(2.6);
        ASSERT_EQ(failures.size(), 1u) << c.script;
        EXPECT_EQ(failures[0], c.why);
        runTo(10);
        EXPECT_TRUE(given.empty()) << c.script;
        EXPECT_EQ(failures.size(), 1u) << c.script;
    }
}

// A scene that fills the frame with one red.
class RedScene : public HostScene {
public:
    void render() override
    {
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

// The overlay is sent and drawn only where and when it changed: each frame
// must still show the views as they are now and the scene everywhere else.
TEST_F(HostFrames, TheOverlayShowsEachChangeAndTheSceneWhereNothingIs)
{
    RedScene red;
    UIWindow window(CGRectMake(0, 0, 320, 480));
    auto box = std::make_shared<UIView>(CGRectMake(0, 100, 320, 20));
    box->backgroundColor = UIColor::whiteColor();
    window.addSubview(box);
    PetalHost overlayHost(loop, *target, window, red, 1.0);
    struct Step {
        const char* what;
        std::function<void()> change;
        int whiteRow, redRow, blueRow; // -1: none looked at
    };
    const Step steps[] = {
        {"a box", [] {}, 110, 200, -1},
        {"the same again", [] {}, 110, 200, -1},
        {"moved down", [&] { box->setFrame(CGRectMake(0, 300, 320, 20)); }, 310, 110, -1},
        {"hidden", [&] { box->setHidden(true); }, -1, 310, -1},
        {"an opaque window", [&] { window.backgroundColor = UIColor::blueColor(); }, -1, -1, 310},
        {"shown on the opaque window", [&] { box->setHidden(false); }, 310, -1, 110},
        {"the window clear again", [&] { window.backgroundColor = UIColor::clearColor(); }, 310, 110, -1},
    };
    std::vector<uint8_t> rgba;
    auto at = [&](int row) { return &rgba[(size_t(row) * 320 + 160) * 4]; }; // top row first
    for (const Step& step : steps) {
        step.change();
        overlayHost.drawView();
        overlayHost.readFrame(rgba);
        ASSERT_EQ(rgba.size(), size_t(320 * 480 * 4));
        auto colour = [&](int row) { return std::array{at(row)[0], at(row)[1], at(row)[2]}; };
        using RGB = std::array<uint8_t, 3>;
        if (step.whiteRow >= 0) {
            EXPECT_EQ(colour(step.whiteRow), (RGB{255, 255, 255})) << step.what;
        }
        if (step.redRow >= 0) {
            EXPECT_EQ(colour(step.redRow), (RGB{255, 0, 0})) << step.what;
        }
        if (step.blueRow >= 0) {
            EXPECT_EQ(colour(step.blueRow), (RGB{0, 0, 255})) << step.what;
        }
    }
}

TEST(HostScript, BadLinesAreReportedWithTheirNumber)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"tap 1 2\n", "line 1: expected a time"},
        {"\n-1 tap 1 2\n", "line 2: time must be zero or more"},
        {"0.5\n", "line 1: expected an action"},
        {"0.5 tap 1\n", "line 1: tap needs X Y"},
        {"0.5 down 0 1 2\n", "line 1: down needs a finger 1..9 and X Y"},
        {"0.5 drag 1 2 3 4\n", "line 1: drag needs X1 Y1 X2 Y2 SECONDS"},
        {"0.5 key tab\n", "line 1: key must name return, backspace, escape, a letter or a digit"},
        {"0.5 keydown\n", "line 1: keydown must name return, backspace, escape, a letter or a digit"},
        {"0.5 wheel 1 2\n", "line 1: wheel needs X Y NOTCHES"},
        {"0.5 jump\n", "line 1: unknown action 'jump'"},
        {"0.5 await\n", "line 1: await needs screen NAME, event NAME, alert TITLE, text WORDS, frames N or keyboard, then seconds if not 30"},
        {"0.5 await window home\n",
         "line 1: await needs screen NAME, event NAME, alert TITLE, text WORDS, frames N or keyboard, then seconds if not 30"},
        {"0.5 await screen\n", "line 1: await needs screen NAME, event NAME, alert TITLE, text WORDS, frames N or keyboard, then seconds if not 30"},
        {"0.5 await screen play song\n", "line 1: await screen takes one name"},
        {"0.5 await keyboard now\n", "line 1: await keyboard takes only seconds"},
        {"0.5 await event previewEnded 0\n", "line 1: await's time limit must be seconds from 0 to 3600"},
        {"0.5 await alert Hi 4000\n", "line 1: await's time limit must be seconds from 0 to 3600"},
        {"0.5 await frames\n", "line 1: await needs screen NAME, event NAME, alert TITLE, text WORDS, frames N or keyboard, then seconds if not 30"},
        {"0.5 await frames 0\n", "line 1: await frames takes a whole number of frames from 1 to 100000"},
        {"0.5 await frames 2.5\n", "line 1: await frames takes a whole number of frames from 1 to 100000"},
        {"0.5 await frames ten 5\n", "line 1: await frames takes a whole number of frames from 1 to 100000"},
        {"0.5 await frames 10 5 5\n", "line 1: await frames takes a whole number of frames from 1 to 100000"},
    };
    for (auto c : cases) {
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(parseScript(c.text, events, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_TRUE(parseScript("  # only a comment\n\n1 drag 0 0 30 0 0.1\n", events, error)) << error;
    EXPECT_EQ(events.size(), 5u); // down, three moves, up
    // An await holds its name and time limit; a title's last word that is
    // a number is the limit.
    events.clear();
    ASSERT_TRUE(parseScript("1 await alert Registration Succeeded 12.5\n2 await text Level 3 x\n0 await screen arena\n",
                            events, error))
        << error;
    ASSERT_EQ(events.size(), 3u);
    ASSERT_TRUE(events[0].await && events[1].await && events[2].await);
    EXPECT_EQ(events[0].await->kind, ScriptAwait::Kind::alert);
    EXPECT_EQ(events[0].await->name, "Registration Succeeded");
    EXPECT_EQ(events[0].await->timeout, 12.5);
    EXPECT_EQ(events[1].await->name, "Level 3 x");
    EXPECT_EQ(events[1].await->timeout, 30);
    EXPECT_EQ(events[2].await->kind, ScriptAwait::Kind::screen);
    EXPECT_EQ(events[2].await->line, 3);
}

} // namespace
