// The product's online records against the game's real server: the server
// settings, the catalogue and performance lists read into their list
// models, the user's statistics answer, and the twitter account upload.
#include <gtest/gtest.h>

#include <plist/plist.h>

#include "PSLPrefs.h"
#include "PSLServerPrefs.h"
#include "PerformanceMetaData.h"
#include "SongMetaData.h"
#include "TQHttpRequest.h"
#include "TQPropertyLists.h"
#include "UserStats.h"
#include "game_server.h"
#include "scratch_documents.h"

namespace {

// The server comes up before the scratch documents are made, and they are removed in the reverse
// order, so the documents are gone before the base fixture shuts down.
class ProductAgainstServer : public GameServerTest
{
protected:
    void SetUp() override
    {
        GameServerTest::SetUp();
        documents = std::make_unique<ScratchDocuments>();
    }
    void TearDown() override
    {
        documents.reset();
        GameServerTest::TearDown();
    }
    // Posts a signed dictionary and waits for the answer on the main loop.
    std::optional<std::string> upload(TQRequestDict dict, const std::string& name, bool tarvo = false,
                                      TQEscapes escapes = {})
    {
        std::optional<std::string> answer;
        bool done = false;
        // The answer is stored before done is set, so the loop cannot stop with the answer still
        // missing.
        auto callback = [&](std::optional<std::string> a) { answer = a, done = true; };
        if (tarvo)
            uploadToTarvoUrlInBackground(std::move(dict), name, callback, std::move(escapes));
        else
            uploadToAppUrlInBackground(std::move(dict), name, callback);
        runMainLoopUntil([&] { return done; });
        return answer;
    }
    std::unique_ptr<ScratchDocuments> documents;
};

TEST_F(ProductAgainstServer, ServerSettingsComeWholeWithTheJudgingAddress)
{
    // The setting starts with an address other than the server's own, so the check below passes
    // only if the downloaded value is the one in use.
    tqHttpSettings().judgingServerURLSetting = "http://127.0.0.1:1";
    PSLServerPrefs prefs;
    prefs.initFromFile();
    prefs.downloadValuesFromServer();
    EXPECT_EQ(prefs.judgingServerUrl(), server->judgingURL());
    EXPECT_EQ(prefs.tokenPracticeNeeded(), 5u);
    EXPECT_EQ(prefs.judgeAlign3(), "Friendly");
    // This second object downloads nothing, so its address can only come from the file that the
    // first one saved.
    PSLServerPrefs next; // saved for the next run
    next.initFromFile();
    EXPECT_EQ(next.judgingServerUrl(), server->judgingURL());
}

TEST_F(ProductAgainstServer, CatalogueListsFillTheirModels)
{
    TQPlist reply = downloadDictionary("newsongs");
    ASSERT_TRUE(reply);
    SongsList songs;
    setObjectPropertiesFromDictionary(reply.get(), songs);
    ASSERT_EQ(songs.objects.size(), 2u); // the unpublished third song is not listed
    auto song = std::static_pointer_cast<SongMetaData>(songs.getObjectByID(2));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->name, "Slide & Glide");
    EXPECT_EQ(song->artist, "Petal Trio");
    EXPECT_EQ(song->genre, 3u);
    EXPECT_EQ(song->genreName, "Jazz");
    EXPECT_EQ(song->difficulty, "hard");
    EXPECT_EQ(song->publishDate, "2009-05-17");
    EXPECT_EQ(song->published, 1u);
    // A failed download becomes an empty text here, so it fails the check instead of reading an
    // empty optional.
    EXPECT_EQ(downloadDataString("newperformances").value_or("").find("<key>objects</key>") != std::string::npos,
              true);
}

TEST_F(ProductAgainstServer, AccountStatisticsAndPerformancesComeBackAsRecords)
{
    TQRequestDict account = {{"device", "DEV1"}, {"h", "piper"}, {"c", "SE"}, {"p", ""}};
    // The statistics below depend on this account. Comparing the optional with "ok" also fails
    // when no answer came.
    ASSERT_EQ(upload(account, "accountsetupwithhandle", true, {{"p", HTTP_UNFRIENDLY_CHARACTERS}}), "ok");

    UserStats mine;
    mine.tokens = 9;
    TQRequestDict fields = {{"device", "DEV1"}, {"tokens", "9"}, {"alignmentValue", "50"}, {"performances", "0"}};
    std::optional<std::string> answer = upload(fields, "syncuser");
    ASSERT_TRUE(answer && !answer->empty());
    // Starting from null makes a reply that cannot be parsed show up in the assertion after the
    // call.
    plist_t parsed = nullptr;
    plist_from_memory(answer->data(), static_cast<uint32_t>(answer->size()), &parsed);
    ASSERT_TRUE(parsed);
    // Fills the existing record in place, so the 9 tokens set above show whether the reply leaves
    // the client's count as it was.
    setObjectPropertiesFromDictionary(parsed, mine);
    plist_free(parsed);
    EXPECT_EQ(mine.name, "piper");
    EXPECT_EQ(mine.countryCode, "SE");
    EXPECT_EQ(mine.performerLevelDescription, "Novice");
    EXPECT_EQ(mine.tokens, 9u); // the client's own count stands
    EXPECT_GT(mine.objID, 0u);

    TQPlist performances = downloadDictionary("newperformances");
    ASSERT_TRUE(performances);
    PerformanceList list;
    setObjectPropertiesFromDictionary(performances.get(), list);
    // Nobody has performed yet, so the reply is a valid dictionary with an empty list, which is
    // different from a failed download.
    EXPECT_TRUE(list.objects.empty());
}

TEST_F(ProductAgainstServer, TwitterAccountUploadIsAnsweredAndClearsTheFlag)
{
    PSLPrefs prefs;
    prefs.twiterAccount = "bird";
    // The password is full of characters that have a meaning in a form, so the upload has to cope
    // with them for the request to arrive whole.
    prefs.setTwiterPassword("p&w=d+/%");
    prefs.uploadTwitterInfo();
    // The wait is on the number of uploads in progress, so the upload has to be counted before
    // uploadTwitterInfo returns; otherwise the loop would stop at once.
    runMainLoopUntil([&] { return prefs.twitterUploadsInProgress() == 0; });
    EXPECT_EQ(prefs.twitterInfoNeedsReupload, 0u);
    auto rows = server->rows("SELECT twitter_user FROM devices");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "bird");
}

} // namespace
