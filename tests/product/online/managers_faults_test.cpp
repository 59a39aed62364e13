// The data and account managers against scripted faults of the loopback
// server: a list that hangs and gives way, replies cut short, account jobs
// in the queue, cancels racing with replies; and what they do with no
// server at all (the bundled lists, a first run's statistics).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "PSLDataManagerSessions.h"
#include "PSLHttpClient.h"
#include "TQPropertyLists.h"
#include "loopback_fixture.h"
#include "online_managers.h"
#include "scoped_env.h"

namespace {

// Each test scripts the server's routes, starts downloads or account jobs on the rig, and runs the
// main loop until the recording delegates have heard enough. It then compares the exact callback
// strings, and often the paths requested, with what the scripted fault should lead to. Where a job
// must already be running before the next step, the test first waits until the server has recorded
// its request. The offline tests use a second fixture, which points the managers at an address
// where nothing listens and gives them a bundled resource folder of its own.
class ManagersOnLoopback : public WithManagerRig<LoopbackTest>
{
protected:
    // Runs the loop in slices of 0.01 seconds and asks done() before each one, so a condition that
    // already holds runs nothing. Running out of time is not reported here: the function just
    // returns, and the expectations after the call show what is missing.
    void runMainLoopUntil(const std::function<bool()>& done, double seconds = 20.0)
    {
        const double until = mainLoop.now() + seconds;
        while (!done() && mainLoop.now() < until)
            mainLoop.runFor(0.01);
    }
    // Keeps the order in which the server lists its requests. Tests compare the whole vector, so
    // an extra, missing or repeated request fails them as much as a wrong order.
    std::vector<std::string> requestedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& request : server->requests())
            paths.push_back(request["path"]);
        return paths;
    }
    // The count is of all requests the server holds, not of those since the last wait. A failed
    // ASSERT_TRUE leaves only this helper, so the calling test goes on after it.
    void waitForRequests(std::size_t count)
    {
        ASSERT_TRUE(wait_until([&] { return server->requests().size() >= count; })) << "no request came";
    }
    std::vector<std::string>& calls() { return rig->delegate.calls; }
};

// A missing list, an empty one and a first object without a name all give the empty string. The
// cast is unchecked, so the list must hold SongMetaData objects.
std::string song_name(const std::shared_ptr<SongsList>& list)
{
    return list && !list->objects.empty() ? static_cast<SongMetaData&>(*list->objects[0]).name.value_or("") : "";
}

TEST_F(ManagersOnLoopback, AHangingListGivesWayToAUsersListAndRunsAgainAfterwards)
{
    server->setRoutes({{"/psl/topratedsongs/", {{"mode", "hang"}}}});
    data().downloadTopRatedSongsListForDelegate(&rig->delegate, false);
    // The first request has to reach the hanging route before the routes change. Otherwise the new
    // route could answer it, and no list would have to give way.
    waitForRequests(1);
    // The list's next request will be answered.
    server->setRoutes({{"/psl/topratedsongs/", {{"body", list_reply(named_item(1, "Second Try"))}}},
                       {"/psl/performancesforuser/", {{"body", list_reply(named_item(40, "Mine"))}}}});
    data().downloadPerformancesListForUser(user(5), &rig->delegate, false);
    runMainLoopUntil([&] { return calls().size() >= 2; });
    // The user's list was asked for second but completes first. The list that gave way reports no
    // failure, only its completion after the second run.
    EXPECT_EQ(calls(), (std::vector<std::string>{"completed performancesforuser 5", "completed topratedsongs"}));
    // The top rated path appears twice because the aborted download is sent again from the start,
    // after the user's list.
    EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"/psl/topratedsongs/", "/psl/performancesforuser/",
                                                          "/psl/topratedsongs/"}));
    EXPECT_EQ(song_name(data().topRatedSongsList()), "Second Try");
}

TEST_F(ManagersOnLoopback, ASongRunningIsNotAbortedByAnotherOfTheSamePriority)
{
    // The delay keeps song 1 running while song 2 is queued.
    server->setRoutes({{"/psl/getsongbyid/", {{"body", "{\"song\": 1}"}, {"delay", 0.5}}}});
    data().downloadSong(1, &rig->delegate, false);
    waitForRequests(1);
    data().downloadSong(2, &rig->delegate, false);
    runMainLoopUntil([&] { return calls().size() >= 2; });
    EXPECT_EQ(calls(), (std::vector<std::string>{"song 1 data", "song 2 data"}));
    // An aborted song 1 would have been requested again, which would make three requests.
    EXPECT_EQ(server->requests().size(), 2u);
}

// Replies cut short, by their length or inside their compressed stream:
// the download fails and nothing of it is kept, not even over an older cache.
TEST_F(ManagersOnLoopback, RepliesCutShortAreFailedDownloadsThatKeepNothing)
{
    // The long text is the body of both song replies, so the cut falls in a reply of some size and
    // not only in a short list.
    const std::string longSong(40000, 'n');
    struct Case {
        const char* name;
        nlohmann::json route;
    };
    const Case cases[] = {
        {"length", {{"mode", "truncate"}}},
        {"deflate stream", {{"mode", "deflate"}, {"cut", 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one rig, so the callbacks of the first must go before the wait for
        // three can count those of the second.
        calls().clear();
        std::filesystem::create_directories(rig->documentPath("lists"));
        // An older cache file with another name in it: a failed download that still wrote its
        // reply would replace "Cached" with "Fresh".
        std::ofstream(rig->documentPath("lists/newsongs.plist")) << list_reply(named_item(1, "Cached"));
        // The list and the song suffer the same fault and differ only in the body set below.
        nlohmann::json list = c.route, song = c.route;
        list["body"] = list_reply(named_item(2, "Fresh"));
        song["body"] = longSong;
        server->setRoutes({{"/psl/newsongs/", list}, {"/psl/getsongbyid/", song}});
        data().downloadNewSongsListForDelegate(&rig->delegate, true);
        data().downloadSong(4, &rig->delegate, true);
        data().downloadSong(5, &rig->delegate, false);
        runMainLoopUntil([&] { return calls().size() >= 3; });
        // The order in which the three failures arrive is not what is tested, so they are sorted
        // before the comparison.
        std::sort(calls().begin(), calls().end());
        EXPECT_EQ(calls(), (std::vector<std::string>{"failed newsongs", "song 4 failed", "song 5 failed"}));
        EXPECT_FALSE(std::filesystem::exists(rig->documentPath("songs/song4.txt")));
        EXPECT_EQ(song_name(read_cached_list(data(), mainLoop, [&] { return data().newSongsList(); })), "Cached");
    }
}

TEST_F(ManagersOnLoopback, ReplyThatIsNotAListDictionaryFailsAndTheHeldListStays)
{
    server->setRoutes({{"/psl/newsongs/", {{"body", list_reply(named_item(1, "Held"))}}}});
    data().downloadNewSongsListForDelegate(&rig->delegate, false);
    // The good list must be held before the bad replies start, or there would be nothing for them
    // to spoil.
    runMainLoopUntil([&] { return calls().size() >= 1; });
    // The first body is not a property list at all; the second is a well-formed one whose root is
    // an array where a dictionary is needed.
    for (const char* body : {"<html>busy</html>", "<?xml version=\"1.0\"?><plist><array/></plist>"}) {
        server->setRoutes({{"/psl/newsongs/", {{"body", body}}}});
        data().downloadNewSongsListForDelegate(&rig->delegate, true);
    }
    runMainLoopUntil([&] { return calls().size() >= 3; });
    EXPECT_EQ(calls(), (std::vector<std::string>{"completed newsongs", "failed newsongs", "failed newsongs"}));
    EXPECT_EQ(song_name(data().newSongsList()), "Held");
    // No cache file either: the first download was asked for with false, and the two asked for
    // with true failed.
    EXPECT_FALSE(std::filesystem::exists(rig->documentPath("lists/newsongs.plist")));
}

TEST_F(ManagersOnLoopback, AForgottenDelegateHearsNothing)
{
    // The delay holds the reply back until the delegate has been forgotten.
    server->setRoutes({{"/psl/newsongs/", {{"body", list_reply("")}, {"delay", 0.3}}}});
    data().downloadNewSongsListForDelegate(&rig->delegate, false);
    data().forgetDelegate(&rig->delegate);
    // No callback will come to wait for, so the end is recognised by the idle queue together with
    // the list being held.
    runMainLoopUntil([&] { return !rig->queue->isWorking() && data().newSongsList() != nullptr; });
    EXPECT_TRUE(data().newSongsList());
    EXPECT_TRUE(calls().empty());
}

// Accounts -----------------------------------------------------------------

TEST_F(ManagersOnLoopback, CreateResultsFollowTheReplyExactly)
{
    struct Case {
        nlohmann::json route;
        int result;
    };
    // 0 is success, 1 to 3 are the refusals the server names, and 4 is everything else. The body
    // must match as a whole, so a trailing newline already gives 4. The right body does not help
    // when the status is 500 or the reply is cut short.
    const Case cases[] = {
        {{{"body", "ok"}}, 0},
        {{{"body", "handle exists"}}, 1},
        {{{"body", "invalid handle"}}, 2},
        {{{"body", "invalid credentials"}}, 3},
        {{{"body", "OK"}}, 4}, // differs only in letter case
        {{{"body", "ok\n"}}, 4},
        {{{"status", 500}, {"body", "ok"}}, 4},
        {{{"mode", "truncate"}, {"body", "ok"}}, 4},
    };
    for (const Case& c : cases) {
        server->setRoutes({{"/tarvo/accountsetupwithhandle/", c.route}});
        // The call returns its result directly, so no main loop has to run here.
        EXPECT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), c.result) << c.route.dump();
    }
}

TEST_F(ManagersOnLoopback, LoginWithoutAHandleFailsWithoutARequest)
{
    // The preferences of a fresh rig hold no handle. The direct call returns its failure as a
    // number, while the background one reports through the delegate once the main loop runs.
    EXPECT_EQ(rig->accounts->login(), 2);
    rig->accounts->loginInBackground();
    runMainLoopUntil([&] { return !rig->accountDelegate.calls.empty(); });
    EXPECT_EQ(rig->accountDelegate.calls, (std::vector<std::string>{"loginFailed"}));
    EXPECT_FALSE(rig->accounts->loggingIn());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(ManagersOnLoopback, ASecondBackgroundLoginWhileOneIsUnderWaySendsNothing)
{
    server->setRoutes({{"/tarvo/loginwithhandle/", {{"body", "ok"}, {"delay", 0.3}}}});
    rig->prefs.tarvoUserHandle = "amy";
    rig->accounts->loginInBackground();
    // The flag is already set when the call returns, before the main loop has run.
    EXPECT_TRUE(rig->accounts->loggingIn());
    rig->accounts->loginInBackground();
    runMainLoopUntil([&] { return !rig->accountDelegate.calls.empty(); });
    // A second login that had been queued would still need time to reach the server, so the queue
    // is given up to a second to run dry before the requests are counted.
    runMainLoopUntil([&] { return !rig->queue->isWorking(); }, 1.0);
    EXPECT_EQ(rig->accountDelegate.calls, (std::vector<std::string>{"loginSucceeded"}));
    EXPECT_EQ(server->requests().size(), 1u);
    EXPECT_TRUE(rig->accounts->loggedIn());
    EXPECT_FALSE(rig->accounts->loggingIn());
}

TEST_F(ManagersOnLoopback, ACancelDuringCreateLeavesNoHandleAndNoCallbackEvenWhenAnotherJobFollows)
{
    server->setRoutes({{"/tarvo/accountsetupwithhandle/", {{"body", "ok"}, {"delay", 0.3}}},
                       {"/tarvo/isdeviceloggedin/", {{"body", ""}}}});
    rig->accounts->createAccountWithHandle("amy", "SE", "pw");
    // The cancel has to fall between the request and its reply, which the route holds back for 0.3
    // seconds.
    waitForRequests(1);
    rig->accounts->cancelCurrentOperation();
    // A new job queued after the cancel does not revive the cancelled one.
    rig->accounts->checkHandleForDevice();
    runMainLoopUntil([&] { return server->requests().size() >= 2 && !rig->queue->isWorking(); });
    // A callback already on its way to the main loop gets time to arrive, so that the empty list
    // of calls below means something.
    mainLoop.runFor(0.2);
    EXPECT_TRUE(rig->accountDelegate.calls.empty());
    // The server did answer "ok", which without the cancel stores the handle in the preferences.
    EXPECT_FALSE(rig->prefs.tarvoUserHandle);
    EXPECT_FALSE(rig->accounts->loggedIn());
    EXPECT_FALSE(rig->accounts->foundHandle());
}

TEST_F(ManagersOnLoopback, AccountJobsRunAheadOfWaitingListsAndAreNeverAborted)
{
    const std::string empty = list_reply("");
    // The two delays of a second keep the list, and later the account job, running while the next
    // jobs are queued behind them.
    server->setRoutes({{"/psl/topratedsongs/", {{"body", empty}, {"delay", 1.0}}},
                       {"/psl/newsongs/", {{"body", empty}}},
                       {"/tarvo/accountsetupwithhandle/", {{"body", "ok"}, {"delay", 1.0}}},
                       {"/psl/syncuser/", {{"body", ""}}},
                       {"/psl/getsongbyid/", {{"body", "{}"}}}});
    data().downloadTopRatedSongsListForDelegate(&rig->delegate, false);
    waitForRequests(1);
    data().downloadNewSongsListForDelegate(&rig->delegate, false);
    // The running list gives way; the account job runs before the waiting list.
    rig->accounts->createAccountWithHandle("amy", "SE", "");
    waitForRequests(2);
    // A song arriving while the account job runs waits for it.
    data().downloadSong(1, &rig->delegate, false);
    // Three data callbacks are due: one for the song and one for each list.
    runMainLoopUntil([&] { return calls().size() >= 3 && !rig->accountDelegate.calls.empty(); });
    std::vector<std::string> paths = requestedPaths();
    // The statistics synchronisation after the creation goes on the shared worker, at any moment.
    paths.erase(std::remove(paths.begin(), paths.end(), "/psl/syncuser/"), paths.end());
    // The song also goes ahead of both lists, and the list that gave way runs again after the one
    // that was already waiting.
    EXPECT_EQ(paths, (std::vector<std::string>{"/psl/topratedsongs/", "/tarvo/accountsetupwithhandle/",
                                               "/psl/getsongbyid/", "/psl/newsongs/", "/psl/topratedsongs/"}));
    EXPECT_EQ(rig->accountDelegate.calls, (std::vector<std::string>{"createAccountSucceeded"}));
    EXPECT_EQ(rig->prefs.tarvoUserHandle, "amy");
}

// No server ----------------------------------------------------------------

class ManagersOffline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The main loop is set before the rig starts its queue, and TearDown goes the other way:
        // the rig waits for its queue to run dry before the loop is taken away.
        RunLoop::setMain(&mainLoop);
        tqHttpSettings().appURL = "http://127.0.0.1:1"; // nothing listens there
        rig = std::make_unique<ManagerRig>();
    }
    void TearDown() override
    {
        rig.reset();
        RunLoop::setMain(nullptr);
    }
    PSLDataManager& data() { return *rig->data; }
    std::vector<std::string>& calls() { return rig->delegate.calls; }
    // The bundled resources, empty unless a test adds to them; named before
    // the rig's queue starts its thread, which reads the environment.
    std::string resources = fresh_test_dir("resources");
    ScopedEnv bundled{{"PETAL_RESOURCES", resources}};
    RunLoop mainLoop;
    // Declared last, so even without TearDown it would be destroyed before the loop and the
    // environment it uses.
    std::unique_ptr<ManagerRig> rig;
};

TEST_F(ManagersOffline, WithoutNetworkOrCacheTheBundledSongListsServeAndTheUsersListsDoNot)
{
    // Files for mysongs and newperformances are written too, so the null answers below show that
    // such files are passed over, not that they are absent.
    for (const char* list : {"topratedsongs", "newsongs", "mysongs", "newperformances"})
        std::ofstream(resources + "/" + list + "-prod.plist") << list_reply(named_item(1, std::string("Bundled ") + list));
    data().downloadTopRatedSongsListForDelegate(&rig->delegate, true);
    for (double until = mainLoop.now() + 20; calls().empty() && mainLoop.now() < until;)
        mainLoop.runFor(0.01);
    EXPECT_EQ(calls(), (std::vector<std::string>{"failed topratedsongs"}));
    PSLDataManager& lists = data();
    // The failed download leaves the getter able to serve the bundled file, which is read once the
    // main loop runs.
    EXPECT_EQ(song_name(read_cached_list(lists, mainLoop, [&] { return lists.topRatedSongsList(); })),
              "Bundled topratedsongs");
    EXPECT_EQ(song_name(read_cached_list(lists, mainLoop, [&] { return lists.newSongsList(); })), "Bundled newsongs");
    EXPECT_FALSE(read_cached_list(lists, mainLoop, [&] { return lists.mySongsList(); }));
    EXPECT_FALSE(read_cached_list(lists, mainLoop, [&] { return lists.newPerformancesList(); }));
    EXPECT_FALSE(read_cached_list(lists, mainLoop, [&] { return lists.worldRankingsJudgesList(); }));
}

TEST_F(ManagersOffline, AFirstRunStartsWithFourTokensAndWritesTheFileAtOnce)
{
    const std::string file = rig->documentPath(MAIN_USER_STATS_FILENAME);
    ASSERT_FALSE(std::filesystem::exists(file));
    // This first call creates the statistics. The file is then read into a separate object, which
    // shows that it was written without any call to save.
    EXPECT_EQ(data().getMainUserStats()->tokens, 4u);
    UserStats saved;
    ASSERT_TRUE(loadObjectPropertiesFromAbsoluteFilepath(saved, file));
    EXPECT_EQ(saved.tokens, 4u);

    // The getter hands out the object the manager holds, so changes made through the pointer are
    // what the save writes.
    data().getMainUserStats()->tokens = 11;
    data().getMainUserStats()->playerARJudges = 3;
    ASSERT_TRUE(data().saveMainUserStats());
    // A second manager has nothing in memory yet, so 11 and 3 can only come from the file.
    PSLDataManager nextRun(*rig->queue);
    EXPECT_EQ(nextRun.getMainUserStats()->tokens, 11u);
    EXPECT_EQ(nextRun.getMainUserStats()->playerARJudges, 3u);
}

TEST_F(ManagersOffline, AnEmptyOrUnreadableStatisticsAnswerChangesNothing)
{
    // The pointer is kept across the calls, so the checks look at the same object the answers
    // might have altered.
    std::shared_ptr<UserStats> mine = data().getMainUserStats();
    mine->name = "kept";
    for (const char* answer : {"", "not a plist", "<?xml version=\"1.0\"?><plist><string>x</string></plist>"})
        data().synchronizeMainUserStatsWithServerCompleted(std::string(answer));
    // No answer at all, as distinct from the empty one above.
    data().synchronizeMainUserStatsWithServerCompleted(std::nullopt);
    EXPECT_EQ(mine->name, "kept");
    EXPECT_EQ(mine->tokens, 4u);
}

} // namespace
