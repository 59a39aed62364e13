// The online layer against the game's real server: content, signed uploads
// in both forms, downloads of property lists and texts, and the statistics
// upload, each accepted (signature checked) and stored.
#include <gtest/gtest.h>

#include <plist/plist.h>

#include "TQHttpRequest.h"
#include "TQServerContent.h"
#include "TQSessionStats.h"
#include "game_server.h"

namespace {

// Runs the client's online calls against the real game server and checks both ends: the value the
// client gets back and, for uploads, the rows the server stored, read with SQL. Content requests
// and downloads return their result directly. Background uploads answer through callbacks, so the
// test has to run the main loop until its counter shows they have arrived. The statistics fixture
// adds a fresh documents directory, because its test saves records to disk before it uploads them.
class OnlineAgainstServer : public GameServerTest
{
};

TEST_F(OnlineAgainstServer, ContentRequestsReadTheServersReplies)
{
    auto message = getServerMessage("DEV1", 6, 0);
    EXPECT_EQ(message->title, "Hi");
    EXPECT_EQ(message->body, "New songs");
    EXPECT_EQ(message->id, "7");
    EXPECT_EQ(message->cancel, "Later");
    EXPECT_EQ(getInfoText("DEV1", 6, 0), "Welcome to the Arena");
    std::optional<std::string> splash = getSplashScreen("DEV1", 6, 0, 0.0);
    ASSERT_TRUE(splash);
    // The hex escape ends at P, which is no hex digit, so the literal is four bytes: 0x89, P, N,
    // G, the start of a PNG signature.
    EXPECT_EQ(splash->substr(0, 4), "\x89PNG");
    EXPECT_FALSE(getSplashScreen("DEV1", 6, 0, 4.0e9)); // nothing newer than the client's
    auto rich = getRichContent("DEV1", 6, "infoAddID");
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->text1 + rich->text2 + rich->text3, "onetwothree");
    EXPECT_EQ(rich->file, "addimage");
    EXPECT_FALSE(getRichContent("DEV1", 6, "noSuchContent"));
}

TEST_F(OnlineAgainstServer, DownloadsParseTheServersListsAndTexts)
{
    TQPlist config = downloadDictionary("getconfigplist");
    ASSERT_TRUE(config);
    // The node belongs to the dictionary, so config must stay alive while url is in use and url is
    // not freed.
    plist_t url = plist_dict_get_item(config.get(), "judgingServerUrl");
    ASSERT_TRUE(url);
    char* text = nullptr;
    // libplist allocates the string for the caller, hence the free below. A node of another type
    // leaves text null, which the check turns into an empty string.
    plist_get_string_val(url, &text);
    EXPECT_EQ(std::string(text ? text : ""), server->judgingURL());
    free(text);
    EXPECT_TRUE(downloadDictionary("newsongs"));
    EXPECT_FALSE(downloadDictionary("nosuchlist"));
    EXPECT_TRUE(downloadDataToFile("topratedsongs", "lists/topratedsongs.plist"));
}

TEST_F(OnlineAgainstServer, SignedUploadsInBothFormsAreAcceptedAndStored)
{
    // The callbacks write to these locals by reference, so the test must not return before the
    // loop has delivered the answers.
    std::optional<std::string> answers[3];
    int done = 0;
    uploadToAppUrlInBackground({{"device", "DEV1"}, {"email", "a@b.example"}, {"autotweet", "1"}, {"automail", "0"}},
                               "alertsettings", [&](std::optional<std::string> a) { answers[0] = a, ++done; });
    // Both values contain form separators: sent raw, "p&w=d" would split into two fields. The last
    // argument names the fields to escape, and the stored "bird&co" below shows that the server
    // got the value back whole.
    uploadToTarvoUrlInBackground({{"device", "DEV1"}, {"username", "bird&co"}, {"password", "p&w=d"}},
                                 "updatetwitterinfo", [&](std::optional<std::string> a) { answers[1] = a, ++done; },
                                 {{"username", HTTP_UNFRIENDLY_CHARACTERS}, {"password", HTTP_UNFRIENDLY_CHARACTERS}});
    uploadToAppUrlInBackground({{"device", "DEV1"}, {"achievements", "1:1\n3:1\n"}}, "syncachievements",
                               [&](std::optional<std::string> a) { answers[2] = a, ++done; });
    runMainLoopUntil([&] { return done == 3; });
    EXPECT_EQ(answers[0], "ok");
    EXPECT_EQ(answers[1], "ok");
    EXPECT_EQ(answers[2], "1:1\n3:1\n");
    // Uploads for the same device share one row, and the autotweet sent as the text "1" comes back
    // as a number.
    auto devices = server->rows("SELECT email, autotweet, twitter_user FROM devices");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0], nlohmann::json::parse(R"(["a@b.example", 1, "bird&co"])"));

    // The same upload signed with another secret is refused: no answer.
    tqHttpSettings().shaHashSecret = std::string(40, 'a');
    // Starts with a value, so the final check passes only if the callback really delivered an
    // empty answer.
    std::optional<std::string> refused = std::string("unset");
    uploadToAppUrlInBackground({{"device", "DEV1"}, {"achievements", "2:1\n"}}, "syncachievements",
                               [&](std::optional<std::string> a) { refused = a, ++done; });
    runMainLoopUntil([&] { return done == 4; });
    EXPECT_FALSE(refused);
    // The two rows come from 1:1 and 3:1; an accepted 2:1 would have made a third.
    EXPECT_EQ(server->rows("SELECT aid FROM achievements").size(), 2u);
}

class StatsAgainstServer : public GameServerTest
{
protected:
    void SetUp() override
    {
        GameServerTest::SetUp();
        setenv("PETAL_HOME", fresh_test_dir("documents").c_str(), 1);
    }
};

TEST_F(StatsAgainstServer, QueuedRecordsThenTheLaunchRecordAreStored)
{
    // Each pass plays an earlier run. Loading first carries the queue forward, so the second save
    // leaves two records, run 1 and run 2.
    for (int i = 0; i < 2; ++i) {
        TQSessionStats earlier;
        earlier.loadFromDisk();
        earlier.trackDelta("run", i + 1);
        earlier.saveToDisk();
    }
    TQSessionStats stats;
    stats.loadFromDisk();
    stats.upload();
    EXPECT_TRUE(stats.sessionStatsToUpload().empty());
    auto records = server->rows("SELECT device, record FROM session_stats ORDER BY id");
    ASSERT_EQ(records.size(), 3u);
    // The record column holds JSON as text inside a JSON row, so it is parsed a second time. Its
    // numbers are strings, since they travelled as form fields.
    auto first = nlohmann::json::parse(records[0][1].get<std::string>());
    auto second = nlohmann::json::parse(records[1][1].get<std::string>());
    auto launch = nlohmann::json::parse(records[2][1].get<std::string>());
    EXPECT_EQ(records[0][0], "DEV1");
    EXPECT_EQ(first["run"], "1");
    EXPECT_EQ(first["hardware"], "0");
    EXPECT_EQ(second["run"], "2");
    EXPECT_FALSE(second.contains("model"));
    EXPECT_TRUE(launch.contains("launch_time"));
    EXPECT_FALSE(launch.contains("run"));
}

} // namespace
