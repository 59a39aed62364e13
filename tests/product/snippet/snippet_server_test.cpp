// A recorded performance uploaded to the game's real server: the server
// checks the signature and answers a new performance id, the performance
// downloads again byte for byte, and a sent performance is not sent again.
#include <gtest/gtest.h>

#include "PSLSnippet.h"
#include "TQBase64.h"
#include "TQHttpPost.h"
#include "TarvoVCR.h"
#include "TarvoVCRUploader.h"
#include "game_server.h"
#include "upload_doubles.h"

namespace {

// Records scripted frames, uploads them and looks at the server's own tables. The base class is
// set up first and torn down last, so the uploader shuts down while the server fixture still
// stands.
class SnippetToServer : public GameServerTest
{
protected:
    void SetUp() override
    {
        GameServerTest::SetUp();
        PSLSnippet::setCurrentSongId(2);
        // Starting from 0 lets a test tell a newly given id from an upload that changed nothing.
        PSLSnippet::setLastPerformanceId(0);
        // A new handler for each test restarts its frame counter, so every recording begins at 0.5
        // s and pitch 61.
        TarvoVCR::defaultInstance().setHandler(std::make_unique<ScriptedFrames>());
    }
    void TearDown() override
    {
        TarvoVCRUploader::defaultInstance().shutdown();
        GameServerTest::TearDown();
    }
    std::vector<uint8_t> perform(int frames)
    {
        TarvoVCR& vcr = TarvoVCR::defaultInstance();
        vcr.startRecording();
        // A null object will do, because the scripted handler ignores it and makes up the frame
        // itself.
        for (int i = 0; i < frames; i++) vcr.next(nullptr);
        vcr.stop(false);
        // Stopping prepares the upload in the background, so the snippet may be read only once the
        // uploader is idle.
        TarvoVCRUploader::defaultInstance().waitUntilIdle();
        return TarvoVCRUploader::defaultInstance().preparedSnippet();
    }
    void send(Delegate& outcome)
    {
        TarvoVCRUploader::defaultInstance().doUpload(&outcome);
        TarvoVCRUploader::defaultInstance().waitUntilIdle();
        // An idle uploader is not enough: the delegate is called from the main loop, which must
        // run until one of the counts rises.
        runMainLoopUntil([&] { return outcome.succeeded + outcome.failed > 0; });
    }
};

TEST_F(SnippetToServer, TheServerKeepsThePerformanceAndAnswersItsId)
{
    std::vector<uint8_t> snippet = perform(5);
    ASSERT_FALSE(snippet.empty());
    Delegate first;
    send(first);
    ASSERT_EQ(first.succeeded, 1);
    const int32_t id = PSLSnippet::getLastPerformanceId();
    EXPECT_GT(id, 0);

    auto reply = TQHttpPost(tqHttpSettings().appRequestURL("getperformance"),
                            "device=DEV1&performance=" + std::to_string(id), nullptr);
    ASSERT_EQ(reply->status, 200);
    EXPECT_EQ(base64decode(reply->body), std::string(snippet.begin(), snippet.end()));
    auto stored = server->rows("SELECT song_id, device FROM performances");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], nlohmann::json::parse(R"([2, "DEV1"])"));

    Delegate again; // the performance the server took is not sent again
    send(again);
    EXPECT_EQ(again.failed, 1);
    EXPECT_EQ(server->rows("SELECT id FROM performances").size(), 1u);
}

TEST_F(SnippetToServer, AnUploadSignedWithAnotherSecretIsRefused)
{
    // The secret is replaced before recording because the request is already signed when the
    // recording stops and the upload is prepared.
    tqHttpSettings().shaHashSecret = std::string(40, 'b');
    perform(2);
    Delegate outcome;
    send(outcome);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(PSLSnippet::getLastPerformanceId(), 0);
    EXPECT_TRUE(server->rows("SELECT id FROM performances").empty());
}

} // namespace
