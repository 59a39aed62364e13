// A live Arena session against the scripted server: the states from start
// to close with the request bodies byte for byte, the waiting replies, the
// update ticks, the reply lines, the final scores, and cancellation at every
// point (also during a stalled request).
#include <gtest/gtest.h>

#include <random>

#include "arena_loopback.h"
#include "log_lines.h"

namespace {

using State = PSLNetworkMgr::State;

class ArenaSession : public ArenaLoopbackTest
{
};

// The lines of `lines` that appear in `log`, in order, each after the last.
bool inOrder(const std::vector<std::string>& log, const std::vector<std::string>& lines)
{
    // The search goes on from just behind the last match. Other log lines may stand between the
    // wanted ones, but a line wanted twice must also have been logged twice.
    auto at = log.begin();
    for (const std::string& line : lines) {
        at = std::find(at, log.end(), line);
        if (at == log.end())
            return false;
        ++at;
    }
    return true;
}

TEST_F(ArenaSession, AJudgeGoesFromStartToFinalScoresWithTheProtocolsBodies)
{
    // The delays on three of the replies below hold the initialising, loading and closing states
    // long enough for reachState to see them pass.
    scriptSession();
    reply("session_init", 200, kInitReply, {{"delay", 0.3}});
    reply("getperformance", 200, base64encode(kSnippet), {{"delay", 0.3}});
    reply("session_update", 200, "me\t100\t\njudge1\t3\tbravo\njudge2\t100\t\n");
    reply("session_close", 200, "ok", {{"delay", 0.3}});
    // The position is given before the start, as the first request already carries it: 37.5 and
    // -122.25 appear in the judge_start body checked below.
    tarvoLocation::sharedInstance().didUpdateToLocation({37.5, -122.25, 10.0, std::chrono::system_clock::now()});
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    manager.startTimerLater();
    // Everything logged before this point is left out of the comparison at the end.
    const size_t mark = log_lines().size();

    manager.startJudgeSession();
    // The state changes within the call itself, before any reply has been handled.
    EXPECT_EQ(manager.state(), State::kStarting);
    ASSERT_TRUE(arena->reachState(State::kInitialising));
    ASSERT_TRUE(arena->reachState(State::kLoading));
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    EXPECT_TRUE(manager.judgeSessionInitCompleted());
    manager.startJudgeSession(); // a second start while one runs does nothing
    EXPECT_EQ(requestCount("judge_start"), 1u);

    std::shared_ptr<const JudgeSession> session = manager.currentSession();
    ASSERT_TRUE(session);
    // Equal shared pointers mean one and the same object, not two records with equal contents.
    EXPECT_EQ(arena->globe.session, session); // the globe shares the record
    EXPECT_EQ(manager.currentSessionId(), "SESSION-1");
    EXPECT_EQ(manager.shortSessionId(), "AB12CD34");
    EXPECT_TRUE(session->localIsJudge);
    EXPECT_TRUE(session->liveSession);
    EXPECT_EQ(session->sessionId, "SESSION-1");
    EXPECT_EQ(session->performer.name, "piper");
    EXPECT_EQ(session->performer.countryId, "SE");
    EXPECT_EQ(session->performer.posLong, -122.25f);
    EXPECT_EQ(session->song.performanceId, 77);
    EXPECT_EQ(session->song.songId, 7);
    EXPECT_EQ(session->song.name, "Slide & Glide");
    EXPECT_EQ(session->judges[0].name, "me"); // the local judge's slot
    EXPECT_EQ(session->judges[2].countryId, "DE");
    EXPECT_EQ(session->judges[2].alignment, 80.0f);
    EXPECT_EQ(session->judges[1].posLat, 3.5f);
    for (const JudgeInfo& judge : session->judges) {
        EXPECT_EQ(judge.iconId, 100);
        EXPECT_EQ(judge.comment, "");
    }
    EXPECT_EQ(arena->songs.requested.load(), 7u);
    EXPECT_FALSE(arena->songs.savedToFile.load());
    EXPECT_EQ(std::string(arena->bridge.lastSnippet.begin(), arena->bridge.lastSnippet.end()), kSnippet);

    manager.startReadyCheck();
    ASSERT_TRUE(arena->reachState(State::kPlaying));
    // With no input from the player the first update goes out on the fourth tick, which is why its
    // body says 4.000000 and carries the 100 that stands while no emoticon is chosen.
    for (int tick = 1; tick <= 4; ++tick)
        arena->tick();
    // The player's own line now says 5 while judge1's is unchanged, so this second reply must lead
    // to no further calls to the globe. The emoticon brings the next update forward to tick 5.
    reply("session_update", 200, "me\t5\t\njudge1\t3\tbravo\njudge2\t100\t\n");
    manager.judgeEmoticonUpdate("me", 5);
    arena->tick();

    manager.finalScoreSubmit(9, "well played");
    EXPECT_EQ(manager.state(), State::kFinalizing);
    ASSERT_TRUE(arena->reachState(State::kClosing));
    ASSERT_TRUE(arena->reachState(State::kIdle));
    // The submitted comment is dropped once the session has closed, while the record stays.
    EXPECT_EQ(manager.playerFinalComment(), "");
    EXPECT_TRUE(manager.currentSession()) << "the record stays for the results";

    EXPECT_EQ(bodies("judge_start"), std::vector<std::string>{"DEV1\n37.500000:-122.250000\n"});
    EXPECT_EQ(bodies("session_init"), std::vector<std::string>{"DEV1\nSESSION-1\n"});
    EXPECT_EQ(bodies("getperformance"), std::vector<std::string>{"device=DEV1&performance=77"});
    EXPECT_EQ(bodies("session_readycheck"), std::vector<std::string>{"DEV1\nSESSION-1\n"});
    // After the device and the session come the playback time with six decimals, the emoticon and
    // the comment. An empty comment still has its line, so the body ends in two line feeds.
    EXPECT_EQ(bodies("session_update"), (std::vector<std::string>{"DEV1\nSESSION-1\n4.000000\n100\n\n",
                                                                  "DEV1\nSESSION-1\n5.000000\n5\n\n"}));
    EXPECT_EQ(bodies("session_finalize"), std::vector<std::string>{"DEV1\nSESSION-1\n9\nwell played\n"});
    EXPECT_EQ(bodies("session_close"), std::vector<std::string>{"DEV1\nSESSION-1\n0\n"});

    // The whole list is compared, so an extra call fails as well. judge1's emoticon and comment
    // appear once although two update replies carried them, and the player's own line shows up
    // only among the final scores.
    EXPECT_EQ(arena->log.calls,
              (std::vector<std::string>{
                  "newJudgeSession", "loadingCompleted", "loadSnippet " + std::to_string(std::string(kSnippet).size()),
                  "loadSongFromSongData song 7", "playbackCurrentRecording", "setSongTime 12.500000",
                  "resetMelody 1000.000000", "updateJudgeEmoticon judge1 3", "updateJudgeComment judge1 bravo",
                  "updateJudgeFinalScore me 9", "updateJudgeComment me well played", "updateJudgeFinalScore judge1 8",
                  "updateJudgeComment judge1 ", "updateJudgeFinalScore judge2 10", "updateJudgeComment judge2 perfect",
                  "showFinalScore"}));
    // Requests run on a background thread, but every recorded call has to arrive on the main one.
    EXPECT_EQ(arena->log.offMainThread.load(), 0);
    EXPECT_TRUE(inOrder(log_lines_since(mark),
                        {"enter tryJudgingStart", "done judging_start, http code: 200", "enter sessionInit",
                         "done session_init, http code: 200", "enter downloadSessionData",
                         "done getperformance 77, http code: 200", "song dowloaded!", "enter trySessionReadyCheck",
                         "done session_readycheck, http code: 200", "done session_update, http code: 200",
                         "done session_update, http code: 200", "enter trySessionFinalize",
                         "done session_finalize, http code: 200", "enter closeSession",
                         "done session_close, http code: 200"}));

    manager.startPerformerSession(); // idle again: a new start is taken
    EXPECT_EQ(manager.state(), State::kStarting);
}

TEST_F(ArenaSession, WaitingRepliesShowTheJudgesAndTheStartIsRepeatedAfterThreeSeconds)
{
    struct Case {
        bool performer;
        const char* waiting;
        const char* shown;
    };
    // The first line of the reply is empty, so no other server is named, and the second is the
    // number of judges. A judge is shown at least 1 where the server says 0; a performer is shown
    // the 0. From 2 on both see the server's number.
    for (const Case& c : {Case{false, "\n0", "updateNrOfJudges 1"}, Case{true, "\n0", "updateNrOfJudges 0"},
                          Case{false, "\n2", "updateNrOfJudges 2"}, Case{true, "\n2", "updateNrOfJudges 2"}}) {
        SCOPED_TRACE(std::string(c.performer ? "performer " : "judge ") + c.waiting);
        freshArena();
        const char* verb = c.performer ? "performer_start" : "judge_start";
        // The server's count runs on over the cases, so each case compares with its own starting
        // value.
        const size_t before = requestCount(verb);
        reply(verb, 404, c.waiting);
        c.performer ? arena->manager->startPerformerSession() : arena->manager->startJudgeSession();
        ASSERT_TRUE(arena->pumpUntil([&] { return arena->log.has(c.shown); }));
        EXPECT_EQ(arena->log.calls, std::vector<std::string>{c.shown});
        // Stops half a second short of the 3 s delay, where no second request may have gone out;
        // the next half second completes it.
        arena->advance(2.5);
        EXPECT_EQ(requestCount(verb), before + 1);
        arena->advance(0.5);
        EXPECT_EQ(requestCount(verb), before + 2);
        if (c.performer) { // the last upload's performance and the current song; no position known
            EXPECT_EQ(bodies(verb).back(), "DEV1\n41\n7\n0.000000:0.000000\n");
        }
        EXPECT_EQ(arena->manager->state(), State::kStarting);
        // Ends the session with its retry still waiting, so that it does not run into the next
        // case.
        arena->manager->terminateSession();
    }
}

// The position a start request carries: the device's when it knows one,
// else the middle of the account's country, else 0 and 0.
TEST_F(ArenaSession, AStartWithoutAPositionPlacesThePlayerInTheAccountsCountry)
{
    struct Case {
        bool located;
        const char* country;
        const char* position;
    };
    // A known position wins over the country. For the others the body shows a country's middle as
    // a float printed with six decimals, so 60.1 appears as 60.099998. An unknown and an empty
    // country both end at 0 and 0.
    for (const Case& c : {Case{true, "SE", "37.500000:-122.250000"}, Case{false, "SE", "60.099998:18.600000"},
                          Case{false, "NZ", "-40.900002:174.899994"}, Case{false, "XX", "0.000000:0.000000"},
                          Case{false, "", "0.000000:0.000000"}}) {
        SCOPED_TRACE(std::string(c.country) + (c.located ? " located" : ""));
        freshArena();
        if (c.located)
            tarvoLocation::sharedInstance().didUpdateToLocation({37.5, -122.25, 10.0, std::chrono::system_clock::now()});
        arena->app.country = c.country;
        // The count is taken after the new arena is made, so the pump below waits for this case's
        // request and back() is its body.
        const size_t before = requestCount("judge_start");
        reply("judge_start", 404, "\n0");
        arena->manager->startJudgeSession();
        ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("judge_start") > before; }));
        EXPECT_EQ(bodies("judge_start").back(), std::string("DEV1\n") + c.position + "\n");
        arena->manager->terminateSession();
    }
}

TEST_F(ArenaSession, AStartReplyNamingAnotherServerMovesTheRestOfTheRunThere)
{
    scriptSession();
    LoopbackServer other(LOOPBACK_SERVER, fresh_test_dir("other"));
    ASSERT_GT(other.port(), 0);
    tqHttpSettings().appURL = server->baseURL(); // the other server's start pointed it there
    // Copied before judge_start is changed to 404 on the first server, so the other server answers
    // the start while the first one only sends the player on.
    nlohmann::json otherRoutes = routes;
    other.setRoutes(otherRoutes);
    // The address is sent with a closing slash, and the manager must use it without one, as the
    // comparison with baseURL() shows.
    reply("judge_start", 404, other.baseURL() + "/\n2");
    arena->makeManager();

    arena->manager->startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return arena->log.has("updateNrOfJudges 2"); }));
    EXPECT_EQ(arena->manager->APP_URL2(), other.baseURL());
    arena->advance(3.0); // the retry already goes to the other server
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    // Still 1: the first server got only the start that was redirected, and the retry and the
    // initialisation are counted on the other one.
    EXPECT_EQ(requestCount("judge_start"), 1u);
    EXPECT_EQ(requestCount("session_init"), 0u);
    EXPECT_EQ(bodiesOn(other, "judge_start").size(), 1u);
    EXPECT_EQ(bodiesOn(other, "session_init").size(), 1u);
    EXPECT_EQ(requestCount("getperformance"), 1u); // the application server stays
}

TEST_F(ArenaSession, AStartReplyNamingNoUsableAddressLeavesTheServerAlone)
{
    arena->makeManager();
    const std::string judging = server->baseURL();
    reply("judge_start", 404, "\n1");
    arena->manager->startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("judge_start") == 1; }));
    const size_t mark = log_lines().size();
    // Each entry breaks one thing: no scheme, text before the address, another scheme, no host, a
    // port out of range, a user name, a blank, a query, a carriage return, or "http" merely
    // somewhere in the text.
    const char* junk[] = {"httpjunk", "see http://127.0.0.1:1", "ftp://127.0.0.1:1", "http://", "http://:8080",
                          "http://127.0.0.1:99999", "http://user@127.0.0.1:1", "http://127.0.0.1 :1",
                          "https://127.0.0.1/psl?x=1", "http://127.0.0.1:1\r", "javascript:alert('http')"};
    size_t expected = 1;
    for (const char* line : junk) {
        SCOPED_TRACE(line);
        reply("judge_start", 404, std::string(line) + "\n1");
        // The reply was changed while the retry waited, so these 3 s bring exactly one request,
        // answered with this round's line.
        arena->advance(3.0);
        EXPECT_EQ(requestCount("judge_start"), ++expected) << "the retry stays with this server";
        EXPECT_EQ(arena->manager->APP_URL2(), judging);
    }
    // One log line for each junk address: refusing a server is reported every time, not just the
    // first.
    std::vector<std::string> lines = log_lines_since(mark);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "tryJudgingStart: the reply names no usable judging server address; staying with this one"),
              static_cast<long>(std::size(junk)));
}

TEST_F(ArenaSession, UpdatesGoOutOnTheTicksAndInputBetweenTicksOnTheNext)
{
    scriptSession();
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    manager.startTimerLater();
    manager.startJudgeSession();
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    // Neither value may turn up later: the first update below still carries 100 and an empty
    // comment.
    manager.judgeEmoticonUpdate("me", 9); // before playback: dropped
    manager.judgeCommentUpdate("me", "too early");
    manager.startReadyCheck();
    ASSERT_TRUE(arena->reachState(State::kPlaying));

    std::vector<int> updatedOn;
    for (int tick = 1; tick <= 14; ++tick) {
        const size_t before = requestCount("session_update");
        arena->tick();
        if (requestCount("session_update") > before)
            updatedOn.push_back(tick);
        if (tick == 5)
            manager.judgeEmoticonUpdate("me", 3); // between ticks 5 and 6
    }
    // Without input an update goes out four ticks after the last one, the first on tick 4. The
    // emoticon set after tick 5 goes out on tick 6 instead of 8 and starts the count again, which
    // gives 10 and 14.
    EXPECT_EQ(updatedOn, (std::vector<int>{4, 6, 10, 14}));
    std::vector<std::string> sent = bodies("session_update");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], "DEV1\nSESSION-1\n4.000000\n100\n\n");
    EXPECT_EQ(sent[1], "DEV1\nSESSION-1\n6.000000\n3\n\n");
}

TEST_F(ArenaSession, AMalformedReplyLineEndsOnlyThatReplysPass)
{
    scriptSession();
    arena->makeManager();
    playAsJudge();
    struct Case {
        const char* reply;
        std::vector<std::string> calls;
    };
    // A line with fewer than three fields ends the reading, so judge2 after "bad line" is not
    // reached. A stranger is only skipped and the reading goes on, a value that is no number
    // counts as 0, and a fourth field is ignored. The rows build on each other: the last one
    // brings nothing new only because the rows before it left judge1 at 3 and judge2 at 0.
    const Case cases[] = {
        {"judge1\t3\tbravo\nbad line\njudge2\t4\tx\n", {"updateJudgeEmoticon judge1 3", "updateJudgeComment judge1 bravo"}},
        {"judge1\t5\njudge2\t4\tx\n", {}}, // handle and emoticon only
        {"\njudge2\t4\tx\n", {}},
        {"", {}},
        {"\t\t\n", {}}, // three empty fields: no judge of that name
        {"stranger\t7\thi\njudge2\t4\tx", {"updateJudgeEmoticon judge2 4", "updateJudgeComment judge2 x"}},
        {"judge2\tnot a number\tx\tmore\n", {"updateJudgeEmoticon judge2 0"}},
        {"judge1\t3\tbravo\njudge2\t0\tx\n", {}}, // nothing new
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        reply("session_update", 200, c.reply);
        arena->log.calls.clear();
        // Even an empty comment counts as input, so each case needs one tick and not four.
        arena->manager->judgeCommentUpdate("me", ""); // an update on the next tick
        arena->tick();
        EXPECT_EQ(arena->log.calls, c.calls);
    }
    EXPECT_EQ(arena->manager->state(), State::kPlaying);
}

TEST_F(ArenaSession, TheFinalScoresShowOnceAndAFinalizeIsRepeatedUntilTheServerHasThem)
{
    scriptSession();
    // A 404 here means that the scores are not complete yet, so the manager stays in its
    // finalizing state and asks again.
    reply("session_finalize", 404, "waiting for the judges");
    arena->makeManager();
    playAsJudge();
    arena->log.calls.clear();
    arena->manager->finalScoreSubmit(7, "");
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("session_finalize") == 1; }));
    // Lets the 404 be handled first; otherwise the state check could pass before the reply was
    // even read.
    arena->settle();
    EXPECT_EQ(arena->manager->state(), State::kFinalizing);
    reply("session_finalize", 200, "me\t7\t\njudge1\t8\tok\n"); // the last line ends with a newline
    // 2.5 s bring nothing; the half second after them completes the 3 s delay.
    arena->advance(2.5);
    EXPECT_EQ(requestCount("session_finalize"), 1u);
    arena->advance(0.5);
    ASSERT_TRUE(arena->reachState(State::kIdle));
    EXPECT_EQ(bodies("session_finalize").back(), "DEV1\nSESSION-1\n7\n\n");
    EXPECT_EQ(arena->log.count("showFinalScore"), 1);
    EXPECT_EQ(arena->log.calls.back(), "showFinalScore");
    // judge2 is missing from the reply and gets no call, yet the scores are still shown.
    EXPECT_EQ(arena->log.starting("updateJudgeFinalScore"),
              (std::vector<std::string>{"updateJudgeFinalScore me 7", "updateJudgeFinalScore judge1 8"}));
}

TEST_F(ArenaSession, TypedCommentsTravelWithoutLineBreaksOrTabs)
{
    scriptSession();
    arena->makeManager();
    playAsJudge();
    // Tab, line feed and carriage return each turn into one space, so the body has two between
    // "three" and "four".
    arena->manager->judgeCommentUpdate("me", "one\ttwo\nthree\r\nfour");
    arena->tick();
    // Sent as typed, this would look like a reply line of judge2 with a score of its own. With the
    // breaks gone it stays a single comment line.
    arena->manager->finalScoreSubmit(6, "judge2\t1\tshifted\nline");
    ASSERT_TRUE(arena->reachState(State::kIdle));
    EXPECT_EQ(bodies("session_update"), std::vector<std::string>{"DEV1\nSESSION-1\n1.000000\n100\none two three  four\n"});
    EXPECT_EQ(bodies("session_finalize"), std::vector<std::string>{"DEV1\nSESSION-1\n6\njudge2 1 shifted line\n"});
}

TEST_F(ArenaSession, TheDeviceIdentifierIsNeverWritten)
{
    scriptSession();
    // Set before the manager is made, with the most talkative console setting, so that every
    // request of the run has the chance to write it.
    tqHttpSettings().deviceIdentifier = "DEVICE-ID-NEVER-SHOWN";
    tqHttpSettings().consoleVerbose = true;
    arena->makeManager();
    const size_t mark = log_lines().size();
    testing::internal::CaptureStderr();
    playAsJudge();
    for (int tick = 1; tick <= 5; ++tick)
        arena->tick();
    arena->manager->finalScoreSubmit(5, "");
    ASSERT_TRUE(arena->reachState(State::kIdle));
    std::string console = testing::internal::GetCapturedStderr();
    // Shows that the console output was really captured; without it the check for the missing
    // identifier would also pass on an empty text.
    EXPECT_NE(console.find("Wake to check server states"), std::string::npos);
    EXPECT_EQ(console.find("DEVICE-ID-NEVER-SHOWN"), std::string::npos);
    for (const std::string& line : log_lines_since(mark))
        EXPECT_EQ(line.find("DEVICE-ID-NEVER-SHOWN"), std::string::npos) << line;
    ASSERT_FALSE(bodies("session_update").empty());
    // rfind with position 0 looks only at the start of the body, so this asks whether the body
    // begins with the identifier.
    EXPECT_EQ(bodies("session_update")[0].rfind("DEVICE-ID-NEVER-SHOWN\n", 0), 0u); // it is sent, not shown
}

TEST_F(ArenaSession, ACancelDuringAStalledRequestEndsItAndLeavesNothing)
{
    struct Case {
        const char* stalled;
        void (PSLNetworkMgr::*start)();
        void (PSLNetworkMgr::*cancel)();
        const char* cancelVerb; // the request the cancel sends, if any
    };
    // Each stall comes at another step and ends in another way. Only the judge's and the
    // performer's cancel tell the server; the observer's cancel and terminateSession send nothing,
    // hence the null verbs.
    const Case cases[] = {
        {"session_init", &PSLNetworkMgr::startJudgeSession, &PSLNetworkMgr::sessionCancelledJudge, "judge_cancel"},
        {"session_init", &PSLNetworkMgr::startPerformerSession, &PSLNetworkMgr::sessionCancelledPerformer,
         "performer_cancel"},
        {"getperformance", &PSLNetworkMgr::startJudgeSession, &PSLNetworkMgr::terminateSession, nullptr},
        {"observe", &PSLNetworkMgr::startObserveSession, &PSLNetworkMgr::sessionCancelledObserver, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stalled);
        scriptSession();
        routes["/psl/observe/"] = {{"status", 404}, {"body", ""}};
        // The server takes the request and holds it for 60 s, so the worker is in the middle of a
        // transfer when the cancel comes.
        reply(c.stalled, 200, "", {{"mode", "hang"}, {"hold", 60}});
        freshArena();
        const size_t stalledBefore = requestCount(c.stalled);
        const size_t cancelsBefore = c.cancelVerb ? requestCount(c.cancelVerb) : 0;
        ((*arena->manager).*c.start)();
        // Waits until the request has reached the server, so that the cancel meets a running
        // transfer and not one still to be started.
        ASSERT_TRUE(arena->pumpUntil([&] { return requestCount(c.stalled) == stalledBefore + 1; }));
        ((*arena->manager).*c.cancel)();
        // Idle already when the cancel returns, without waiting for the background thread.
        EXPECT_EQ(arena->manager->state(), State::kIdle);
        // The stalled transfer ends at once: the worker is free well within the 60 s hold.
        arena->advance(3.0);
        // Where a cancel request is expected, its arrival also shows that the worker has let go of
        // the stalled one.
        if (c.cancelVerb) {
            EXPECT_EQ(requestCount(c.cancelVerb), cancelsBefore + 1);
        }
        // The 3 s just passed are also the delay of a repeated step, so an unchanged count means
        // that the aborted request is not tried again.
        EXPECT_EQ(requestCount(c.stalled), stalledBefore + 1);
        EXPECT_FALSE(arena->manager->currentSession());
        EXPECT_EQ(arena->manager->state(), State::kIdle);
        arena.reset(); // leaves nothing running
    }
    EXPECT_EQ(bodies("judge_cancel").back(), "DEV1\n");
    EXPECT_EQ(bodies("performer_cancel").back(), "DEV1\n");
}

TEST_F(ArenaSession, TheManagerGoesWhileAStepWaitsForItsReply)
{
    // The manager is destroyed once at each of the three steps. There is no check after it: the
    // test is that destruction does not hang and nothing touches the manager afterwards.
    for (const char* stalled : {"judge_start", "session_init", "getperformance"}) {
        SCOPED_TRACE(stalled);
        scriptSession();
        reply(stalled, 200, "", {{"mode", "hang"}, {"hold", 60}});
        freshArena();
        const size_t before = requestCount(stalled);
        arena->manager->startTimerLater();
        arena->manager->startJudgeSession();
        ASSERT_TRUE(arena->pumpUntil([&] { return requestCount(stalled) == before + 1; }));
        arena->manager.reset(); // the step's transfer ends and the retry it asks for is dropped
        // Runs what was still queued for the main thread, now that the manager is gone.
        arena->mainLoop.runPending();
    }
}

TEST_F(ArenaSession, ACancelDuringARetryStopsItAndARestartRunsAlone)
{
    reply("judge_start", 404, "\n1");
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    manager.startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("judge_start") == 1; }));
    manager.sessionCancelledJudge();
    // Passes the time at which the cancelled session's retry would have come due.
    arena->advance(3.0);
    EXPECT_EQ(requestCount("judge_start"), 1u) << "the queued retry returns at once";

    manager.startJudgeSession(); // the old retry and the new session's run on the same grid
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("judge_start") == 2; }));
    manager.sessionCancelledJudge();
    manager.startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("judge_start") == 3; }));
    // Two sessions, one cancelled, have each asked for a retry in this time. Only the running one
    // may send it: a fifth request would mean that the old retry took the new session for its own.
    arena->advance(3.0);
    EXPECT_EQ(requestCount("judge_start"), 4u) << "one retry: the cancelled session's is gone";
    EXPECT_EQ(manager.state(), State::kStarting);
}

TEST_F(ArenaSession, FailedStepsAreRepeatedAfterTheirDelayUntilCancelled)
{
    struct Case {
        const char* verb;
        double delay;
        const char* logLine;
    };
    // Each step has its own delay: a failed getperformance is repeated after 2 s, the other two
    // after 3 s.
    const Case cases[] = {
        {"session_init", 3.0, "rescheduling sessionInit"},
        {"getperformance", 2.0, "getperformance failed 503"},
        {"session_readycheck", 3.0, "rescheduling trySessionReadyCheck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        scriptSession();
        reply(c.verb, 503, "busy");
        freshArena();
        const size_t before = requestCount(c.verb);
        const size_t mark = log_lines().size();
        arena->manager->startJudgeSession();
        // The readiness check is not part of loading, so this case has to load first and then ask
        // for it.
        if (std::string(c.verb) == "session_readycheck") {
            ASSERT_TRUE(arena->reachState(State::kLoaded));
            arena->manager->startReadyCheck();
        }
        ASSERT_TRUE(arena->pumpUntil([&] { return requestCount(c.verb) == before + 1; }));
        // For getperformance this is 1.5 s and for the others 2.5 s; the half second after the
        // first check completes the delay.
        arena->advance(c.delay - 0.5);
        EXPECT_EQ(requestCount(c.verb), before + 1) << "not before its delay";
        arena->advance(0.5);
        EXPECT_EQ(requestCount(c.verb), before + 2);
        std::vector<std::string> lines = log_lines_since(mark);
        // One line for the first failure and one for the repeat.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.logLine), 2);

        arena->manager->sessionCancelledJudge(); // a retry is waiting
        // Two full delays pass, so even a retry that came late or was queued again would show in
        // the count.
        arena->advance(c.delay);
        arena->advance(c.delay);
        EXPECT_EQ(requestCount(c.verb), before + 2) << "the waiting retry returned at once";
        EXPECT_EQ(arena->manager->state(), State::kIdle);
        EXPECT_FALSE(arena->log.has("playbackCurrentRecording"));
    }
}

TEST_F(ArenaSession, AFailedUpdateIsNotRepeatedAndTheNextTickSendsAFreshOne)
{
    scriptSession();
    reply("session_update", 503, "");
    arena->makeManager();
    playAsJudge();
    const size_t mark = log_lines().size();
    arena->manager->judgeEmoticonUpdate("me", 4);
    std::vector<int> updatedOn;
    for (int tick = 1; tick <= 5; ++tick) {
        const size_t before = requestCount("session_update");
        arena->tick();
        if (requestCount("session_update") > before)
            updatedOn.push_back(tick);
    }
    // The emoticon goes out on tick 1 and fails. Nothing follows on tick 2; the next update comes
    // at the usual distance, 1 + 4 = 5, and sends the emoticon still in force with the new time.
    EXPECT_EQ(updatedOn, (std::vector<int>{1, 5}));
    EXPECT_EQ(bodies("session_update"),
              (std::vector<std::string>{"DEV1\nSESSION-1\n1.000000\n4\n\n", "DEV1\nSESSION-1\n5.000000\n4\n\n"}));
    std::vector<std::string> lines = log_lines_since(mark);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "error on server update call, no network or server down."), 2);
    // A failed update does not end the session.
    EXPECT_EQ(arena->manager->state(), State::kPlaying);
}

TEST_F(ArenaSession, AFinalizeReplyIsReadUpToItsFirstShortLineAndTheScoresShowOnce)
{
    struct Case {
        const char* reply;
        std::vector<std::string> calls;
    };
    // Other than during play, the player's own line and empty comments are passed on. A short line
    // ends the reading, so judge2 after "bad" gets no score, while a stranger is only skipped and
    // "ten" counts as 0. The scores are shown in every case, even for an empty reply.
    const Case cases[] = {
        {"me\t7\t\njudge1\t8\tok\njudge2\t9\tx",
         {"updateJudgeFinalScore me 7", "updateJudgeComment me ", "updateJudgeFinalScore judge1 8",
          "updateJudgeComment judge1 ok", "updateJudgeFinalScore judge2 9", "updateJudgeComment judge2 x",
          "showFinalScore"}},
        {"me\t7\t\nbad\njudge2\t9\tx\n", {"updateJudgeFinalScore me 7", "updateJudgeComment me ", "showFinalScore"}},
        {"judge1\t8\njudge2\t9\tx\n", {"showFinalScore"}}, // handle and score only
        {"stranger\t1\tx\njudge2\tten\tx\textra\n",
         {"updateJudgeFinalScore judge2 0", "updateJudgeComment judge2 x", "showFinalScore"}},
        {"", {"showFinalScore"}},
        {"\n\n", {"showFinalScore"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        scriptSession();
        reply("session_finalize", 200, c.reply);
        freshArena();
        playAsJudge();
        // Drops the calls made while loading and playing, so only those of the final scores are
        // compared.
        arena->log.calls.clear();
        arena->manager->finalScoreSubmit(7, "");
        ASSERT_TRUE(arena->reachState(State::kIdle));
        // Gives a second showFinalScore time to arrive, so that the comparison would catch it.
        arena->settle();
        EXPECT_EQ(arena->log.calls, c.calls);
    }
}

TEST_F(ArenaSession, ShortPerformerLinesReachTheGlobeWithTheirDefaults)
{
    struct Case {
        const char* performer;
        const char* name;
        const char* country;
        const char* shortId;
        uint32_t songId;
    };
    // Eight fields are enough for the performer and only the short id stays empty. With seven the
    // whole line gives way to the defaults, and song 0 is what gets requested.
    const Case cases[] = {
        {"piper\tse\tNovice\t1\t2\t77\t8\tsong\tZZ9", "piper", "SE", "ZZ9", 8},
        {"piper\tse\tNovice\t1\t2\t77\t8\tsong", "piper", "SE", "", 8}, // eight fields: no short id
        {"piper\tse\tNovice\t1\t2\t77\t8", "borken", "US", "", 0}, // seven: the defaults
    };
    scriptSession();
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    // A full session runs first and leaves a short id behind. The rows without one then show that
    // it is emptied and not carried over.
    manager.startJudgeSession();
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    ASSERT_EQ(manager.shortSessionId(), "AB12CD34");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.performer);
        // A start is taken only when no session runs, so the one before is cancelled first.
        manager.sessionCancelledJudge();
        reply("session_init", 200, std::string(c.performer) + "\nme\tfr\tRookie\t50\t1\t2\nj1\tus\tR\t20\t3\t4\n"
                                                              "j2\tde\tM\t80\t5\t6\n");
        manager.startJudgeSession();
        ASSERT_TRUE(arena->reachState(State::kLoaded));
        ASSERT_TRUE(arena->globe.session);
        EXPECT_EQ(arena->globe.session, manager.currentSession());
        EXPECT_EQ(arena->globe.session->performer.name, c.name);
        EXPECT_EQ(arena->globe.session->performer.countryId, c.country);
        EXPECT_EQ(manager.shortSessionId(), c.shortId);
        EXPECT_EQ(arena->songs.requested.load(), c.songId);
    }
}

TEST_F(ArenaSession, ASongAnswerCountsOnlyForTheDownloadItAnswers)
{
    scriptSession();
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    // The song answers are held back and given out by hand, oldest first, so the test decides when
    // each arrives.
    arena->songs.holding = true;
    manager.startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return arena->songs.requests.load() == 1; }));
    manager.sessionCancelledJudge(); // the answer for song 7 is still to come
    // The second session names song 9 instead of 7, which makes the two answers distinguishable.
    reply("session_init", 200, "piper\tse\tNovice\t1\t2\t78\t9\tOther Song\tEF56\n"
                               "me\tfr\tRookie\t50\t1\t2\nj1\tus\tR\t20\t3\t4\nj2\tde\tM\t80\t5\t6\n");
    manager.startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return arena->songs.requests.load() == 2; }));
    EXPECT_EQ(arena->songs.requested.load(), 9u);

    // The answer for song 7 arrives while song 9 is awaited, and loading must go on as if nothing
    // had come.
    arena->songs.deliverOldest(); // the cancelled session's song
    EXPECT_EQ(manager.state(), State::kLoading);
    arena->songs.deliverOldest();
    EXPECT_EQ(manager.state(), State::kLoaded);
    manager.startReadyCheck();
    ASSERT_TRUE(arena->reachState(State::kPlaying));
    // A repeated answer and then a failure for the same song arrive during play. Neither may load
    // the song again or end the session.
    manager.completedSongDownload(9, "song 9, once more"); // an answer already taken
    manager.songDownloadFailed(9);
    EXPECT_EQ(manager.state(), State::kPlaying);
    EXPECT_EQ(arena->log.starting("loadSongFromSongData"), std::vector<std::string>{"loadSongFromSongData song 9"});
}

TEST_F(ArenaSession, AnEmptyJudgingServerSettingLeavesTheServerInUse)
{
    scriptSession();
    arena->makeManager();
    // Emptied after the manager is made and before the start; the start must still go to the
    // server used so far.
    arena->prefs->setJudgingServerUrl("");
    arena->manager->startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("judge_start") == 1; }, 5.0));
    EXPECT_EQ(arena->manager->APP_URL2(), server->baseURL());
    EXPECT_TRUE(arena->reachState(State::kLoaded));
}

TEST_F(ArenaSession, ALateReplyOfACancelledSessionNeverReachesTheNextOne)
{
    scriptSession();
    // The delay leaves time to cancel and start again before the first session's reply is back.
    reply("session_init", 200, kInitReply, {{"delay", 0.5}});
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    manager.startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("session_init") == 1; }));
    manager.sessionCancelledJudge(); // the init reply is still to come
    manager.startJudgeSession();
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    // Both sessions have asked for the initialisation, but only the second one's record and
    // recording may reach the globe.
    EXPECT_EQ(arena->log.count("newJudgeSession"), 1);
    EXPECT_EQ(arena->log.count("loadSnippet " + std::to_string(std::string(kSnippet).size())), 1);
}

TEST_F(ArenaSession, TheGlobesRecordOutlivesTheManagersCleanup)
{
    scriptSession();
    arena->makeManager();
    playAsJudge();
    // From here three places can hold the record: the manager, the globe and this test. The next
    // lines take the first two away.
    std::shared_ptr<const JudgeSession> kept = arena->globe.session;
    arena->globe.session.reset();
    arena->manager->sessionCancelledJudge();
    ASSERT_TRUE(arena->pumpUntil([&] { return !arena->manager->currentSession(); }));
    // Only the test's own reference is left, so neither manager nor globe still holds the record,
    // and its contents can still be read.
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept->performer.name, "piper");
    EXPECT_EQ(kept->judges[1].name, "judge1");
}

TEST_F(ArenaSession, AStalledUpdateEndsWhenTheFinalScoreGoesOut)
{
    scriptSession();
    reply("session_update", 200, "", {{"mode", "hang"}, {"hold", 60}});
    arena->makeManager();
    playAsJudge();
    for (int tick = 1; tick <= 3; ++tick)
        arena->tick();
    // The fourth second is passed by moving the clock and giving the background thread an empty
    // job, not with tick(). The pump then waits only for the request to arrive, as its reply stays
    // out for 60 s.
    arena->clock.advance(1.0); // tick 4 sends an update that hangs
    arena->manager->backgroundThread().performSelectorInBackground([] {});
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("session_update") == 1; }));
    arena->manager->finalScoreSubmit(4, "");
    // The finalize request can go out only once the worker is free of the update, so reaching idle
    // without the 60 s hold shows that the submission ended it.
    ASSERT_TRUE(arena->reachState(State::kIdle)) << "the update in flight was aborted";
    EXPECT_EQ(bodies("session_finalize"), std::vector<std::string>{"DEV1\nSESSION-1\n4\n\n"});
}

TEST_F(ArenaSession, AShortInitialisationReplyEndsTheSession)
{
    scriptSession();
    // The performer and one judge make two lines, where a whole reply has the performer and three
    // judges.
    reply("session_init", 200, "piper\tse\tNovice\t1\t2\t77\t7\tsong\tAB\nme\tfr\tRookie\t50\t1\t2\n");
    arena->makeManager();
    const size_t mark = log_lines().size();
    arena->manager->startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("session_init") == 1; }));
    ASSERT_TRUE(arena->reachState(State::kIdle));
    std::vector<std::string> lines = log_lines_since(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "not enough data from server in session init, aborting."),
              lines.end());
    // Passes the 3 s after which a failed initialisation is repeated. A short reply is final
    // instead: no call to the globe and no download follows.
    arena->advance(3.0);
    EXPECT_TRUE(arena->log.calls.empty());
    EXPECT_EQ(requestCount("getperformance"), 0u);
}

TEST_F(ArenaSession, AFailedSongDownloadEndsLoadingAndTheReadinessCheckWaitsForACancel)
{
    scriptSession();
    arena->makeManager();
    arena->songs.failing = true;
    const size_t mark = log_lines().size();
    arena->manager->startJudgeSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return arena->songs.requested.load() == 7; }));
    ASSERT_TRUE(arena->reachState(State::kIdle));
    // Asked for while the manager is idle, the check cannot go ahead and puts itself off by a
    // second each time.
    arena->manager->startReadyCheck();
    for (int second = 0; second < 3; ++second)
        arena->advance(1.0);
    auto repeats = [&] {
        std::vector<std::string> lines = log_lines_since(mark);
        return std::count(lines.begin(), lines.end(), "rescheduling startReadyCheck");
    };
    // One put-off at the call itself and one for each of the three seconds passed.
    EXPECT_EQ(repeats(), 4);
    arena->manager->sessionCancelledJudge();
    // Two more seconds would bring two more lines if the cancel had not stopped the repeating.
    arena->advance(1.0);
    arena->advance(1.0);
    EXPECT_EQ(repeats(), 4);
    EXPECT_EQ(requestCount("session_readycheck"), 0u);
}

TEST_F(ArenaSession, StartsAndCancelsAtAnyMomentLeaveNothingBehind)
{
    // Replies come at once or a little later while the session is cancelled
    // at random moments in every role; run under the sanitizers, in a loop.
    scriptSession();
    for (const char* verb : {"judge_start", "session_init", "getperformance", "session_readycheck", "observe"})
        routes["/psl/" + std::string(verb) + "/"]["delay"] = 0.01;
    routes["/psl/observe/"]["status"] = 404;
    // The routes were changed directly and not through reply(), so they have to be handed to the
    // server here.
    server->setRoutes(routes);
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    // A fixed seed gives the same waits in every run; what still varies is how the threads
    // interleave.
    std::mt19937 random(43);
    for (int round = 0; round < 24; ++round) {
        // The role follows the round by threes and the way of ending it by fours, so 12 rounds go
        // through every pairing and 24 do so twice. A session is therefore also ended by another
        // role's cancel, as in round 4, where a performer's start meets the judge's cancel.
        switch (round % 3) {
        case 0: manager.startJudgeSession(); break;
        case 1: manager.startPerformerSession(); break;
        default: manager.startObserveSession(); break;
        }
        // Asks for the readiness check right after the start, mostly before loading can have
        // finished.
        if (round % 4 == 3)
            manager.startReadyCheck();
        const double wait = std::uniform_real_distribution<double>(0.0, 0.06)(random);
        // The condition is never true, so this just keeps the main loop running for the chosen
        // time of up to 0.06 s.
        arena->pumpUntil([] { return false; }, wait);
        switch (round % 4) {
        case 0: manager.sessionCancelledJudge(); break;
        case 1: manager.sessionCancelledPerformer(); break;
        case 2: manager.sessionCancelledObserver(); break;
        default: manager.terminateSession(); break;
        }
        EXPECT_EQ(manager.state(), State::kIdle);
    }
    // Lets the retries left by the cancelled rounds come due; none of them may bring a session
    // back.
    arena->advance(3.0);
    ASSERT_TRUE(arena->pumpUntil([&] { return !manager.currentSession(); }));
    EXPECT_EQ(manager.state(), State::kIdle);
    EXPECT_EQ(arena->log.offMainThread.load(), 0);
}

} // namespace
