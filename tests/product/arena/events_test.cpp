// The Arena's traffic beside the live session against the scripted server:
// the event poll and its invitations, "alert me", observing, hearts, abuse
// reports, the start-up event count and the achievements upload.
#include <gtest/gtest.h>

#include "TQCrypto.h"
#include "arena_loopback.h"
#include "log_lines.h"

namespace {

using State = PSLNetworkMgr::State;

class ArenaEvents : public ArenaLoopbackTest
{
protected:
    // A judged session: the performer and judges, then each judge's events.
    static constexpr const char* kObserved =
        "AB12CD34\tpiper\tse\tNovice\t37.500000\t-122.250000\t77\t7\tSlide & Glide\t2009-05-17\n"
        "11\tjudge0\tfr\tRookie\t50\t1.0\t2.0\t9\tlovely\n"
        "12\tjudge1\tus\tPro\t20\t3.0\t4.0\t8\t\n"
        "13\tjudge2\tde\tMaster\t80\t5.0\t6.0\t10\tperfect\n\n"
        "1.500000\tjudge0\t3\tbravo\n2.000000\tjudge0\t4\t\n\n"
        "\n\n"
        "0.500000\tjudge2\t1\thi";
};

// Calls newServerEvent directly on the main thread, so no server, timer or pumping is involved and
// the log can be compared as soon as the call returns.
TEST_F(ArenaEvents, ServerEventsAskOnceAndKeepTheSessionToObserve)
{
    arena->makeManager();
    struct Case {
        const char* events;
        bool judgeShowing, performerShowing;
        std::vector<std::string> calls;
    };
    // Each line is a kind, a tab and a number: kind 1 asks for a judge when the number is above
    // zero, kind 2 names a session to observe. Unknown kinds, blank lines and a 1 without a number
    // are skipped, and the last line needs no newline.
    const Case cases[] = {
        {"1\t0\n", false, false, {}},
        {"1\t3\n", false, false, {"askUserToBeJudge"}},
        {"1\t3\n", true, false, {}}, // not again while that question shows
        {"2\t55\n", false, false, {"setSelectedJudgingSessionId 55", "askUserToWatchPerformance"}},
        {"2\t56\n", false, true, {"setSelectedJudgingSessionId 56"}}, // stored even when not asked
        {"7\t1\n1\n\n\t\n", false, false, {}},
        {"1\t2\n2\t57", false, false, {"askUserToBeJudge", "setSelectedJudgingSessionId 57", "askUserToWatchPerformance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        arena->log.calls.clear();
        arena->app.judgeQuestion = c.judgeShowing;
        arena->app.performerQuestion = c.performerShowing;
        arena->manager->newServerEvent(c.events);
        EXPECT_EQ(arena->log.calls, c.calls);
    }
    // The session id is not reset between cases; the last invitation wins, so 55 and 56 have been
    // overwritten by 57.
    EXPECT_EQ(arena->app.selectedJudgingSessionId(), 57u);
}

TEST_F(ArenaEvents, TheIdlePollComesOnTheThirdTickAfterAStartNowAndThenEveryTwentyFirst)
{
    reply("app_notify", 200, "1\t3\n");
    arena->makeManager();
    arena->manager->startTimerNow();
    std::vector<int> polledOn;
    // Twenty-four ticks are just enough to see the second poll, since 3 + 21 = 24. The count is
    // taken before each tick so that a poll is credited to the tick that caused it.
    for (int tick = 1; tick <= 24; ++tick) {
        const size_t before = requestCount("app_notify");
        arena->tick();
        if (requestCount("app_notify") > before)
            polledOn.push_back(tick);
    }
    EXPECT_EQ(polledOn, (std::vector<int>{3, 24}));
    EXPECT_EQ(bodies("app_notify"), (std::vector<std::string>{"DEV1\n\n", "DEV1\n\n"}));
    EXPECT_EQ(arena->log.calls, std::vector<std::string>{"askUserToBeJudge"}); // once: the question then shows
}

// The wish to be alerted stays in each poll until a kind 2 event answers it. The polls fall on
// ticks 1, 22 and 43: the first two carry "alert me", the second brings session 55, and the third
// goes out with that line empty.
TEST_F(ArenaEvents, APerformerWhoLeavesAskingToBeAlertedPollsSoUntilTheJudgingArrives)
{
    reply("performer_start", 404, "\n0");
    reply("app_notify", 200, "");
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    manager.startTimerLater();
    manager.startPerformerSession();
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("performer_start") == 1; }));
    manager.sessionCancelledAlert();
    EXPECT_EQ(manager.state(), State::kIdle);
    arena->tick(); // polls at once
    EXPECT_EQ(bodies("app_notify"), std::vector<std::string>{"DEV1\nalert me\n"});
    reply("app_notify", 200, "2\t55\n");
    for (int tick = 0; tick < 21; ++tick)
        arena->tick();
    EXPECT_EQ(bodies("app_notify").back(), "DEV1\nalert me\n");
    EXPECT_EQ(arena->log.starting("setSelected"), std::vector<std::string>{"setSelectedJudgingSessionId 55"});
    EXPECT_EQ(arena->log.count("askUserToWatchPerformance"), 1);
    // An empty reply keeps the third poll from inviting again, so only its body matters.
    reply("app_notify", 200, "");
    for (int tick = 0; tick < 21; ++tick)
        arena->tick();
    EXPECT_EQ(bodies("app_notify").back(), "DEV1\n\n");
    arena->advance(3.0);
    EXPECT_EQ(requestCount("performer_start"), 1u); // the start is not retried
    EXPECT_EQ(requestCount("performer_cancel"), 0u); // the performance keeps its place
}

TEST_F(ArenaEvents, AnObservedSessionLoadsPlaysAndNeitherUpdatesNorPolls)
{
    reply("observe", 200, kObserved);
    reply("getperformance", 200, base64encode(kSnippet));
    arena->makeManager();
    // With a selected session the request carries its id as sid; the random choice further down
    // leaves sid out altogether.
    arena->app.sessionId = 31;
    PSLNetworkMgr& manager = *arena->manager;
    manager.startTimerNow();
    manager.startObserveSession();
    EXPECT_EQ(manager.state(), State::kObserveStarting);
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    EXPECT_EQ(bodies("observe"), std::vector<std::string>{"device=DEV1&sid=31"});
    std::shared_ptr<const JudgeSession> session = manager.currentSession();
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->localIsJudge);
    EXPECT_FALSE(session->liveSession);
    EXPECT_EQ(manager.shortSessionId(), "AB12CD34");
    EXPECT_EQ(session->performer.dateStr, "2009-05-17");
    EXPECT_EQ(session->song.performanceId, 77);
    EXPECT_EQ(session->judges[0].finalScore, 9);
    EXPECT_EQ(session->judges[0].finalComment, "lovely");
    EXPECT_EQ(session->judges[2].countryId, "DE");
    // Paragraphs are split at blank lines: the first holds performer and judges, the rest are one
    // per judge, in order. The newline ending the last event belongs to the separator, so the text
    // stops at the tab. Four newlines in a row give judge1 an empty paragraph, which keeps
    // judge2's events from sliding into its place.
    EXPECT_EQ(session->judgeEvents[0], "1.500000\tjudge0\t3\tbravo\n2.000000\tjudge0\t4\t");
    EXPECT_EQ(session->judgeEvents[1], "");
    EXPECT_EQ(session->judgeEvents[2], "0.500000\tjudge2\t1\thi");

    manager.startReadyCheck(); // playback starts at once, without a readiness request
    ASSERT_TRUE(arena->reachState(State::kPlaying));
    // Longer than the 21 ticks between idle polls, so a poll that ignored the playing state would
    // show up here.
    for (int tick = 0; tick < 25; ++tick)
        arena->tick();
    EXPECT_EQ(requestCount("session_readycheck"), 0u);
    EXPECT_EQ(requestCount("session_update"), 0u);
    EXPECT_EQ(requestCount("app_notify"), 0u);
    EXPECT_TRUE(arena->log.has("playbackCurrentRecording"));

    manager.sessionCancelledObserver();
    arena->app.randomSession = true;
    manager.startObserveSession();
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    EXPECT_EQ(bodies("observe").back(), "device=DEV1");
}

TEST_F(ArenaEvents, ObserveRepliesThatAreShortMissingOrFailed)
{
    struct Case {
        int status;
        const char* body;
        int endState;
        std::vector<std::string> calls;
    };
    // Three judges need four paragraphs. In the second case six newlines make three separators,
    // hence one head and three empty event paragraphs, which is enough to load. A 404 is reported
    // to the delegate, while a 500 returns to idle silently.
    const Case cases[] = {
        {200, "head\n\nevents\n\nevents", State::kObserveStarting, {}}, // three paragraphs: waits for a cancel
        {200, "AB\tpiper\n11\tjudge0\n\n\n\n\n\n", State::kLoaded, // short lines take the defaults
         {"newJudgeSession", "loadingCompleted", "loadSnippet 0", "loadSongFromSongData song 0"}},
        {404, "performance id not found", State::kIdle, {"noPerformanceFoundInObserve"}},
        {500, "", State::kIdle, {}},
    };
    reply("getperformance", 200, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        reply("observe", c.status, c.body);
        freshArena();
        const size_t before = requestCount("observe");
        arena->manager->startObserveSession();
        ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("observe") == before + 1; }));
        // For the three-paragraph case this holds from the start, as the state is set on starting;
        // settling and checking again shows that the reply did not move it.
        ASSERT_TRUE(arena->reachState(c.endState));
        arena->settle();
        EXPECT_EQ(arena->manager->state(), c.endState);
        EXPECT_EQ(arena->log.calls, c.calls);
        if (c.endState == State::kLoaded) {
            ASSERT_TRUE(arena->globe.session);
            // The performer line does contain "piper", yet the default name is used: a line with
            // too few fields is not taken in part.
            EXPECT_EQ(arena->globe.session->performer.name, "borken");
            EXPECT_EQ(arena->globe.session->judges[0].countryId, "US");
        }
        arena->manager->sessionCancelledObserver();
        EXPECT_EQ(arena->manager->state(), State::kIdle);
    }
}

TEST_F(ArenaEvents, AHeartGoesWithTheShortSessionId)
{
    reply("observe", 200, kObserved);
    reply("getperformance", 200, base64encode(kSnippet));
    reply("heart", 200, "ok");
    arena->makeManager();
    arena->manager->startObserveSession();
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    // Marks the end of the log so far, so only lines written after the heart was sent are
    // searched.
    const size_t mark = log_lines().size();
    arena->manager->observerHeart();
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("heart") == 1; }));
    arena->settle();
    EXPECT_EQ(bodies("heart"), std::vector<std::string>{"device=DEV1&session=AB12CD34"});
    std::vector<std::string> lines = log_lines_since(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "done doObserverHeart, http code: 200"), lines.end());
}

TEST_F(ArenaEvents, AnAbuseReportAsksFirstAndSendsTheHandleEscaped)
{
    reply("observe", 200, kObserved);
    reply("getperformance", 200, base64encode(kSnippet));
    reply("abuse", 200, "ok");
    arena->makeManager();
    PSLNetworkMgr& manager = *arena->manager;
    manager.reportAbuse("judge0"); // no session yet: nothing to report
    EXPECT_TRUE(arena->log.calls.empty());
    manager.startObserveSession();
    ASSERT_TRUE(arena->reachState(State::kLoaded));
    arena->log.calls.clear();

    manager.reportAbuse("a&b=c d");
    // Ignored rather than queued: one question is open at a time, and either answer allows the
    // next.
    manager.reportAbuse("judge1"); // the question still shows
    EXPECT_EQ(arena->log.calls, std::vector<std::string>{"showAlert Notice|Report inappropriate content?|No|Yes"});
    ASSERT_EQ(arena->app.alertDelegate, &manager);
    manager.alertViewClickedButtonAtIndex(0); // "No"
    arena->settle();
    EXPECT_EQ(requestCount("abuse"), 0u);

    manager.reportAbuse("a&b=c d");
    manager.alertViewClickedButtonAtIndex(1); // "Yes"
    ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("abuse") == 1; }));
    // Unescaped, the & and = in the handle would split it into two form fields, "handle=a" and
    // "b=c d".
    EXPECT_EQ(bodies("abuse"), std::vector<std::string>{"device=DEV1&handle=a%26b%3Dc%20d&session=AB12CD34"});
    EXPECT_EQ(arena->log.count("showAlert Notice|Report inappropriate content?|No|Yes"), 2);
}

TEST_F(ArenaEvents, TheStartUpCountShowsWhenThereIsOne)
{
    arena->makeManager();
    struct Case {
        int status;
        const char* body;
        std::vector<std::string> calls;
    };
    // The last case has a valid count but a failing status, showing that the body counts only with
    // a 200.
    for (const Case& c : {Case{200, "3\n", {"showServerStartupEvent 3"}}, Case{200, "0\n", {}},
                          Case{200, "", {}}, Case{500, "3\n", {}}}) {
        SCOPED_TRACE(c.body);
        reply("myupdates", c.status, c.body);
        arena->log.calls.clear();
        const size_t before = requestCount("myupdates");
        arena->manager->startCheckForStartupEvents();
        ASSERT_TRUE(arena->pumpUntil([&] { return requestCount("myupdates") == before + 1; }));
        arena->settle();
        EXPECT_EQ(arena->log.calls, c.calls);
    }
    EXPECT_EQ(bodies("myupdates")[0], "device=DEV1&timestamp=1234567");
}

TEST_F(ArenaEvents, TheAchievementsUploadIsSignedAndItsAnswerGoesToTheManager)
{
    reply("syncachievements", 200, "8:1\n9:1\n");
    arena->makeManager();
    arena->manager->synchAchievements("8:1\n9:1\n");
    ASSERT_TRUE(arena->pumpUntil([&] { return arena->log.has("updateFromServer 8:1\n9:1\n"); }));
    // Signed over the secret and the values in key order: achievements, device.
    const std::string hash =
        TQCrypto::sha1HashStringOfString(tqHttpSettings().shaHashSecret + "8:1\n9:1\n" + "DEV1");
    // The secret enters the hash but not the body. The values are sent as they are, newlines
    // included, and are the same text that was hashed.
    EXPECT_EQ(bodies("syncachievements"),
              std::vector<std::string>{"achievements=8:1\n9:1\n&device=DEV1&d=" + hash});
}

} // namespace
