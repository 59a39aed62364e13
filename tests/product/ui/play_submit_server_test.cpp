// A finished performance submitted by a signed-in player goes to the game's
// real server: the progress screen shows, the uploader sends the recording,
// and the answer, a second later, brings the performer's globe screen with
// the performance counted. The main loop waits for the answers; no step
// depends on how fast they come.
#include "PSLSnippet.h"
#include "PSLSnippetCodec.h"
#include "PSLSnippetHandler.h"
#include "TarvoVCR.h"
#include "TarvoVCRUploader.h"
#include "game_server.h"
#include "play_flows_fixture.h"
#include "wait_until.h"

namespace {

// The product handler with frames made up instead of read from the engine.
class MadeUpFrames : public PSLSnippetHandler {
public:
    bool ruruObjectToFrame(Ruru_Object*, uint8_t* frame) override
    {
        psl_snippet::FrameValues values;
        values.timeOffset = 0.25 * ++m_count;
        values.breath = 0.5;
        values.pitch = 60.0 + m_count % 12;
        psl_snippet::encode_frame(values, frame);
        return true;
    }

private:
    int m_count = 0;
};

// The flows' stand-ins, except that the recording really goes to the server.
struct UploadingOutlets : FlowOutlets {
    void uploadPerformance(TarvoVCRUploaderDelegate* delegate) override
    {
        FlowOutlets::uploadPerformance(delegate);
        TarvoVCRUploader::defaultInstance().doUpload(delegate);
    }
    void cancelUpload() override
    {
        FlowOutlets::cancelUpload();
        TarvoVCRUploader::defaultInstance().cancelUpload();
    }
};

class SubmitToServer : public GameServerTest {
protected:
    static constexpr std::uint32_t kSong = 2; // a song of the server's catalogue

    void SetUp() override
    {
        GameServerTest::SetUp();
        documents = std::make_unique<FlowDocuments>();
        prefs = std::make_unique<PSLPrefs>();
        data = std::make_unique<PSLDataManager>(queue);
        data->setAppPrefs(prefs.get());
        accounts = std::make_unique<PSLAccountManager>(*data);
        accounts->setAppPrefs(prefs.get());
        achievements = std::make_unique<PSLAchievementMgr>(*data);
        achievements->setAchievementSync(&noSync);
        lists = std::make_unique<PSLDataManagerListSource>(*data);
        ui = std::make_unique<LocalUIController>(
            LocalUIContext{modeController, app, outlets, *prefs, *data, *accounts, *achievements, *lists});
        ui->awakeFromNib();
        PSLSnippet::setLastPerformanceId(0);
        TarvoVCR::defaultInstance().setHandler(std::make_unique<MadeUpFrames>());
    }
    void TearDown() override
    {
        TarvoVCRUploader::defaultInstance().shutdown();
        wait_until([this] { return !queue.isWorking(); });
        mainLoop.runPending();
        ui.reset();
        lists.reset();
        achievements.reset();
        accounts.reset();
        data.reset();
        prefs.reset();
        documents.reset();
        GameServerTest::TearDown();
    }
    // What the engine does at the end of a performance: the recording goes
    // to the uploader, which prepares it.
    void recordPerformance(int frames)
    {
        PSLSnippet::setCurrentSongId(kSong);
        TarvoVCR& vcr = TarvoVCR::defaultInstance();
        vcr.startRecording();
        for (int i = 0; i < frames; i++)
            vcr.next(nullptr);
        vcr.stop(false);
        TarvoVCRUploader::defaultInstance().waitUntilIdle();
    }
    UIViewController* top() const { return ui->nav->topViewController(); }

    std::unique_ptr<FlowDocuments> documents;
    std::unique_ptr<PSLPrefs> prefs;
    PSLController modeController;
    FlowAppDelegate app;
    UploadingOutlets outlets;
    NoAchievementSync noSync;
    TQBackgroundQueue queue;
    std::unique_ptr<PSLDataManager> data;
    std::unique_ptr<PSLAccountManager> accounts;
    std::unique_ptr<PSLAchievementMgr> achievements;
    std::unique_ptr<PSLDataManagerListSource> lists;
    std::unique_ptr<LocalUIController> ui;
};

TEST_F(SubmitToServer, TheUploadedPerformanceLeadsToThePerformersGlobeScreen)
{
    accounts->createAccountWithHandle("piper", "SE", "");
    runMainLoopUntil([this] { return accounts->loggedIn(); });
    ASSERT_TRUE(accounts->loggedIn());
    recordPerformance(12);
    ASSERT_TRUE(TarvoVCRUploader::defaultInstance().hasPreparedUpload());

    ui->nav->setViewControllers({ui->screens.home, ui->screens.arena, ui->screens.perform, ui->screens.performSubmit},
                                false);
    modeController.uploadPending = true;
    data->getMainUserStats()->chickenExits = 1;
    ui->performSubmit(nullptr);
    EXPECT_EQ(top(), ui->screens.performSubmitProgress.get());
    runMainLoopUntil([this] { return top() == ui->screens.performerObserveInteraction.get(); }, 20);

    ASSERT_EQ(top(), ui->screens.performerObserveInteraction.get());
    EXPECT_FALSE(modeController.uploadPending);
    EXPECT_EQ(data->getMainUserStats()->chickenExits, 0u);
    EXPECT_EQ(data->getMainUserStats()->performances, 1u);
    EXPECT_TRUE(app.alerts.empty());
    const std::int32_t id = PSLSnippet::getLastPerformanceId();
    EXPECT_GT(id, 0);
    auto stored = server->rows("SELECT id, song_id FROM performances");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], nlohmann::json::array({id, kSong}));
}

// The server refuses a recording signed with another secret: the failure
// alert shows a second later over the submit screen, nothing is counted.
TEST_F(SubmitToServer, ARefusedUploadAlertsAndKeepsTheSubmitScreen)
{
    accounts->createAccountWithHandle("piper", "SE", "");
    runMainLoopUntil([this] { return accounts->loggedIn(); });
    ASSERT_TRUE(accounts->loggedIn());
    tqHttpSettings().shaHashSecret = std::string(40, 'b'); // the recording is signed as it is prepared
    recordPerformance(4);

    ui->nav->setViewControllers({ui->screens.home, ui->screens.arena, ui->screens.perform, ui->screens.performSubmit},
                                false);
    ui->performSubmit(nullptr);
    runMainLoopUntil([this] { return !app.alerts.empty(); }, 20);
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0].first, "Failed to Upload Performance");
    mainLoop.runFor(0.5);
    EXPECT_EQ(top(), ui->screens.performSubmit.get());
    EXPECT_EQ(data->getMainUserStats()->performances, 0u);
    EXPECT_TRUE(server->rows("SELECT id FROM performances").empty());
}

} // namespace
