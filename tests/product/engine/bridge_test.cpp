// The engine bridge: its argument list, the engine thread started from the
// stored programs with the file audio device, readiness, shutdown and a
// failed audio start.
#include "bridge_engine_fixture.h"

#include "TQALL.h"
#include "TQOB_File.h"
#include "Tarvo_Integration.h"

namespace {

const std::vector<std::string> kProgramOrder = {"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr", "iPhone.rr"};

class BridgeTest : public EngineTest {};

TEST_F(BridgeTest, ArgumentListIsTheOptionsThenOneTemporaryPathPerProgram)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    std::vector<std::string> args = bridge.engineArguments(kProgramOrder);
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 7),
              (std::vector<std::string>{"ruru", "--out1", "--in1", "--bufsize256", "--bufnum6", "--srate16000",
                                        "--adaptive256"}));
    for (size_t i = 0; i < kProgramOrder.size(); i++) {
        SCOPED_TRACE(kProgramOrder[i]);
        EXPECT_EQ(args[7 + i].rfind(tmp_dir() + "/temp.", 0), 0u) << args[7 + i];
        EXPECT_EQ(read_file(args[7 + i]), read_file(std::string(PROGRAMS_SOURCE_DIR) + "/" + kProgramOrder[i]));
    }
}

TEST_F(BridgeTest, ANameTheStoreDoesNotHoldIsLeftOutAndLogged)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    std::vector<std::string> args = bridge.engineArguments({"Portal.rr", "Missing.rr", "iPhone.rr"});
    ASSERT_EQ(args.size(), 9u);
    for (const std::string& a : args) EXPECT_FALSE(a.empty());
    EXPECT_TRUE(log_has("no stored engine program named 'Missing.rr'"));
}

TEST_F(BridgeTest, EngineReportsReadyOnceOnTheMainThreadAndShutsDownClean)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    LifecycleRecorder rec;
    bridge.delegate = &rec;
    bridge.startRuruWithFiles({"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr"});
    EXPECT_TRUE(bridge.alive());
    ASSERT_TRUE(run_until([&] { return rec.ready > 0 || rec.finished > 0; }, 60)) << "no ready within 60 s";
    ASSERT_EQ(rec.finished, 0) << "the engine ended before it was ready";
    EXPECT_TRUE(rec.ready_on_main);
    EXPECT_EQ(entries(tmp_dir()).size(), 4u);
    // Readiness is raised once, however long the engine runs.
    run_until([] { return false; }, 0.3);
    EXPECT_EQ(rec.ready, 1);

    bridge.shutdownRuru();
    EXPECT_FALSE(bridge.alive());
    ASSERT_TRUE(run_until([&] { return rec.finished > 0; }, 10));
    EXPECT_EQ(rec.finished, 1);
    EXPECT_TRUE(rec.finished_on_main);
    // Asked for: not an audio failure.
    EXPECT_FALSE(bridge.finishedUnexpectedly());
    EXPECT_TRUE(entries(tmp_dir()).empty());
    EXPECT_TRUE(log_has("stopping ruru"));
    EXPECT_TRUE(log_has("ruru finished..."));
    // A second shutdown finds no engine and still purges.
    write_file(tmp_dir() + "/temp.stale", "x");
    bridge.shutdownRuru();
    EXPECT_TRUE(entries(tmp_dir()).empty());
}

TEST_F(BridgeTest, FailingAudioStartFinishesWithoutReady)
{
    if (ran_in_a_process_of_its_own()) return;
    setenv("PETAL_AUDIO_IN", (home + "/no_such_input.wav").c_str(), 1);
    PSLRuruBridge bridge;
    LifecycleRecorder rec;
    bridge.delegate = &rec;
    bridge.startRuruWithFiles({"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr"});
    ASSERT_TRUE(run_until([&] { return rec.finished > 0; }, 60));
    run_until([] { return false; }, 0.1);
    EXPECT_EQ(rec.ready, 0);
    EXPECT_EQ(rec.finished, 1);
    EXPECT_FALSE(bridge.alive());
    EXPECT_TRUE(bridge.finishedUnexpectedly());
    EXPECT_TRUE(log_has("ruru finished..."));
}

// A soft pause asked for before the engine is ready (the screen shown at
// launch has no instrument) lets the engine get ready, then rests it: a
// soft-paused engine is not run, so one paused at once would never have
// been ready. A resume before readiness cancels the pause. (One engine a
// process: the two cases are two tests.)
class SoftPauseBeforeReady : public EngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SoftPauseBeforeReady, TakesEffectAtReadiness)
{
    if (ran_in_a_process_of_its_own()) return;
    const bool resumed = GetParam();
    PSLRuruBridge bridge;
    LifecycleRecorder rec;
    bridge.delegate = &rec;
    bridge.softPauseRuru();
    if (resumed)
        bridge.softResumeRuru();
    EXPECT_FALSE(TQALL::m_softPause.load()) << "nothing rests before the engine is ready";
    bridge.startRuruWithFiles({"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr"});
    ASSERT_TRUE(run_until([&] { return rec.ready > 0 || rec.finished > 0; }, 60)) << "no ready within 60 s";
    ASSERT_EQ(rec.finished, 0);
    EXPECT_EQ(TQALL::m_softPause.load(), !resumed);
    bridge.softResumeRuru();
    EXPECT_FALSE(TQALL::m_softPause.load());
    bridge.softPauseRuru();
    EXPECT_TRUE(TQALL::m_softPause.load()) << "once ready, a soft pause is at once";
    bridge.softResumeRuru();
    bridge.shutdownRuru();
}

INSTANTIATE_TEST_SUITE_P(BridgeTest, SoftPauseBeforeReady, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ResumedBeforeReady" : "Paused"; });

// Without a delegate of its own the bridge tells the application's.
TEST_F(BridgeTest, ReadyWithoutDelegateReachesTheApplicationDelegate)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    LifecycleRecorder app;
    TQRuruBridge::setApplicationDelegate(&app);
    Tarvo_Integration::instance().call_external("iPhone: ruru ready");
    run_until([&] { return app.ready > 0; }, 2);
    EXPECT_EQ(app.ready, 1);
    TQRuruBridge::setApplicationDelegate(nullptr);
}

// An empty list still starts the engine with iPhone.rr (which alone cannot
// compile here: it needs Portal.rr), and pause before audio changes nothing.
TEST_F(BridgeTest, PauseBeforeAudioRunsChangesNothing)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    bridge.pauseRuru();
    bridge.resumeRuru();
    EXPECT_FALSE(bridge.alive());
    LifecycleRecorder rec;
    bridge.delegate = &rec;
    bridge.startRuruWithFiles({});
    ASSERT_TRUE(run_until([&] { return rec.finished > 0; }, 60));
    EXPECT_EQ(rec.ready, 0);
    EXPECT_TRUE(bridge.finishedUnexpectedly());
}

} // namespace

namespace {

struct PowerBridge : PSLRuruBridge {
    void micPower(float power) override { powers.push_back(power); }
    std::vector<float> powers;
};

class BridgeKeys : public EngineTest {};

TEST_F(BridgeKeys, MicPowerReachesTheBridgeAndStartsAtZero)
{
    if (ran_in_a_process_of_its_own()) return;
    PowerBridge bridge;
    Tarvo_Integration& reg = Tarvo_Integration::instance();
    EXPECT_DOUBLE_EQ(reg.get_float("iPhone: Mic power"), 0.0);
    EXPECT_TRUE(bridge.powers.empty()); // the first store calls nothing
    reg.set_float("iPhone: Mic power", 0.25);
    EXPECT_EQ(bridge.powers, std::vector<float>{0.25f});
}

// On this system (version 2.1 or later) routes are never switched, whatever
// the hardware generation; the answer is computed once.
TEST_F(BridgeKeys, AllowSwitchIsComputedOnceAndNoOnNewerSystems)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    Tarvo_Integration::instance().set_int("iPhone: g", 3);
    EXPECT_FALSE(bridge.allowSwitch());
    Tarvo_Integration::instance().set_int("iPhone: g", 2);
    EXPECT_FALSE(bridge.allowSwitch());
    bridge.switchToSpeaker(); // not alive: nothing happens
    EXPECT_FALSE(log_has("switching to speaker"));
}

} // namespace
