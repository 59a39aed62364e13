// The network manager against the game's server: a whole judged session
// with the other judges and the performer played by plain requests, and a
// performer who leaves asking to be alerted, hears of the judging, observes
// it and sends a heart (refused: their own), an abuse report and the
// achievements.
#include <gtest/gtest.h>

#include <algorithm>

#include "arena_fixture.h"
#include "log_lines.h"
#include "server_player.h"

namespace {

using State = PSLNetworkMgr::State;

// A snippet as the server takes it: a 22-byte header and whole frames.
std::string snippetBytes()
{
    // The header is 16 bytes of 0x01 plus the 6 below, and the loop adds 70 bytes valued 0 to 69,
    // so 92 bytes in all.
    std::string bytes(16, '\x01');
    // The length is given because the literal holds zero bytes; without it the string would stop
    // after the first byte and the header would be too short.
    bytes += std::string("\x01\x00\x00\x00\x01\x00", 6);
    for (int i = 0; i < 70; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

const char* const kWhere = "37.000000:-122.000000";

// Joins the base fixture's server and main loop to a harness that owns the manager, so each test
// has both real ends of the conversation.
class ArenaAgainstServer : public GameServerTest
{
protected:
    void SetUp() override
    {
        // The base goes first: the harness is built on its main loop.
        GameServerTest::SetUp();
        arena = std::make_unique<ArenaHarness>(mainLoop);
        arena->makeManager();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the harness, and the manager with it, goes while the main loop it
        // was given still exists.
        arena.reset();
        GameServerTest::TearDown();
    }
    Player player(const std::string& device) { return Player{*server, device}; }

    std::unique_ptr<ArenaHarness> arena;
};

TEST_F(ArenaAgainstServer, AJudgeTakesPartFromStartToTheFinalScores)
{
    Player me = player("DEV1"), performer = player("PERF"), judge1 = player("J1"), judge2 = player("J2");
    me.createAccount("mejudge", "FR");
    performer.createAccount("piper", "SE");
    judge1.createAccount("judge1", "US");
    judge2.createAccount("judge2", "DE");
    // The upload's id is turned into text because judging requests take their arguments as
    // strings.
    const std::string performance = std::to_string(performer.upload(snippetBytes()));
    // A 404 here means "no session yet". A panel has three judges and only two are waiting, so the
    // manager's own start below is what completes it.
    ASSERT_EQ(performer.judging("performer_start", {performance, "2", kWhere}).status, 404);
    ASSERT_EQ(judge1.judging("judge_start", {kWhere}).status, 404);
    ASSERT_EQ(judge2.judging("judge_start", {kWhere}).status, 404);

    PSLNetworkMgr& manager = *arena->manager;
    EXPECT_EQ(manager.APP_URL2(), server->judgingURL());
    manager.startTimerLater();
    manager.startJudgeSession();
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    const std::string session = manager.currentSessionId();
    std::shared_ptr<const JudgeSession> record = manager.currentSession();
    ASSERT_TRUE(record);
    // The record puts the local judge first whatever the server's seat: "mejudge" is index 0 here
    // but slot 2 in the table read at the end.
    EXPECT_EQ(record->judges[0].name, "mejudge"); // the local judge's own slot
    EXPECT_EQ(record->judges[1].name, "judge1");
    EXPECT_EQ(record->judges[2].countryId, "DE");
    EXPECT_EQ(record->performer.name, "piper");
    EXPECT_EQ(record->song.songId, 2);
    EXPECT_EQ(record->song.name, "Slide & Glide");
    EXPECT_EQ(manager.shortSessionId().size(), 8u);
    // Compared byte for byte, so the zero bytes in the header must survive the upload and the
    // download too.
    EXPECT_EQ(std::string(arena->bridge.lastSnippet.begin(), arena->bridge.lastSnippet.end()), snippetBytes());

    // The others learn the session on their next start and send their own updates.
    ASSERT_EQ(judge1.judging("judge_start", {kWhere}).body, session);
    // The same requests that got 404 above now return the session's id, which the later updates
    // and finalizes must carry.
    ASSERT_EQ(judge2.judging("judge_start", {kWhere}).body, session);
    ASSERT_EQ(performer.judging("performer_start", {performance, "2", kWhere}).body, session);
    manager.startReadyCheck();
    ASSERT_TRUE(arena->reachState(State::kPlaying));
    ASSERT_EQ(judge1.judging("session_update", {session, "1.500000", "3", "bravo"}).status, 200);
    manager.judgeCommentUpdate("mejudge", "nice\tone"); // the server refuses control characters
    arena->tick();
    EXPECT_TRUE(arena->log.has("updateJudgeEmoticon judge1 3"));
    EXPECT_TRUE(arena->log.has("updateJudgeComment judge1 bravo"));
    EXPECT_FALSE(arena->log.has("updateJudgeComment mejudge nice one")) << "the server echoes what it was sent";

    // The line break comes back as a space: "lovely\nfinish" is shown and stored as "lovely
    // finish".
    manager.finalScoreSubmit(9, "lovely\nfinish");
    arena->settle();
    EXPECT_EQ(manager.state(), State::kFinalizing); // the others are still scoring
    // The server withholds the scores until the last judge has sent one: judge1 gets 404 because
    // judge2 is missing, and judge2, completing the set, gets 200.
    ASSERT_EQ(judge1.judging("session_finalize", {session, "8", ""}).status, 404);
    ASSERT_EQ(judge2.judging("session_finalize", {session, "10", "perfect"}).status, 200);
    // The manager's own finalize came too early, so the clock must move on for it to ask again and
    // receive the scores.
    arena->advance(3.0);
    ASSERT_TRUE(arena->reachState(State::kIdle));
    // Asking more than once must not show the final scores more than once.
    EXPECT_EQ(arena->log.count("showFinalScore"), 1);
    // In the server's seat order: the lines are matched by handle.
    EXPECT_EQ(arena->log.starting("updateJudgeFinalScore"),
              (std::vector<std::string>{"updateJudgeFinalScore judge1 8", "updateJudgeFinalScore judge2 10",
                                        "updateJudgeFinalScore mejudge 9"}));
    EXPECT_TRUE(arena->log.has("updateJudgeComment mejudge lovely finish"));
    // The manager works on a background thread, so this counter checks that the recorded calls
    // were made on the main thread.
    EXPECT_EQ(arena->log.offMainThread.load(), 0);

    // Slots follow the order in which the judges started: judge1, judge2, then the manager's judge
    // in slot 2.
    auto stored = server->rows("SELECT slot, name, score, comment FROM judging_judges ORDER BY slot");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], nlohmann::json::parse(R"([0, "judge1", 8, ""])"));
    EXPECT_EQ(stored[2], nlohmann::json::parse(R"([2, "mejudge", 9, "lovely finish"])"));
}

TEST_F(ArenaAgainstServer, APerformerWhoLeftHearsOfTheJudgingAndWatchesIt)
{
    Player me = player("DEV1");
    me.createAccount("piper", "SE");
    // The manager takes the performance and the song from the bridge, so both are set before the
    // session starts.
    arena->bridge.performanceId = me.upload(snippetBytes());
    arena->bridge.songId = 2;
    PSLNetworkMgr& manager = *arena->manager;
    manager.startTimerLater();
    manager.startPerformerSession();
    // The judge count shows that the server has answered the start. Leaving before that could
    // leave it without a waiting performance.
    ASSERT_TRUE(arena->pumpUntil([&] { return arena->log.has("updateNrOfJudges 0"); }));
    manager.sessionCancelledAlert();
    arena->tick(); // the "alert me" poll keeps the performance's place

    std::vector<Player> judges;
    for (int k = 0; k < 3; ++k) {
        judges.push_back(player("J" + std::to_string(k)));
        judges.back().createAccount("judge" + std::to_string(k), "US");
    }
    // Overwritten by each judge's reply, so it ends up holding the third one's, the start that
    // completes the panel and names the session.
    std::string session;
    for (const Player& judge : judges)
        session = judge.judging("judge_start", {kWhere}).body;
    ASSERT_EQ(judges[1].judging("session_update", {session, "1.500000", "3", "bravo"}).status, 200);
    // The scores are 6, 7 and 8. Only the third finalize completes the set and gets 200, and its 8
    // and "encore" are what the record must show for judges[2].
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(judges[k].judging("session_finalize", {session, std::to_string(6 + k), k == 2 ? "encore" : ""}).status,
                  k == 2 ? 200 : 404);
    // The row's numeric id, not the session text the judges use, is what the alert names.
    const int stored = server->rows("SELECT id FROM judging_sessions")[0][0].get<int>();

    for (int tick = 0; tick < 21; ++tick)
        arena->tick();
    EXPECT_TRUE(arena->log.has("setSelectedJudgingSessionId " + std::to_string(stored)));
    EXPECT_TRUE(arena->log.has("askUserToWatchPerformance"));

    manager.startObserveSession(); // the session the event named
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    std::shared_ptr<const JudgeSession> record = manager.currentSession();
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->liveSession);
    EXPECT_EQ(record->performer.name, "piper");
    EXPECT_EQ(record->judges[1].name, "judge1");
    EXPECT_EQ(record->judges[2].finalScore, 8);
    EXPECT_EQ(record->judges[2].finalComment, "encore");
    // The update sent above as time, emoticon and comment comes back as one tab-separated line
    // with the judge's handle put in second place.
    EXPECT_EQ(record->judgeEvents[1], "1.500000\tjudge1\t3\tbravo\n");
    manager.startReadyCheck();
    ASSERT_TRUE(arena->reachState(State::kPlaying));

    // The performer's own heart for their session goes out and is refused.
    manager.observerHeart();
    // A refused heart is watched for in the log. Waiting for its 403 also ensures that the count
    // of 0 read below comes after the server's answer.
    ASSERT_TRUE(arena->pumpUntil([] {
        const std::vector<std::string> lines = log_lines();
        return std::find(lines.begin(), lines.end(), "done doObserverHeart, http code: 403") != lines.end();
    }));
    manager.reportAbuse("judge1");
    ASSERT_NE(arena->app.alertDelegate, nullptr);
    // The report waits for the user's answer to the alert; this presses the button at index 1.
    arena->app.alertDelegate->alertViewClickedButtonAtIndex(1);
    arena->app.timestamp = 0;
    manager.startCheckForStartupEvents();
    manager.synchAchievements("1:1\n4:1\n");
    ASSERT_TRUE(arena->pumpUntil([&] { return !arena->log.starting("updateFromServer").empty(); }));
    // Several requests are in flight and only the achievements were waited for, so the rest are
    // given time to finish before the tables are read.
    arena->settle();
    EXPECT_EQ(server->rows("SELECT hearts FROM judging_sessions")[0], nlohmann::json::parse("[0]"));
    EXPECT_EQ(server->rows("SELECT device, handle FROM abuse_reports")[0], nlohmann::json::parse(R"(["DEV1", "judge1"])"));
    EXPECT_TRUE(arena->log.has("showServerStartupEvent 1"));
    const std::string achievements = arena->log.starting("updateFromServer")[0];
    // Searched for rather than compared whole, so other lines in the reply do not matter.
    EXPECT_NE(achievements.find("1:1\n"), std::string::npos);
    EXPECT_NE(achievements.find("4:1\n"), std::string::npos);
}

} // namespace
