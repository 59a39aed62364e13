// The data manager against the game's server: every list reaches its
// delegate and its cache file, the getters and the one-entry caches, song
// downloads, the notifications time stamp and the main user's statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "PSLDataManagerSessions.h"
#include "PSLHttpClient.h"
#include "TQPropertyLists.h"
#include "game_server.h"
#include "online_managers.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up in the callers as
// a failed comparison or search. Binary mode keeps the bytes as they are, for exact comparison
// with the server's fixtures.
std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the data manager against the real server, with a recording delegate whose strings, one for
// each callback in order of arrival, are what the tests wait for and compare.
class DataManagerAgainstServer : public WithManagerRig<GameServerTest>
{
protected:
    std::vector<std::string>& calls() { return rig->delegate.calls; }
    // The count is the total since the test began, not the number of new callbacks: after
    // waitForCalls(2), one more download is awaited with waitForCalls(3). The wait ends at the
    // count or above, and the assertion then demands the exact number, so a delegate told twice is
    // caught if the extra call has arrived.
    void waitForCalls(std::size_t count)
    {
        runMainLoopUntil([&] { return calls().size() >= count; }, 30.0);
        ASSERT_EQ(calls().size(), count);
    }
};

// Makes a record that has nothing but its id. The tests make a new one for the download and
// another for the getter, so the keyed caches must match by id and not by object.
std::shared_ptr<PerformanceMetaData> performance(std::uint32_t id)
{
    auto record = std::make_shared<PerformanceMetaData>();
    record->objID = id;
    return record;
}

// One row ties a list's download to the string the delegate should record, the base name of its
// cache file and the getter that should then hold it. The pointer from held carries no ownership
// and is used only to tell whether there is a list.
struct ListCase {
    const char* callback;
    const char* cacheFile;
    std::function<void(PSLDataManager&, PSLDataManagerDelegate*)> download;
    std::function<TQAutoLoadNamedObjects*(PSLDataManager&)> held;
};

// The lambdas capture nothing and get the manager and delegate as arguments, so one static table
// can serve any manager. A new kind of list needs one more row here, and the test below picks it
// up.
const std::vector<ListCase>& every_list()
{
    using M = PSLDataManager;
    using D = PSLDataManagerDelegate*;
    static const std::vector<ListCase> cases = {
        {"completed topratedsongs", "topratedsongs", [](M& m, D d) { m.downloadTopRatedSongsListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.topRatedSongsList().get(); }},
        {"completed newsongs", "newsongs", [](M& m, D d) { m.downloadNewSongsListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.newSongsList().get(); }},
        {"completed mysongs", "mysongs", [](M& m, D d) { m.downloadMySongsListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.mySongsList().get(); }},
        {"completed searchsongs Slide & Glide", "searchsongs",
         [](M& m, D d) { m.downloadSearchSongsListForSearchTerms("Slide & Glide", d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.searchSongsListForSearchTerms("Slide & Glide").get(); }},
        {"completed newperformances", "newperformances",
         [](M& m, D d) { m.downloadNewPerformancesListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.newPerformancesList().get(); }},
        {"completed topratedperformances", "topratedperformances",
         [](M& m, D d) { m.downloadTopRatedPerformancesListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.topRatedPerformancesList().get(); }},
        {"completed myperformances", "myperformances", [](M& m, D d) { m.downloadMyPerformancesListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.myPerformancesList().get(); }},
        {"completed myjudgingsessions", "myjudgingsessions",
         [](M& m, D d) { m.downloadMyJudgingSessionsListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.myJudgingSessionsList().get(); }},
        {"completed mynotifications", "mynotifications",
         [](M& m, D d) { m.downloadMyNotificationsListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.myNotificationsList().get(); }},
        {"completed worldrankingsjudges", "worldrankingsjudges",
         [](M& m, D d) { m.downloadWorldRankingsJudgesListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.worldRankingsJudgesList().get(); }},
        {"completed worldrankingsperformers", "worldrankingsperformers",
         [](M& m, D d) { m.downloadWorldRankingsPerformersListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.worldRankingsPerformersList().get(); }},
        {"completed worldrankingsperformances", "worldrankingsperformances",
         [](M& m, D d) { m.downloadWorldRankingsPerformancesListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.worldRankingsPerformancesList().get(); }},
        {"completed worldrankingsdebacles", "worldrankingsdebacles",
         [](M& m, D d) { m.downloadWorldRankingsDebaclesListForDelegate(d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.worldRankingsDebaclesList().get(); }},
        {"completed judgingsessionsforperformance 7", "judgingsessionsforperformance",
         [](M& m, D d) { m.downloadJudgingSessionsListForPerformance(performance(7), d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.judgingSessionsListForPerformance(*performance(7)).get(); }},
        {"completed judgingsessionsforuser 3", "judgingsessionsforuser",
         [](M& m, D d) { m.downloadJudgingSessionsListForUser(user(3), d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.judgingSessionsListForUser(*user(3)).get(); }},
        {"completed performancesforuser 3", "performancesforuser",
         [](M& m, D d) { m.downloadPerformancesListForUser(user(3), d, true); },
         [](M& m) -> TQAutoLoadNamedObjects* { return m.performancesListForUser(*user(3)).get(); }},
    };
    return cases;
}

TEST_F(DataManagerAgainstServer, EveryListReachesItsDelegateAndItsCacheFile)
{
    // All the downloads are queued before the main loop runs. Their order of arrival is not fixed,
    // which is why the callbacks are searched for and not compared in sequence.
    for (const ListCase& list : every_list())
        list.download(data(), &rig->delegate);
    waitForCalls(every_list().size());
    for (const ListCase& list : every_list()) {
        EXPECT_NE(std::find(calls().begin(), calls().end(), list.callback), calls().end()) << list.callback;
        EXPECT_TRUE(list.held(data())) << list.callback;
        std::string cache = read_file(rig->documentPath(std::string("lists/") + list.cacheFile + ".plist"));
        // Looking for the key and not for entries lets a list that is rightly empty pass, while a
        // missing or blank cache file fails.
        EXPECT_NE(cache.find("<key>objects</key>"), std::string::npos) << list.cacheFile;
    }
    // The catalogue lists hold the published songs; the search found its
    // terms whole, "&" and all.
    ASSERT_TRUE(data().topRatedSongsList());
    EXPECT_EQ(data().topRatedSongsList()->objects.size(), 2u);
    auto found = data().searchSongsListForSearchTerms("Slide & Glide");
    ASSERT_TRUE(found);
    // The search has to match exactly one song. Had the "&" not been escaped in the request, the
    // server would have seen the terms cut off after "Slide ".
    ASSERT_EQ(found->objects.size(), 1u);
    EXPECT_EQ(found->getObjectByID(2)->name, "Slide & Glide");
}

TEST_F(DataManagerAgainstServer, ANewManagerReadsTheCacheFilesOfTheListsThatHaveThem)
{
    data().downloadNewSongsListForDelegate(&rig->delegate, true);
    data().downloadMyPerformancesListForDelegate(&rig->delegate, true);
    waitForCalls(2);
    // The second manager shares the queue and the documents with the first but starts with nothing
    // in memory, so it can only get the list from the cache file.
    PSLDataManager later(*rig->queue);
    // On the main thread the getter must not read the file itself, so the first call comes back
    // empty. The list is there only after read_cached_list has worked with the main loop.
    EXPECT_FALSE(later.newSongsList()) << "read on the main thread";
    ASSERT_TRUE(read_cached_list(later, mainLoop, [&] { return later.newSongsList(); }));
    EXPECT_EQ(later.newSongsList()->objects.size(), 2u);
    // My performances are kept in memory only, whatever lies on disk.
    EXPECT_TRUE(std::filesystem::exists(rig->documentPath("lists/myperformances.plist")));
    EXPECT_FALSE(later.myPerformancesList());
    // Without cacheOnDisk nothing is written.
    data().downloadWorldRankingsJudgesListForDelegate(&rig->delegate, false);
    waitForCalls(3);
    EXPECT_FALSE(std::filesystem::exists(rig->documentPath("lists/worldrankingsjudges.plist")));
    EXPECT_TRUE(data().worldRankingsJudgesList());
}

// Four kinds of keyed list are each downloaded for two keys. After the eight downloads only the
// second key of each kind may still be held, and the kinds must not push each other out: both
// lists for user 2 remain.
TEST_F(DataManagerAgainstServer, KeyedCachesKeepOnlyTheNewestEntry)
{
    // One after the other: queued together, a later list of higher priority
    // may overtake an earlier one.
    const std::function<void()> downloads[] = {
        [&] { data().downloadJudgingSessionsListForPerformance(performance(7), &rig->delegate, false); },
        [&] { data().downloadJudgingSessionsListForPerformance(performance(9), &rig->delegate, false); },
        [&] { data().downloadSearchSongsListForSearchTerms("reed", &rig->delegate, false); },
        [&] { data().downloadSearchSongsListForSearchTerms("glide", &rig->delegate, false); },
        [&] { data().downloadPerformancesListForUser(user(1), &rig->delegate, false); },
        [&] { data().downloadPerformancesListForUser(user(2), &rig->delegate, false); },
        [&] { data().downloadJudgingSessionsListForUser(user(1), &rig->delegate, false); },
        [&] { data().downloadJudgingSessionsListForUser(user(2), &rig->delegate, false); },
    };
    // Each download starts only after the callback of the one before, so the second key of a pair
    // is certain to be the newest.
    for (std::size_t i = 0; i < std::size(downloads); ++i) {
        downloads[i]();
        waitForCalls(i + 1);
    }
    EXPECT_FALSE(data().judgingSessionsListForPerformance(*performance(7)));
    ASSERT_TRUE(data().judgingSessionsListForPerformance(*performance(9)));
    // Kept with the moment it came.
    EXPECT_LE(data().judgingSessionsListForPerformance(*performance(9))->age(), 0.0);
    EXPECT_FALSE(data().searchSongsListForSearchTerms("reed"));
    ASSERT_TRUE(data().searchSongsListForSearchTerms("glide"));
    EXPECT_EQ(data().searchSongsListForSearchTerms("glide")->objects.size(), 1u);
    EXPECT_FALSE(data().performancesListForUser(*user(1)));
    EXPECT_TRUE(data().performancesListForUser(*user(2)));
    EXPECT_FALSE(data().judgingSessionsListForUser(*user(1)));
    EXPECT_TRUE(data().judgingSessionsListForUser(*user(2)));
}

TEST_F(DataManagerAgainstServer, SongsAreSavedOrHandedOverAndAMissingOneFails)
{
    const std::string catalogue = read_file(std::string(GAME_SERVER_DIR) + "/tests/fixtures/catalogue/prod-song1.txt");
    // The flag decides where a song goes: with true it is written to the songs folder and only its
    // id is reported, with false its text is handed to the delegate.
    data().downloadSong(1, &rig->delegate, true);
    data().downloadSong(2, &rig->delegate, false);
    data().downloadSong(3, &rig->delegate, true); // not published
    waitForCalls(3);
    // The songs are compared in sequence, so here the callbacks are expected in the order of the
    // requests, the failed one included.
    EXPECT_EQ(calls(), (std::vector<std::string>{"song 1", "song 2 data", "song 3 failed"}));
    EXPECT_EQ(read_file(rig->documentPath("songs/song1.txt")), catalogue);
    ASSERT_EQ(rig->delegate.songTexts.size(), 1u);
    EXPECT_EQ(rig->delegate.songTexts[0],
              read_file(std::string(GAME_SERVER_DIR) + "/tests/fixtures/catalogue/prod-song2.txt"));
    // A song handed over as text leaves no file behind, and neither does one that failed, so a
    // file in the folder means a song that was saved.
    EXPECT_FALSE(std::filesystem::exists(rig->documentPath("songs/song2.txt")));
    EXPECT_FALSE(std::filesystem::exists(rig->documentPath("songs/song3.txt")));
}

// Two clocks tell the moments apart. A stamp taken when the reply came would be 1'300'018'000,
// five hours later, and one never updated would still be 1'200'000'000. Stamping with the time of
// the request means that events arising before the reply are not skipped next time.
TEST_F(DataManagerAgainstServer, NotificationsStampIsWhenTheRequestWasBuilt)
{
    using namespace std::chrono;
    const system_clock::time_point built = system_clock::time_point(seconds(1'300'000'000));
    rig->prefs.timestampLastServerEvent = 1'200'000'000;
    data().setWallClock([&] { return built; });
    data().downloadMyNotificationsListForDelegate(&rig->delegate, false);
    // The reply comes much later.
    data().setWallClock([&] { return built + hours(5); });
    waitForCalls(1);
    EXPECT_EQ(calls()[0], "completed mynotifications");
    EXPECT_EQ(rig->prefs.timestampLastServerEvent, 1'300'000'000u);
}

TEST_F(DataManagerAgainstServer, SynchronisingTheMainUserTakesTheServersRecordWithFreeTextEscaped)
{
    // The account must exist first, as the name and country expected below come from it. A result
    // of 0 means it was created.
    ASSERT_EQ(PSLHttpClient::createAccountWithHandle("piper", "SE", ""), 0);
    std::shared_ptr<UserStats> mine = data().getMainUserStats();
    // Tokens and performances are both set to values the server does not have, to show which side
    // wins for each: 9 tokens stay, while 12 performances become 0.
    mine->tokens = 9;
    mine->performances = 12;
    // Texts a server sent earlier may hold the form's own characters.
    mine->name = "old & new=name";
    mine->judgeLevelDescription = "100% critic+";
    data().synchronizeMainUserStatsWithServer();
    // The name starts out different from the one awaited, so the wait cannot end before the
    // server's record has been copied into this same object.
    runMainLoopUntil([&] { return mine->name == "piper"; });
    EXPECT_EQ(mine->name, "piper");
    EXPECT_EQ(mine->countryCode, "SE");
    EXPECT_EQ(mine->performerLevelDescription, "Novice");
    EXPECT_EQ(mine->judgeLevelDescription, "Rookie");
    EXPECT_EQ(mine->performances, 0u); // the server's count
    EXPECT_EQ(mine->tokens, 9u);       // the client's own, kept
    auto stored = server->rows("SELECT client_stats FROM users");
    ASSERT_EQ(stored.size(), 1u);
    // The client's token count also has to reach the server, which keeps it in the statistics
    // stored for the user.
    EXPECT_NE(stored[0][0].get<std::string>().find("\"tokens\": 9"), std::string::npos);
}

} // namespace
