// The globe driven by the real network manager against the scripted
// loopback server: a judge, a performer and an observer from start to
// results, with the globe's states, the manager's requests and what the
// globe shows of the replies.
#include <nlohmann/json.hpp>

#include "PSLController.h"
#include "TQBase64.h"
#include "TQHttpPost.h"
#include "TQHttpRequest.h"
#include "TQBackgroundThread.h"
#include "arena_fixture.h"
#include "game_server.h"
#include "server_player.h"
#include "globe_fixture.h"
#include "loopback_server.h"
#include "test_dir.h"

namespace {

using Calls = std::vector<std::string>;

// Records the globe's calls and hands the network ones to the manager.
class ManagerOutlets final : public RecordingOutlets {
public:
    // Each forwarding override records first and then calls the manager, so a test can compare
    // what the globe asked for with what reached the server. Outlets not overridden here, such as
    // reportAbuse, are only recorded.
    void startReadyCheck() override
    {
        RecordingOutlets::startReadyCheck();
        manager->startReadyCheck();
    }
    void judgeEmoticonUpdate(const std::string& handle, int id) override
    {
        RecordingOutlets::judgeEmoticonUpdate(handle, id);
        manager->judgeEmoticonUpdate(handle, id);
    }
    void judgeCommentUpdate(const std::string& handle, const std::string& comment) override
    {
        RecordingOutlets::judgeCommentUpdate(handle, comment);
        manager->judgeCommentUpdate(handle, comment);
    }
    void finalScoreSubmit(int score, const std::string& comment) override
    {
        RecordingOutlets::finalScoreSubmit(score, comment);
        manager->finalScoreSubmit(score, comment);
    }
    void observerHeart() override
    {
        RecordingOutlets::observerHeart();
        manager->observerHeart();
    }
    void sessionCancelledJudge() override
    {
        RecordingOutlets::sessionCancelledJudge();
        manager->sessionCancelledJudge();
    }
    // Replaces the base's fixed id with the one the manager holds for its session.
    std::string shortSessionId() const override { return manager->shortSessionId(); }

    // Not owned, and used without a null check: it must be set before the globe gets these
    // outlets, and the outlets must be taken from the globe before the manager goes.
    PSLNetworkMgr* manager = nullptr;
};

// The globe, the network manager with recording stand-ins for the rest of
// the application, and a server the derived fixture starts.
class GlobeWithManager : public GlobeTest {
protected:
    void SetUp() override
    {
        GlobeTest::SetUp();
        // A skip in the base only returns from the base's SetUp, so it has to be tested again here
        // before anything relies on the globe.
        if (IsSkipped())
            return;
        // Set before the manager exists, since its results are handed over through this loop.
        RunLoop::setMain(&mainLoop);
        tqHttpSettings().deviceIdentifier = "DEV1";
        tqHttpSettings().shaHashSecret = "0123456789abcdef0123456789abcdef01234567";
        tqHttpSettings().tarvoShaHashSecret = "fedcba9876543210fedcba9876543210fedcba98";
        startServer();
        // A failed ASSERT inside startServer leaves only that function. Without this check the
        // manager would be built with no server to talk to.
        if (HasFatalFailure())
            return;
        // The location object is shared by the whole process, so what an earlier test left in it
        // is dropped.
        tarvoLocation::sharedInstance().resetForTesting();
        prefs = std::make_unique<PSLServerPrefs>();
        app.prefs = prefs.get();
        PSLArenaServices services;
        // The manager calls the globe directly through the services, while the globe calls the
        // manager through the outlets; the two directions are wired separately.
        services.globe = &globe;
        services.bridge = &bridge;
        services.appDelegate = &app;
        services.uiController = &app;
        services.achievements = &app;
        services.songs = &songs;
        manager = std::make_unique<PSLNetworkMgr>(services, clock);
        // The pointer is filled in before the globe can use the outlets. This setOutlets replaces
        // the plain recorder that GlobeTest::SetUp installed.
        managerOutlets.manager = manager.get();
        globe.setOutlets(&managerOutlets);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there is no manager.
        if (manager) {
            // The outlets forward to the manager, so the globe lets go of them before it is
            // destroyed.
            globe.setOutlets(nullptr);
            manager.reset();
        }
        // These settings outlive the test; a stale address would point the next one at a server
        // that is gone.
        tqHttpSettings().judgingServerURLSetting.clear();
        TQBackgroundThread::shutdownSharedBackgroundThread();
        // The loop is a member of this fixture, so the global pointer to it is cleared before the
        // fixture is destroyed.
        RunLoop::setMain(nullptr);
        GlobeTest::TearDown();
    }
    // Starts the server and points the settings at it.
    virtual void startServer() = 0;

    // One frame with what the manager handed to the main thread delivered first.
    void pumpedFrame()
    {
        // Pumping before drawing lets a reply affect the same frame, not the next one.
        mainLoop.runFor(0.002);
        frame();
    }
    // Frames (the main loop pumped) until `done` holds; false after two
    // minutes (a bound for a broken run only: a loaded machine draws slowly).
    template <class Done>
    bool pumpUntil(Done done)
    {
        // Real time, not the fixture's stepped clock, which stands still unless tick() moves it
        // and so could never end the wait.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            pumpedFrame();
        }
        return true;
    }
    // Unlike runUntil, which only draws, this also delivers the manager's results, so it is the
    // one to use for states that depend on a reply.
    bool reachGlobe(int state) { return pumpUntil([&] { return globe.sessionState() == state; }); }
    bool reachManager(int state) { return pumpUntil([&] { return manager->state() == state; }); }
    // The manager's one-second timer, moved on by the test.
    void tick()
    {
        // Shared with the queued closures, because after a timeout they may still run when this
        // function has returned.
        auto ran = std::make_shared<std::atomic<bool>>(false);
        clock.advance(1.0);
        RunLoop& loop = manager->backgroundThread().runLoop();
        // The marker takes two steps through the manager's loop, a zero delay and then a post, so
        // that it lands behind the work the clock's advance made due. Once it has run, that work
        // has had its turn.
        loop.afterDelay(0.0, [ran, &loop] { loop.post([ran] { ran->store(true); }); });
        EXPECT_TRUE(pumpUntil([&] { return ran->load(); }));
        // Delivers what that work handed to the main thread, so the caller can check it at once.
        mainLoop.runPending();
    }

    RunLoop mainLoop;
    SteppedClock clock;
    // Declared before the bridge and the application, which share it, so that their calls fall
    // into one log and it outlives them both.
    CallLog callLog;
    RecordingBridge bridge{callLog};
    RecordingApp app{callLog};
    StandInSongs songs;
    std::unique_ptr<PSLServerPrefs> prefs;
    ManagerOutlets managerOutlets;
    std::unique_ptr<PSLNetworkMgr> manager;
};

// Against the scripted loopback server.
class GlobeDriver : public GlobeWithManager {
protected:
    void startServer() override
    {
        // Each test starts its own server in a fresh directory, so requests recorded for one test
        // are not counted in another.
        server = std::make_unique<LoopbackServer>(LOOPBACK_SERVER, fresh_test_dir());
        ASSERT_GT(server->port(), 0) << "loopback server did not start";
        tqHttpSettings().judgingServerURLSetting = server->baseURL();
    }
    void reply(const std::string& verb, int status, const std::string& body)
    {
        // Replaces one verb's reply and sends the whole table again, so the other routes stay as
        // they were. A test can therefore change an answer halfway through.
        routes["/psl/" + verb + "/"] = {{"status", status}, {"body", body}};
        server->setRoutes(routes);
    }
    std::vector<std::string> bodies(const std::string& verb) const
    {
        // Returns the bodies in the order the server lists its requests, as copies; an empty
        // result means the verb was not called.
        std::vector<std::string> found;
        for (const nlohmann::json& request : server->requests())
            if (request["path"] == "/psl/" + verb + "/")
                found.push_back(request["body"]);
        return found;
    }

    // The performer and the song come on the first line, then one line for each judge with the
    // local one, "me", at the top. Fields are separated by tabs.
    static constexpr const char* kInitReply = "piper\tse\tNovice\t37.500000\t-122.250000\t77\t7\tSlide & Glide\tAB12CD34\n"
                                              "me\tfr\tRookie\t50\t48.8\t2.3\n"
                                              "judge1\tus\tRookie\t20\t40.7\t-74\n"
                                              "judge2\tde\tMaster\t80\t52.5\t13.4\n";

    std::unique_ptr<LoopbackServer> server;
    nlohmann::json routes = nlohmann::json::object();
};

// Runs both sides through one judged session. The order of steps matters: each reply is in place
// before the request that needs it, and the checks on the globe wait until the main loop has been
// pumped.
TEST_F(GlobeDriver, AJudgeGoesFromGatheringToResultsThroughTheManager)
{
    reply("judge_start", 200, "SESSION-1");
    reply("session_init", 200, kInitReply);
    reply("getperformance", 200, base64encode("a recorded performance"));
    reply("session_readycheck", 200, "ok");
    // One line per judge: handle, emoticon id and comment, the last one empty here.
    reply("session_update", 200, "me\t100\t\njudge1\t100\t\njudge2\t100\t\n");
    reply("session_finalize", 200, "me\t7\twell played\njudge1\t8\t\njudge2\t10\tperfect\n");
    reply("session_close", 200, "ok");

    manager->startTimerLater();
    // The two sides are started separately, as neither start call is left to trigger the other.
    manager->startJudgeSession();
    globe.startJudgeSession();
    // The record waits on the main thread until the sweep has ended.
    ASSERT_TRUE(runUntil(GLOBE_GATHERING));
    // runUntil above did not pump the main loop, which kept the record waiting; this wait pumps
    // it, so the globe now receives the judges.
    ASSERT_TRUE(reachGlobe(GLOBE_PRESENT_JUDGES));
    EXPECT_EQ(globe.model().judges[1].handle, "judge1");
    EXPECT_EQ(globe.model().performer.handle, "piper");
    ASSERT_TRUE(reachGlobe(GLOBE_PERFORMANCE));
    ASSERT_TRUE(reachManager(PSLNetworkMgr::kPlaying));
    pumpUntil([&] { return globe.model().playbackStarted; });
    // The time left runs down as frames are drawn, hence the half-second tolerance.
    EXPECT_NEAR(globe.model().songTimeLeft, 12.5f, 0.5f);

    // The judge picks "snooze" (4) from the picker; the next tick sends it
    // and brings judge1's emoticon and comment.
    tapLandscape(240, 250);
    // Landscape (324, 236) reaches the globe as portrait (320 - 236, 324) = (84, 324). In the game
    // server test X = 144 picks id 1, so 180 points to the right is three ids further: 4.
    tapLandscape(324, 236);
    // The server echoes the judge's own choice with the others'.
    reply("session_update", 200, "me\t4\t\njudge1\t3\tbravo\njudge2\t100\t\n");
    tick();
    tick();
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(4));
    EXPECT_EQ(globe.model().judges[1].emoticon, emoticons.getIcon(3));
    EXPECT_TRUE(globe.model().commentVisible[1]);
    // Guards the next line, since back() on an empty list is undefined.
    ASSERT_FALSE(bodies("session_update").empty());
    // The line breaks on both sides make 4 a whole field, so an id such as 14 or 40 would not
    // pass.
    EXPECT_NE(bodies("session_update").back().find("\n4\n"), std::string::npos) << bodies("session_update").back();

    globe.playbackEnded();
    // The slider's position is computed from the score, so the test does not depend on its layout.
    // The touch is held first and released on the next line.
    touchLandscape(sliderThumbXFor(7), 150);
    release();
    // Thirty frames of 1/30 second give the globe one second between letting go of the slider and
    // the tap.
    frames(30);
    tapLandscape(240, 289);
    pumpedFrame();
    // Stands for the text the keyboard would deliver. The score and this comment leave together in
    // one finalize request.
    globe.playerCommentUpdate("well played");
    ASSERT_TRUE(reachManager(PSLNetworkMgr::kIdle));
    pumpUntil([&] { return globe.model().showFinalScores; });
    pumpedFrame();

    // States are noted after each frame and repeats are merged, so this is the order in which they
    // were drawn. One entered and left between two frames would not appear.
    EXPECT_EQ(stateRuns(), (std::vector<int>{1, 3, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Comparing with a one-element list also proves that the score was sent once. The body is
    // device, session, score and comment, each ended by a line break.
    EXPECT_EQ(bodies("session_finalize"), Calls{"DEV1\nSESSION-1\n7\nwell played\n"});
    EXPECT_EQ(managerOutlets.count("startReadyCheck"), 1);
    EXPECT_EQ(bodies("session_readycheck").size(), 1u);
    EXPECT_TRUE(globe.model().showFinalScores);
    EXPECT_EQ(callLog.offMainThread.load(), 0);
}

// The performer gives no score but still has to submit, because the reply to that finalize is what
// brings the judges' scores.
TEST_F(GlobeDriver, APerformerSubmitsTheEmptyScoreAndHearsTheJudges)
{
    reply("performer_start", 200, "SESSION-1");
    reply("session_init", 200, kInitReply);
    reply("getperformance", 200, base64encode("a recorded performance"));
    reply("session_readycheck", 200, "ok");
    reply("session_update", 200, "me\t100\t\njudge1\t100\t\njudge2\t100\t\n");
    reply("session_finalize", 200, "me\t9\tlovely\njudge1\t8\t\njudge2\t10\tperfect\n");
    reply("session_close", 200, "ok");

    manager->startTimerLater();
    manager->startPerformerSession();
    globe.startPerformerSession();
    ASSERT_TRUE(reachGlobe(GLOBE_PERFORMANCE));
    ASSERT_TRUE(reachManager(PSLNetworkMgr::kPlaying));
    globe.playbackEnded();
    // Checked without drawing a frame: for a performer the end of playback leads straight to the
    // results, with no scoring step between.
    EXPECT_EQ(globe.sessionState(), GLOBE_RESULTS);
    ASSERT_TRUE(pumpUntil([&] { return globe.model().showFinalScores; }));
    // Score 0 and an empty comment, which leaves two line breaks in a row at the end.
    EXPECT_EQ(bodies("session_finalize"), Calls{"DEV1\nSESSION-1\n0\n\n"});
    // The space after the 0 is the recorder's separator before the empty comment.
    EXPECT_EQ(managerOutlets.withoutMenu(), (Calls{"startReadyCheck", "finalScoreSubmit 0 "}));
}

// An observed session whose recorded events hold a malformed line: it ends
// that judge's replay only, and the heart goes once.
TEST_F(GlobeDriver, AnObserverReplaysTheRecordedEventsAndSendsOneHeart)
{
    // Blank lines divide the reply: first the performer and the three judges with their final
    // scores, then one block of events per judge. The 0.6 second event of judge0 has three fields
    // where the others have four, and the last block has no closing line break.
    reply("observe", 200,
          "AB12CD34\tpiper\tse\tNovice\t37.500000\t-122.250000\t77\t7\tSlide & Glide\t2009-05-17\n"
          "11\tjudge0\tfr\tRookie\t50\t1.0\t2.0\t9\tlovely\n"
          "12\tjudge1\tus\tPro\t20\t3.0\t4.0\t8\t\n"
          "13\tjudge2\tde\tMaster\t80\t5.0\t6.0\t10\tperfect\n\n"
          "0.500000\tjudge0\t3\tbravo\n0.600000\tjudge0\tbroken\n0.700000\tjudge0\t4\tnever\n\n"
          "0.500000\tjudge1\t6\tha\n1.000000\tjudge1\t7\tyes\n\n"
          "0.500000\tjudge2\t1\thi");
    reply("getperformance", 200, base64encode("a recorded performance"));
    reply("heart", 200, "ok");
    app.sessionId = 31;
    manager->startTimerNow();
    manager->startObserveSession();
    globe.startObserveSession();
    ASSERT_TRUE(reachGlobe(GLOBE_PERFORMANCE));
    ASSERT_TRUE(pumpUntil([&] { return globe.model().playbackStarted; }));
    // Forty-five frames make 1.5 seconds, past the last event at 1.0. By then judge0 must still
    // show 3, because the 4 at 0.7 comes after the malformed line, while judge1 has gone from 6 to
    // 7.
    frames(45);
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(3));
    EXPECT_TRUE(globe.model().replay[0].ended) << "the malformed line ends judge0's replay";
    EXPECT_EQ(globe.model().judges[1].emoticon, emoticons.getIcon(7));
    EXPECT_TRUE(globe.model().replay[2].ended) << "a single line counts as ended";

    // Two taps on the same spot, of which only the first may send a heart.
    tapLandscape(240, 40);
    tapLandscape(240, 40);
    ASSERT_TRUE(pumpUntil([&] { return !bodies("heart").empty(); }));
    // Leaves a second request time to show up before the count is taken.
    frames(10);
    EXPECT_EQ(bodies("heart").size(), 1u);

    globe.playbackEnded();
    EXPECT_EQ(globe.sessionState(), GLOBE_RESULTS);
    // An observer's scores are already in the observe reply, so they are there as soon as playback
    // ends, with no finalize.
    EXPECT_EQ(globe.model().judges[0].finalScore, 9);
    EXPECT_TRUE(globe.model().showFinalScores);
    // stateRuns sees only states noted by a frame, so one must be drawn after the change to the
    // results.
    frame();
    EXPECT_EQ(stateRuns().back(), GLOBE_RESULTS);
}

} // namespace

namespace {

// The mode controller starts the manager's session and the globe's together
// and ends both; the controller's globe reaches the manager by itself.
TEST_F(GlobeDriver, TheModeControllerStartsAndEndsTheSessionOnBothSides)
{
    // With no session on offer the manager stays at its start, which gives the test a steady state
    // to check before ending it.
    reply("judge_start", 404, "");
    PSLController controller;
    controller.initOnLoad();
    controller.goGlobeMode();
    controller.goJudgeSongMode();
    EXPECT_EQ(manager->state(), PSLNetworkMgr::kStarting);
    // This is the controller's own globe, not the fixture's, which takes no part in this test.
    EXPECT_EQ(controller.globe.sessionState(), GLOBE_LOADING);
    EXPECT_TRUE(controller.globe.model().isJudge());
    controller.terminateArenaSession();
    EXPECT_EQ(manager->state(), PSLNetworkMgr::kIdle);
    EXPECT_EQ(controller.globe.sessionState(), GLOBE_IDLE);
}

} // namespace

namespace {

// Against the game's server, with the other judges and the performer
// played by plain requests.
class GlobeOnGameServer : public GlobeWithManager {
protected:
    void startServer() override
    {
        // The two secrets must equal those SetUp puts in the settings, as client and server have
        // to agree on them.
        server = std::make_unique<GameServer>(fresh_test_dir("server"), "0123456789abcdef0123456789abcdef01234567",
                                              "fedcba9876543210fedcba9876543210fedcba98");
        ASSERT_GT(server->port(), 0) << "the game's server did not start";
        tqHttpSettings().appURL = server->baseURL();
        tqHttpSettings().judgingServerURLSetting = server->judgingURL();
    }
    Player player(const std::string& device) { return Player{*server, device}; }

    std::unique_ptr<GameServer> server;
};

// A snippet as the server takes it: a 22-byte header and whole frames.
std::string snippetBytes()
{
    std::string bytes(16, '\x01');
    // The explicit length keeps the zero bytes; read as a plain C string, this part would be one
    // byte long instead of six.
    bytes += std::string("\x01\x00\x00\x00\x01\x00", 6);
    for (int i = 0; i < 70; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

TEST_F(GlobeOnGameServer, AJudgeSitsWithTheOthersAndSeesTheirScores)
{
    const char* where = "37.000000:-122.000000";
    Player me = player("DEV1"), performer = player("PERF"), judge1 = player("J1"), judge2 = player("J2");
    me.createAccount("mejudge", "FR");
    performer.createAccount("piper", "SE");
    judge1.createAccount("judge1", "US");
    judge2.createAccount("judge2", "DE");
    const std::string performance = std::to_string(performer.upload(snippetBytes()));
    // The performer and two judges queue first and are told 404, so the manager's judge is the
    // third and the session forms on its start.
    ASSERT_EQ(performer.judging("performer_start", {performance, "2", where}).status, 404);
    ASSERT_EQ(judge1.judging("judge_start", {where}).status, 404);
    ASSERT_EQ(judge2.judging("judge_start", {where}).status, 404);

    manager->startTimerLater();
    manager->startJudgeSession();
    globe.startJudgeSession();
    ASSERT_TRUE(reachManager(PSLNetworkMgr::kLoaded));
    const std::string session = manager->currentSessionId();
    // Asking again gives the waiting players the session's id, without which they could not send
    // updates or scores.
    ASSERT_EQ(judge1.judging("judge_start", {where}).body, session);
    ASSERT_EQ(judge2.judging("judge_start", {where}).body, session);
    ASSERT_EQ(performer.judging("performer_start", {performance, "2", where}).body, session);
    ASSERT_TRUE(reachGlobe(GLOBE_PERFORMANCE));
    EXPECT_EQ(globe.model().judges[0].handle, "mejudge");
    EXPECT_EQ(globe.model().songName, "Slide & Glide");
    ASSERT_TRUE(reachManager(PSLNetworkMgr::kPlaying));

    ASSERT_EQ(judge1.judging("session_update", {session, "1.500000", "3", "bravo"}).status, 200);
    tapLandscape(240, 250);
    // Portrait (84, 144) after the turn: the same row of the picker as in the scripted test, three
    // icons further left.
    tapLandscape(144, 236); // "SurprisinglyGood" (1)
    tick();
    tick();
    EXPECT_EQ(globe.model().judges[1].emoticon, emoticons.getIcon(3));
    EXPECT_TRUE(globe.model().commentVisible[1]);
    EXPECT_EQ(globe.model().judges[0].emoticon, emoticons.getIcon(1)) << "the server echoes the own choice";

    globe.playbackEnded();
    touchLandscape(sliderThumbXFor(9), 150);
    release();
    frames(30);
    tapLandscape(240, 289);
    pumpedFrame();
    globe.playerCommentUpdate("lovely");
    ASSERT_EQ(judge1.judging("session_finalize", {session, "8", ""}).status, 404);
    ASSERT_EQ(judge2.judging("session_finalize", {session, "10", "perfect"}).status, 200);
    // A finalize the server refuses for now (404, seen on a loaded machine)
    // is tried again on the manager's timer: it moves on until the manager
    // is done.
    for (int i = 0; i < 30 && manager->state() != PSLNetworkMgr::kIdle; ++i)
        tick();
    // The loop above may stop at its bound of 30 ticks, so this wait both gives a last answer time
    // to arrive and fails the test if none does.
    ASSERT_TRUE(reachManager(PSLNetworkMgr::kIdle));
    ASSERT_TRUE(pumpUntil([&] { return globe.model().showFinalScores; }));
    pumpedFrame();
    EXPECT_EQ(stateRuns().back(), GLOBE_RESULTS);
    auto stored = server->rows("SELECT slot, name, score, comment FROM judging_judges ORDER BY slot");
    ASSERT_EQ(stored.size(), 3u);
    // The manager's judge was the last to start and so has slot 2, although the globe shows it as
    // judge 0.
    EXPECT_EQ(stored[2], nlohmann::json::parse(R"([2, "mejudge", 9, "lovely"])"));
    EXPECT_EQ(callLog.offMainThread.load(), 0);
}

} // namespace
