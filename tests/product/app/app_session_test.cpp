// The application session in this process: the engine through the product
// bridge on the file audio device, minimise and restore pausing and
// resuming the engine, the frame timer and the media clock together,
// shutdown while the engine thread runs, with fingers arriving meanwhile,
// and the globe as the application draws it.
#include "EmoticonMgr.h"
#include "GlobeAppOutlets.h"
#include "GlobeController.h"
#include "JudgeSession.h"
#include "LocalUIController.h"
#include "TQUIUtils.h"
#include "PSLAppDelegate.h"
#include "PSLArenaLinks.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLNetworkMgr.h"
#include "PSLPrefs.h"
#include "PSLRuruBridge.h"
#include "TQALL.h"
#include "TQCredentialStore.h"
#include "TQLog.h"
#include "TQMediaClock.h"
#include "UIRenderer.h"
#include "UIButton.h"
#include "UIWindow.h"
#include "app_screens.h"
#include "app_session.h"
#include "host.h"
#include "own_process.h"
#include "png_compare.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <type_traits>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include "set_up_skip.h"

namespace {

// A session that plays no sound.
AppOptions withoutEngine()
{
    AppOptions options;
    options.engine = false;
    return options;
}

class AppSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session fills the process's services once, as the application does.
        if (ran_in_a_process_of_its_own())
            return;
        const char* tmp = std::getenv("RURU_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = std::string(tmp && *tmp ? tmp : "/tmp/ruru-tests") + "/session_home/" + info->name() + "." +
               std::to_string(getpid());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setenv("PETAL_HOME", home.c_str(), 1); // the programs' temporary files are this test's own
        setenv("PETAL_AUDIO", "file", 1);
        setenv("PETAL_AUDIO_PACE", "realtime", 1);
        unsetenv("PETAL_AUDIO_IN");
        unsetenv("PETAL_AUDIO_OUT");
        unsetenv("PETAL_AUDIO_SECONDS");
        installRendererServices();
        RunLoop::setMain(&loop);
        useClockAsMediaTimeSource(&clock);
        std::string error;
        target = makeHeadlessTarget(320, 480, error);
        if (!target)
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << error;
        target->bind();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        host = std::make_unique<PetalHost>(loop, *target, *window, scene, 1.0);
    }
    void TearDown() override
    {
        session.reset();
        host.reset();
        target.reset();
        RunLoop::setMain(nullptr);
        unpauseCurrentMediaTime();
        useClockAsMediaTimeSource(nullptr);
    }

    void start(bool engine = true)
    {
        AppOptions options;
        options.engine = engine;
        session = std::make_unique<AppSession>(*host, loop, options);
        host->onCommand = [this](const std::string& verb, const std::string& arg) { return session->command(verb, arg); };
        session->launch();
    }

    // Runs frames on the manual clock until the condition holds or `seconds` of real time pass.
    bool runUntil(const std::function<bool()>& done, double seconds = 30)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            loop.runFor(1.0 / 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::string home;
    ManualClock clock{100.0};
    RunLoop loop{clock};
    std::unique_ptr<GLTarget> target;
    std::shared_ptr<UIWindow> window;
    ControllerScene scene;
    std::unique_ptr<PetalHost> host;
    std::unique_ptr<AppSession> session;
};

TEST_F(AppSessionTest, LaunchAnimatesThenStartsTheEngineThatReportsReady)
{
    if (ran_in_a_process_of_its_own())
        return;
    start();
    EXPECT_TRUE(getAppDelegate()->isAnimating());
    EXPECT_TRUE(host->isTimerRunning());
    EXPECT_EQ(session->bridge(), nullptr); // the engine waits for the splash
    ASSERT_TRUE(runUntil([&] { return session->engineReady(); })) << "the engine never reported ready";
    ASSERT_NE(session->bridge(), nullptr);
    EXPECT_TRUE(session->bridge()->alive());
    EXPECT_EQ(session->bridge()->sampleRate, 16000);
    EXPECT_EQ(session->bridge()->channels, 1);
    EXPECT_EQ(session->bridge()->bufferSize, 256);
    EXPECT_EQ(getAppDelegate()->appPrefs, &session->prefs());
    EXPECT_GT(host->frameCount(), 0);
}

// Lines of the application log that begin with "launch: ", in order.
std::vector<std::string> launchLines()
{
    TQLog::sharedTQLog().flushLog();
    std::vector<std::string> lines;
    for (const std::string& entry : TQLog::sharedTQLog().logEntries()) {
        const size_t at = entry.find("] launch: ");
        if (at != std::string::npos)
            lines.push_back(entry.substr(at + 2));
    }
    return lines;
}

// The launch counts, loads the preferences and shows the splash; the
// engine starts a millisecond later.
TEST_F(AppSessionTest, LaunchOrderCountsLoadsShowsTheSplashThenStartsTheEngine)
{
    if (ran_in_a_process_of_its_own())
        return;
    std::ofstream(home + "/appPrefs.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"
                                               "<dict><key>root</key><integer>60</integer></dict></plist>";
    start();
    EXPECT_EQ(launchLines(),
              (std::vector<std::string>{"launch: app_launches", "launch: preferences loaded", "launch: splash"}));
    EXPECT_EQ(session->delegate().getStats()->getUsageForSession("app_launches"), 1);
    loop.runUntil(clock.now() + 0.0009);
    EXPECT_EQ(session->bridge(), nullptr);
    loop.runUntil(clock.now() + 0.0002);
    EXPECT_NE(session->bridge(), nullptr);
    EXPECT_EQ(launchLines().back(), "launch: engine start");
    ASSERT_TRUE(runUntil([&] { return session->engineReady(); }));
}

TEST_F(AppSessionTest, MinimiseAndRestorePauseAndResumeEngineTimerAndClock)
{
    if (ran_in_a_process_of_its_own())
        return;
    start();
    ASSERT_TRUE(runUntil([&] { return session->engineReady() && TQALL::m_isRunning.load(); }));
    ASSERT_TRUE(host->command("minimize"));
    EXPECT_FALSE(session->active());
    EXPECT_FALSE(TQALL::m_isRunning.load());
    EXPECT_FALSE(host->isTimerRunning());
    EXPECT_FALSE(getAppDelegate()->isAnimating());
    const double frozen = getCurrentMediaTime();
    const int frames = host->frameCount();
    loop.runFor(10.0);
    EXPECT_EQ(getCurrentMediaTime(), frozen);
    EXPECT_EQ(host->frameCount(), frames); // no frame while minimised
    EXPECT_TRUE(session->bridge()->alive());

    ASSERT_TRUE(host->command("restore"));
    EXPECT_TRUE(session->active());
    EXPECT_TRUE(TQALL::m_isRunning.load());
    EXPECT_TRUE(host->isTimerRunning());
    EXPECT_TRUE(getAppDelegate()->isAnimating());
    EXPECT_NEAR(getCurrentMediaTime(), frozen, 1e-9); // continues where it stopped
    loop.runFor(1.0 / 30 + 1e-6);
    EXPECT_EQ(host->frameCount(), frames + 1);
    // The step after the pause is one frame, not the 10 s spent minimised.
    EXPECT_LT(host->frameStep().frameRate, 0.05f);
    // Twice in a row changes nothing.
    EXPECT_TRUE(host->command("restore"));
    EXPECT_TRUE(TQALL::m_isRunning.load());
}

// Shutting down joins the engine thread before the loop it posts to goes,
// whether the engine is still starting or running; fingers keep arriving
// from another thread meanwhile. (One engine per process: one case each.)
class AppShutdown : public AppSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AppShutdown, WhileTheEngineThreadRunsLeavesNothingRunning)
{
    if (ran_in_a_process_of_its_own())
        return;
    {
        const bool waitForReady = GetParam();
        start();
        ASSERT_TRUE(runUntil([&] { return session->bridge() != nullptr; }));
        if (waitForReady) {
            ASSERT_TRUE(runUntil([&] { return session->engineReady(); }));
        }
        std::atomic<bool> stop{false};
        std::thread fingers([&] {
            for (int i = 0; !stop; ++i) {
                host->touch(1, i % 2 ? UITouchPhase::Moved : UITouchPhase::Began, 250, 100 + i % 300);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        loop.runFor(0.2);
        PSLRuruBridge* bridge = session->bridge();
        session->terminate();
        EXPECT_EQ(session->bridge(), nullptr);
        EXPECT_EQ(PSLRuruBridge::instance(), nullptr) << bridge;
        EXPECT_FALSE(TQALL::m_isRunning.load());
        EXPECT_FALSE(getAppDelegate()->isAnimating());
        stop = true;
        fingers.join();
        loop.runPending(); // the queued fingers land after the shutdown: harmless
    }
}

INSTANTIATE_TEST_SUITE_P(EngineState, AppShutdown, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Running" : "Starting"; });

// A song command given again plays again, and free play gives the player
// the instrument back whatever the markers were doing. The engine runs as
// fast as it can here, so a song ends in a moment.
TEST_F(AppSessionTest, RepeatedPreviewsPlayAndFreePlayGivesTheInstrumentBack)
{
    if (ran_in_a_process_of_its_own())
        return;
    setenv("PETAL_AUDIO_PACE", "fast", 1);
    start();
    ASSERT_TRUE(runUntil([&] { return session->engineReady(); }));
    int ended = 0;
    getAppDelegate()->onSongPreviewEnded = [&] { ++ended; };
    const CircleMarkers& markers = PSLController::getInstance().markers;
    const std::string song = std::string(BRIDGE_TEST_DIR) + "/four_notes.json";
    // A named song is read off the main thread; its preview starts in the
    // call that takes the reading's end.
    auto previewRead = [&] {
        if (!host->command("preview", song))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (session->songBeingRead() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            loop.runPending();
        }
        return !session->songBeingRead();
    };
    for (int k = 1; k <= 2; ++k) {
        ASSERT_TRUE(previewRead());
        EXPECT_EQ(markers.mode(), CircleMarkers::kPreviewMode);
        ASSERT_TRUE(runUntil([&] { return ended == k; }, 20)) << "preview " << k << " never ended";
        EXPECT_EQ(markers.mode(), CircleMarkers::kFreeplayMode);
    }
    // Free play in the middle of a preview: the markers leave preview mode
    // at once and a finger on the slide reaches the engine.
    ASSERT_TRUE(previewRead());
    EXPECT_EQ(markers.mode(), CircleMarkers::kPreviewMode);
    ASSERT_TRUE(host->command("freeplay"));
    EXPECT_EQ(markers.mode(), CircleMarkers::kFreeplayMode);
    host->touch(1, UITouchPhase::Began, 253, 200);
    ASSERT_TRUE(runUntil([&] { return session->bridge()->touchOn.load(); }, 5));
    host->touch(1, UITouchPhase::Ended, 253, 200);
}

// An engine that cannot start its sound: the session knows why, plays on
// without sound and shows the alert; its Quit ends the run.
TEST_F(AppSessionTest, AnEngineThatCannotStartShowsTheAudioAlert)
{
    if (ran_in_a_process_of_its_own())
        return;
    window->makeKeyAndVisible();
    setenv("PETAL_AUDIO_OUT", "/nonexistent/folder/out.wav", 1);
    start();
    ASSERT_TRUE(runUntil([&] { return session->engineFailed(); })) << "the engine did not fail";
    EXPECT_TRUE(session->engineReady()) << "the application goes on as if ready";
    EXPECT_NE(TQALL::lastDeviceError().find("/nonexistent/folder/out.wav"), std::string::npos)
        << TQALL::lastDeviceError();
    UIAlertView* alert = session->audioAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title(), "Unable to initialize audio");
    EXPECT_EQ(alert->message(),
              "Petal Slidehorn is unable to work correctly while music is playing or a phone call is active. Please "
              "restart Petal Slidehorn after pausing the current track or finishing the current phone call. ");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Continue");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Quit");
    UIButton* quit = buttonTitled(*window, "Quit");
    ASSERT_NE(quit, nullptr);
    const CGPoint at = quit->convertPointToWindow({quit->bounds().midX(), quit->bounds().midY()});
    host->touch(1, UITouchPhase::Began, at.x, at.y);
    host->touch(1, UITouchPhase::Ended, at.x, at.y);
    const double before = clock.now();
    loop.runFor(10.0); // the tap ends the run: the loop stops at once
    EXPECT_LT(clock.now() - before, 1.0) << "the loop went on running";
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(AppSessionTest, WithoutSoundThePlayViewStillRuns)
{
    if (ran_in_a_process_of_its_own())
        return;
    start(false);
    loop.runFor(1.0);
    EXPECT_EQ(session->bridge(), nullptr);
    EXPECT_GE(host->frameCount(), 29);
    EXPECT_FALSE(host->command("preview", "/nonexistent.json")); // no engine, no song
    EXPECT_TRUE(host->command("touchmode", "on"));
    EXPECT_EQ(session->prefs().touchMode, 1u);
    EXPECT_FALSE(host->command("touchmode", "sideways"));
    EXPECT_FALSE(host->command("jump"));
}

} // namespace

namespace {

// --touch-mode and the missing microphone switch touch mode on for one run;
// the saved preference changes only when the user switches it.
TEST_F(AppSessionTest, TouchModeForOneRunIsNotSavedButTheUsersChoiceIs)
{
    if (ran_in_a_process_of_its_own())
        return;
    struct Step {
        bool forThisRun;
        const char* command; // nullptr: none
        uint32_t playing, savedAfter;
    } steps[] = {
        {true, nullptr, 1, 0},
        {false, nullptr, 0, 0},
        {true, "on", 1, 1},
        {false, nullptr, 1, 1},
        {true, "off", 0, 0},
    };
    for (const Step& step : steps) {
        AppOptions options;
        options.engine = false;
        options.touchMode = step.forThisRun;
        {
            AppSession s(*host, loop, options);
            if (step.command)
                s.command("touchmode", step.command);
            EXPECT_EQ(s.prefs().touchMode, step.playing);
        }
        AppSession after(*host, loop, withoutEngine());
        EXPECT_EQ(after.prefs().touchMode, step.savedAfter);
    }
}

// A run keeps what the preferences' own load and save keep: an old file's
// password moves to the credential store instead of being dropped.
TEST_F(AppSessionTest, AnOldPreferencesPasswordOutlivesTheRun)
{
    if (ran_in_a_process_of_its_own())
        return;
    std::ofstream(home + "/appPrefs.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>tarvoUserPassword</key><string>old-pass</string><key>root</key><integer>62</integer></dict></plist>";
    std::unique_ptr<TQCredentialStore> credentials = makeFileCredentialStore(home + "/credentials.plist");
    TQCredentialStore::setShared(credentials.get());
    {
        AppSession run(*host, loop, withoutEngine());
        EXPECT_EQ(run.prefs().root, 62u);
    }
    TQCredentialStore::setShared(nullptr);
    EXPECT_EQ(credentials->lookup("tarvoUserPassword"), "old-pass");
    std::ifstream saved(home + "/appPrefs.plist");
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<key>root</key>"), std::string::npos);
    EXPECT_EQ(text.find("old-pass"), std::string::npos);
}

} // namespace

// The globe as the application draws it, on the Arena's observe screen:
// the session and the screens over the drawing as the application's program
// lays them, and a replayed session of three judges and a performer handed
// to the globe as the network manager hands it on.
namespace {

class AppGlobeTest : public AppSessionTest {
protected:
    void showObserveGlobe(bool engine)
    {
        // The generated art, where the application's program finds it beside itself.
        setenv("PETAL_RESOURCES", PETAL_ART_DIR, 1);
        AppOptions options;
        options.engine = engine;
        session = std::make_unique<AppSession>(*host, loop, options);
        session->delegate().framesWhileStill = true;
        session->setWindow(window.get());
        session->launch();
        screens = std::make_unique<AppScreens>(session->prefs(), PSLController::getInstance(), *getAppDelegate(),
                                               window);
        screens->showStartScreen();
        host->startAnimation();
        ASSERT_TRUE(screens->controller().showScreenNamed("observeInteraction"));
        ASSERT_TRUE(runUntil([&] { return globe().sessionState() == GLOBE_LOADING; }));
    }

    void presentSession(int untilState)
    {
        arena.localIsJudge = false;
        arena.liveSession = false;
        arena.sessionId = "SESSION-1";
        const char* names[3] = {"ada", "bo", "cy"};
        const char* countries[3] = {"BR", "JP", "ZA"};
        const float latitude[3] = {-14.2f, 36.2f, -30.6f}, longitude[3] = {-51.9f, 138.3f, 22.9f};
        for (int k = 0; k < 3; ++k) {
            JudgeInfo& judge = arena.judges[k];
            judge.name = names[k];
            judge.countryId = countries[k];
            judge.level = "Rookie";
            judge.alignment = 50;
            judge.posLat = latitude[k];
            judge.posLong = longitude[k];
            judge.iconId = kEmoticonStart;
        }
        arena.performer.name = "piper";
        arena.performer.countryId = "SE";
        arena.performer.level = "Novice";
        arena.performer.posLat = 60.1f;
        arena.performer.posLong = 18.6f;
        arena.performer.dateStr = "2026-12-01";
        arena.song.name = "Slide & Glide";
        globe().newJudgeSession(&arena);
        globe().loadingCompleted();
        // The presentation takes some seconds of frames, slow under load.
        ASSERT_TRUE(runUntil([&] { return globe().sessionState() == untilState; }, 120));
    }

    static GlobeController& globe() { return PSLController::getInstance().globe; }

    // The frame after `frames` more frames, still in `state`, against the golden.
    ::testing::AssertionResult matchesGoldenAfterFrames(int frames, int state, const std::string& golden)
    {
        for (int i = 0; i < frames; ++i)
            loop.runFor(1.0 / 30);
        if (globe().sessionState() != state)
            return ::testing::AssertionFailure() << "the globe left state " << state;
        std::vector<uint8_t> rgba;
        host->readFrame(rgba);
        return matchesGolden(std::string(APP_GOLDEN_DIR) + "/" + golden, 320, 480, rgba, 16);
    }

    void TearDown() override
    {
        screens.reset();
        AppSessionTest::TearDown();
    }

    std::unique_ptr<AppScreens> screens;
    JudgeSession arena;
};

// While the judges are presented, the earth's coastlines and each player's
// country flag come from the application's own art and flag table.
TEST_F(AppGlobeTest, TheGlobeShowsTheEarthAndThePlayersFlags)
{
    if (ran_in_a_process_of_its_own())
        return;
    showObserveGlobe(false);
    presentSession(GLOBE_PRESENT_JUDGES);
    // The earth turns to the first judge, the panel slides in.
    EXPECT_TRUE(matchesGoldenAfterFrames(50, GLOBE_PRESENT_JUDGES, "globe_judges_flags_earth.png"));
}

// A judge's comment as long as the comment keyboard takes (49 characters),
// in wide capitals, wraps to three lines at the bubble's smallest font: all
// three show whole in the bubble.
TEST_F(AppGlobeTest, TheLongestCommentShowsWholeInItsBubble)
{
    if (ran_in_a_process_of_its_own())
        return;
    showObserveGlobe(false);
    presentSession(GLOBE_PERFORMANCE);
    globe().updateJudgeComment("bo", "WOW! MAGNIFICENT WORK, MOM WOULD BE MIGHTY PROUD!");
    EXPECT_TRUE(matchesGoldenAfterFrames(15, GLOBE_PERFORMANCE, "globe_longest_comment.png"));
}

// The performer's notes reach the globe from the engine's bridge through the
// delegates the application connects, in semitones above the root: each
// draws its beams, wide near the root and narrowing up the slide (a note a
// semitone or more above the root once drew none). The frame with the note
// is weighed against the same frame without it.
TEST_F(AppGlobeTest, NotesPlayedAlongTheSlideDrawTheirBeams)
{
    if (ran_in_a_process_of_its_own())
        return;
    showObserveGlobe(true);
    ASSERT_TRUE(runUntil([&] { return session->engineReady(); })) << "the engine never reported ready";
    presentSession(GLOBE_PERFORMANCE);
    PSLRuruBridge& bridge = *session->bridge();
    auto frameWith = [&](PSLRuruBridge::EventKind kind, float semitones) {
        PSLRuruBridge::Event event{};
        event.kind = kind;
        event.a = semitones;
        bridge.postEvent(event);
        bridge.deliverEvents();
        host->drawView();
        std::vector<uint8_t> rgba;
        host->readFrame(rgba);
        return rgba;
    };
    const std::vector<uint8_t> without = frameWith(PSLRuruBridge::EventKind::SnippetNoteOff, 0);
    ASSERT_EQ(frameWith(PSLRuruBridge::EventKind::SnippetNoteOff, 0), without) << "the same frame again";
    auto beamPixels = [&](float semitones) {
        const std::vector<uint8_t> with = frameWith(PSLRuruBridge::EventKind::SnippetNotePitch, semitones);
        int lit = 0;
        for (size_t i = 0; i + 3 < with.size(); i += 4) {
            const int gain = with[i] + with[i + 1] + with[i + 2] - without[i] - without[i + 1] - without[i + 2];
            lit += gain > 24;
        }
        return lit;
    };
    const int nearTheRoot = beamPixels(1), midway = beamPixels(6), nearTheTop = beamPixels(11);
    EXPECT_GT(nearTheRoot, midway);
    EXPECT_GT(midway, nearTheTop);
    EXPECT_GT(nearTheTop, 0);
    // Up an octave with the valve: the slide's place, as an octave below it.
    EXPECT_EQ(beamPixels(18), midway);
    EXPECT_EQ(frameWith(PSLRuruBridge::EventKind::SnippetNoteOff, 0), without) << "the note ends, its beams go";
}

} // namespace

// A start request without a position places the player in the middle of the
// account's country, as the server last told it in the player's statistics.
TEST_F(AppSessionTest, TheAccountsCountryIsTheOneOfThePlayersStatistics)
{
    if (ran_in_a_process_of_its_own())
        return;
    start(false);
    std::shared_ptr<UserStats> stats = PSLDataManager::defaultInstance().getMainUserStats();
    ASSERT_TRUE(stats);
    stats->countryCode.reset();
    EXPECT_EQ(getAppDelegate()->accountCountryCode(), "");
    stats->countryCode = "NZ";
    EXPECT_EQ(getAppDelegate()->accountCountryCode(), "NZ");
}
namespace {

// The class that declares the member found as `&Impl::member` with the
// interface's signature `Sig` (an overload set picks that one).
template <class Sig, class C>
C* declaringClass(Sig C::*);
template <class T>
struct MemberSignature;
template <class Sig, class C>
struct MemberSignature<Sig C::*> {
    using type = Sig;
};

struct Hook {
    std::string interface, member;
    bool own; // the application's class declares it (not the interface's empty default)
};

// Each hook of an interface with the application's class that answers it.
#define ARENA_HOOK(Impl, Interface, member)                                                                      \
    Hook{#Interface, #member,                                                                                   \
         !std::is_same_v<decltype(declaringClass<typename MemberSignature<decltype(&Interface::member)>::type>( \
                             &Impl::member)),                                                                   \
                         Interface*>}

const std::vector<Hook>& applicationHooks()
{
    static const std::vector<Hook> hooks = {
        ARENA_HOOK(GlobeController, PSLArenaGlobe, newJudgeSession),
        ARENA_HOOK(GlobeController, PSLArenaGlobe, loadingCompleted),
        ARENA_HOOK(GlobeController, PSLArenaGlobe, updateNrOfJudges),
        ARENA_HOOK(GlobeController, PSLArenaGlobe, updateJudgeEmoticon),
        ARENA_HOOK(GlobeController, PSLArenaGlobe, updateJudgeComment),
        ARENA_HOOK(GlobeController, PSLArenaGlobe, updateJudgeFinalScore),
        ARENA_HOOK(GlobeController, PSLArenaGlobe, showFinalScore),
        ARENA_HOOK(GlobeController, PSLArenaGlobe, setSongTime),
        ARENA_HOOK(GlobeController, PSLArenaGlobe, resetMelody),
        ARENA_HOOK(PSLArenaBridgeLink, PSLArenaBridge, loadSnippet),
        ARENA_HOOK(PSLArenaBridgeLink, PSLArenaBridge, loadSongFromSongData),
        ARENA_HOOK(PSLArenaBridgeLink, PSLArenaBridge, playbackCurrentRecording),
        ARENA_HOOK(PSLArenaBridgeLink, PSLArenaBridge, currentSnippetDuration),
        ARENA_HOOK(PSLArenaBridgeLink, PSLArenaBridge, lastPerformanceId),
        ARENA_HOOK(PSLArenaBridgeLink, PSLArenaBridge, currentSongId),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, alertJudgeActive),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, askUserToBeJudge),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, alertPerformerActive),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, askUserToWatchPerformance),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, noPerformanceFoundInObserve),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, showServerStartupEvent),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, showAlert),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, timestampLastServerEvent),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, serverPrefs),
        ARENA_HOOK(PSLAppDelegate, PSLArenaAppDelegate, accountCountryCode),
        // The link asks the main controller, which answers from its own choice.
        ARENA_HOOK(PSLArenaObserveChoiceLink, PSLArenaUIController, selectedRandomJudgingSession),
        ARENA_HOOK(PSLArenaObserveChoiceLink, PSLArenaUIController, selectedJudgingSessionId),
        ARENA_HOOK(PSLArenaObserveChoiceLink, PSLArenaUIController, setSelectedJudgingSessionId),
        ARENA_HOOK(LocalUIController, PSLArenaUIController, selectedRandomJudgingSession),
        ARENA_HOOK(LocalUIController, PSLArenaUIController, selectedJudgingSessionId),
        ARENA_HOOK(LocalUIController, PSLArenaUIController, setSelectedJudgingSessionId),
        ARENA_HOOK(PSLArenaAchievementsLink, PSLArenaAchievements, updateFromServer),
        ARENA_HOOK(PSLArenaSongsLink, PSLArenaSongSource, downloadSong),
    };
    return hooks;
}

// The virtual operations the header declares for each interface that
// PSLArenaServices holds: what the manager may call outside itself.
std::map<std::string, std::set<std::string>> declaredHooks()
{
    std::ifstream in(ARENA_HOOKS_HEADER);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::set<std::string>> byClass;
    const std::regex classLine(R"(^class (\w+)\s*$)"), virtualLine(R"(^\s*virtual [^(~]*\b(\w+)\()");
    std::string current;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, classLine))
            current = match[1];
        else if (!current.empty() && std::regex_search(line, match, virtualLine))
            byClass[current].insert(match[1]);
    }
    const size_t services = text.find("struct PSLArenaServices");
    std::map<std::string, std::set<std::string>> held;
    const std::regex member(R"((\w+)\* \w+ = nullptr;)");
    const std::string body = text.substr(services, text.find("};", services) - services);
    for (std::sregex_iterator it(body.begin(), body.end(), member), end; it != end; ++it)
        held[(*it)[1]] = byClass[(*it)[1]];
    return held;
}

// Every hook through which the Arena network manager reaches the rest of
// the application is one the application's own object answers: the
// running application hands the manager its globe, its delegate and its
// links, and each of their classes has its own version of every operation
// the interfaces declare (none is left at the interface's empty default).
TEST_F(AppSessionTest, EveryOutwardHookOfTheNetworkManagerHasTheApplicationsOwnImplementation)
{
    if (ran_in_a_process_of_its_own())
        return;
    start(false);
    AppScreens screens(session->prefs(), PSLController::getInstance(), *getAppDelegate(), window);
    ASSERT_NE(session->delegate().networkManager(), nullptr);
    const PSLArenaServices& services = session->delegate().networkManager()->services();
    EXPECT_EQ(services.globe, &PSLController::getInstance().globe);
    EXPECT_EQ(services.appDelegate, static_cast<PSLArenaAppDelegate*>(&session->delegate()));
    EXPECT_NE(dynamic_cast<PSLArenaBridgeLink*>(services.bridge), nullptr);
    auto* choice = dynamic_cast<PSLArenaObserveChoiceLink*>(services.uiController);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->choice.load(), static_cast<PSLArenaUIController*>(&screens.controller()));
    EXPECT_NE(dynamic_cast<PSLArenaAchievementsLink*>(services.achievements), nullptr);
    EXPECT_NE(dynamic_cast<PSLArenaSongsLink*>(services.songs), nullptr);

    std::map<std::string, std::set<std::string>> checked;
    for (const Hook& hook : applicationHooks()) {
        EXPECT_TRUE(hook.own) << hook.interface << "::" << hook.member << " is left at its empty default";
        checked[hook.interface].insert(hook.member);
    }
    const auto declared = declaredHooks();
    ASSERT_EQ(declared.size(), 6u) << "the services the manager holds";
    for (const auto& [interface, members] : declared)
        EXPECT_EQ(checked[interface], members) << interface << ": each declared hook is checked above";
}

// The operations GlobeOutlets.h declares: what the globe may call outside
// itself.
std::set<std::string> declaredGlobeHooks()
{
    std::ifstream in(GLOBE_OUTLETS_HEADER);
    std::set<std::string> hooks;
    const std::regex virtualLine(R"(^\s*virtual [^(~]*\b(\w+)\()");
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, virtualLine))
            hooks.insert(match[1]);
    }
    return hooks;
}

// The application hands its globe outlets of its own, and every hook that
// GlobeOutlets declares has the application's implementation: none of the
// globe's outward calls reaches an idle default in the running application.
TEST_F(AppSessionTest, EveryOutwardHookOfTheGlobeHasTheApplicationsOwnImplementation)
{
    if (ran_in_a_process_of_its_own())
        return;
    start(false);
    EXPECT_NE(dynamic_cast<const GlobeAppOutlets*>(PSLController::getInstance().globe.outlets()), nullptr);
    const std::vector<Hook> hooks = {
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, startReadyCheck),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, judgeEmoticonUpdate),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, judgeCommentUpdate),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, finalScoreSubmit),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, reportAbuse),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, observerHeart),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, sessionCancelledJudge),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, sessionCancelledPerformer),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, sessionCancelledObserver),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, sessionCancelledAlert),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, shortSessionId),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, showJudgingMenuButton),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, pingJudgingMenuButton),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, cancelJudgingWithAlert),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, showCommentKeyboard),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, displayTurnsWithGlobe),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, judgeAlign),
        ARENA_HOOK(GlobeAppOutlets, GlobeOutlets, flagIndexForCode),
    };
    std::set<std::string> checked;
    for (const Hook& hook : hooks) {
        EXPECT_TRUE(hook.own) << "GlobeOutlets::" << hook.member << " is left at its idle default";
        checked.insert(hook.member);
    }
    EXPECT_EQ(checked, declaredGlobeHooks()) << "each declared hook is checked above";
    // The flag table answers through them.
    const GlobeOutlets& outlets = *PSLController::getInstance().globe.outlets();
    EXPECT_EQ(outlets.flagIndexForCode("AD"), 0);
    EXPECT_EQ(outlets.flagIndexForCode("ZW"), 244);
    EXPECT_EQ(outlets.flagIndexForCode("??"), -1);
    // The host's display answers: a window's turns with the landscape screens.
    EXPECT_FALSE(outlets.displayTurnsWithGlobe());
    host->turnsWithScreens = true;
    EXPECT_TRUE(outlets.displayTurnsWithGlobe());
}

} // namespace
