// The song, play and perform flows of the main controller: the perform
// checks and their alerts, the touch-mode screen, song downloads and their
// late answers, the end of a song, and the submission's delayed steps.
#include "LocalUIPlayAlerts.h"
#include "play_flows_fixture.h"

namespace {

using PlayFlows = PlayFlowsTest;

// Each check refuses with its own alert, in this order, and a refusal
// changes nothing: no tokens spent, no screen pushed, no later step.
TEST_F(PlayFlows, PerformChecksRunInOrderEachWithItsAlert)
{
    // The rows show the order by failing several checks at once. The first is offline,
    // unpublished, without tokens and unable to load, yet only the network alert may come; the
    // third is unpublished with 0 tokens, and the publishing alert has to win.
    struct Case {
        const char* name;
        bool reachable;
        bool inLibrary;
        bool heldText;
        bool published;
        std::uint32_t tokens;
        bool loads;
        std::string alert; // "" with networkRequired, or the title shown; "start" when it goes on
    } cases[] = {
        {"no network before anything", false, false, true, false, 0, false, ""},
        {"song neither stored nor held", true, false, false, true, 5, true, "Error loading song 'Song'"},
        {"unpublished before tokens", true, false, true, false, 0, true, "Unable to Perform Song"},
        {"one token short", true, true, false, true, 1, true, "Not enough Petal Tokens"},
        {"file does not load", true, true, false, true, 5, false, "Error loading song 'Song'"},
        {"everything in place", true, true, false, true, 5, true, "start"},
    };
    // Each row gets an id of its own, 920001 onwards, so a file written for one row cannot make a
    // later row's song count as stored.
    std::uint32_t id = 920000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.alerts.clear();
        app.networkRequired = 0;
        outlets.calls.clear();
        outlets.usage.clear();
        outlets.reachable = c.reachable;
        outlets.loads = c.loads;
        // Set before the selection and has to survive it: the third row has no file, and without
        // the held text it would end in the loading alert.
        ui.selectedSongData = c.heldText ? "held text" : "";
        ui.setSelectedSong(songPtr(++id, "Song", c.inLibrary, c.published));
        setTokens(c.tokens);
        showStack({ui.screens.home, ui.screens.arena, ui.screens.perform});

        ui.performGo(nullptr);
        // Half the delay of the touch-mode screen, so only the immediate results of the checks are
        // looked at here.
        runFor(0.5);
        if (c.alert.empty()) {
            EXPECT_EQ(app.networkRequired, 1);
            EXPECT_TRUE(app.alerts.empty());
        } else if (c.alert == "start") {
            EXPECT_TRUE(app.alerts.empty());
            // The starting row has 5 tokens and a price of 2, which leaves 3.
            EXPECT_EQ(stats().tokens, c.tokens - outlets.price);
            EXPECT_EQ(outlets.getUsage("pre_perform"), 1);
        } else {
            EXPECT_EQ(app.networkRequired, 0);
            EXPECT_EQ(alertTitles(), std::vector<std::string>{c.alert});
        }
        if (c.alert != "start") {
            EXPECT_EQ(stats().tokens, c.tokens);
            EXPECT_EQ(outlets.getUsage("pre_perform"), 0);
            // With the half second above this makes 2.5 s, well past the 1.0 s after which a
            // started performance would change the screen. The starting row skips this wait and
            // leaves its step pending, so it has to stay the last row.
            runFor(2);
            EXPECT_EQ(top(), ui.screens.perform.get());
        }
    }
}

TEST_F(PlayFlows, AlertTextsNameThePriceTheSongAndTheSettings)
{
    // One token takes the singular and three the plural; the rest of the sentence is the same.
    EXPECT_EQ(LocalUIPlayAlerts::notEnoughTokens(1).message,
              "You need 1 Petal Token to perform on the Arena. Judge more on the Arena to get Petal Tokens.");
    EXPECT_EQ(LocalUIPlayAlerts::notEnoughTokens(3).message,
              "You need 3 Petal Tokens to perform on the Arena. Judge more on the Arena to get Petal Tokens.");
    const std::string support = LocalUIPlayAlerts::supportEmailAddress();
    EXPECT_EQ(LocalUIPlayAlerts::downloadFailed("Tune").message,
              "'Tune' could not be downloaded. Please make sure you have network access, and contact Tarvo "
              "Support (" + support + ") if this issue persists.");
    EXPECT_EQ(LocalUIPlayAlerts::songLoading("Tune").title, "Error loading song 'Tune'");
    EXPECT_EQ(LocalUIPlayAlerts::unableToPerform().message,
              "This song cannot be performed because it is not published. You can publish this song in the Petal "
              "Slidehorn Composer at " + LocalUIPlayAlerts::makerWebDomain() + ".");
}

// With exactly the price the performance starts: the lobby shows x0 at
// once, the touch-mode screen comes 1.0 s later, and its choice enters the
// instrument in a performance that counts as a chicken exit until uploaded.
TEST_F(PlayFlows, ExactlyThePriceStartsThePerformanceAndLeavesX0)
{
    // The price equals the tokens held, which is the boundary of the check: 3 against 3 passes and
    // leaves 0.
    outlets.price = 3;
    ui.setSelectedSong(songPtr(kNewSong, "Tune", true));
    setTokens(3);
    showStack({ui.screens.home, ui.screens.arena, ui.screens.perform});

    ui.performGo(nullptr);
    // Read before the clock moves, so both the label and the spending belong to performGo itself
    // and not to the delayed step.
    EXPECT_EQ(ui.performTokenCountLabel->text, "x0");
    EXPECT_EQ(stats().tokens, 0u);
    // 0.99 s and then 0.02 s put the 1.0 s delay between two looks: the lobby is still on top at
    // 0.99 and gone at 1.01.
    runFor(0.99);
    EXPECT_EQ(top(), ui.screens.perform.get());
    runFor(0.02);
    EXPECT_EQ(top(), ui.screens.windOrTouch.get());
    EXPECT_TRUE(ui.screens.windOrTouch->navigationItem().hidesBackButton);
    // The tokens are spent but the performance has not begun; the flag comes with entering the
    // instrument, after the choice.
    EXPECT_FALSE(ui.inPerformance);

    UIButton touch;
    // The button's tag carries the choice: 1 is stored as touch mode 1, and an untagged button
    // stores 0.
    touch.tag = 1;
    ui.altSettingsContinue(&touch);
    runFor(1);
    EXPECT_EQ(prefs.touchMode, 1u);
    EXPECT_EQ(top(), ui.screens.instrument.get());
    EXPECT_TRUE(ui.inPerformance);
    EXPECT_TRUE(outlets.called("engine perform"));
    EXPECT_EQ(stats().chickenExits, 1u);
}

// The touch-mode screen shows on the first two uses of free play, practice
// and performing together, never on the hardware ids 3 and 4.
TEST_F(PlayFlows, TouchModeScreenOnlyOnTheFirstTwoUsesAndNotOnTheOldModels)
{
    // The three counts are added up with the use that the test makes. One earlier free play gives
    // 1 + 1 = 2 and still shows the screen; one free play and one practice give 2 + 1 = 3 and do
    // not. Two earlier performances also give 3, so the kinds are not counted apart.
    struct Case {
        int hardware;
        std::int32_t freeplays, practices, performs; // before this use
        bool shown;
    } cases[] = {
        {0, 0, 0, 0, true}, {0, 1, 0, 0, true}, {0, 0, 1, 0, true}, {0, 0, 0, 1, true},
        {0, 1, 1, 0, false}, {0, 0, 0, 2, false}, {1, 0, 0, 0, true}, {2, 1, 0, 0, true},
        {3, 0, 0, 0, false}, {4, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hardware << " " << c.freeplays << c.practices << c.performs);
        outlets.hardware = c.hardware;
        // Replaces the whole map, so nothing tracked in the row before is carried over.
        outlets.usage = {{"click_freeplay", c.freeplays}, {"click_practice", c.practices}, {"pre_perform", c.performs}};
        showStack({ui.screens.home});
        // The row before left the instrument by a new stack and not by a stop, so its flag may
        // still be set. Clearing it lets the check below prove that this call set it.
        ui.inFreePlay = false;
        ui.freeplay(nullptr);
        runFor(1);
        // Unlike the performance flag, this one is already set while the touch-mode screen is
        // still waiting for a choice.
        EXPECT_TRUE(ui.inFreePlay);
        EXPECT_EQ(top(), c.shown ? ui.screens.windOrTouch.get() : ui.screens.instrument.get());
        if (c.shown) {
            // A new button has tag 0, which selects mode 0.
            UIButton blow;
            ui.altSettingsContinue(&blow);
            runFor(1);
            EXPECT_EQ(prefs.touchMode, 0u);
            EXPECT_EQ(top(), ui.screens.instrument.get());
        }
        // Holds in both cases: the stored step is gone after the choice, and none is left behind
        // when the screen was skipped.
        EXPECT_EQ(ui.nextStepAfterTouchModeSettings, nullptr);
    }
}

TEST_F(PlayFlows, PreviewNeverShowsTheTouchModeScreen)
{
    // No use has been counted and the hardware id is 0, the conditions under which free play does
    // show the touch-mode screen.
    ui.setSelectedSong(songPtr(kNewSong, "Tune", true));
    showStack({ui.screens.home, ui.screens.playSong});
    ui.preview(nullptr);
    runFor(1);
    EXPECT_EQ(top(), ui.screens.instrument.get());
    EXPECT_TRUE(ui.inPreview);
    EXPECT_TRUE(outlets.called("previewed_songs " + std::to_string(kNewSong)));
    // The engine and the mode controller are both told of the preview; one entry alone would mean
    // half of the start is lost.
    EXPECT_TRUE(outlets.called("engine preview"));
    EXPECT_TRUE(outlets.called("mode preview"));
}

// The held text wins over the file; a song that loads neither way alerts
// and leaves the lobby as it was.
TEST_F(PlayFlows, PracticeLoadsTheHeldTextOrTheFile)
{
    // Five earlier practices are past the limit of two, so the touch-mode screen does not come
    // between practice and the instrument.
    outlets.usage = {{"click_practice", 5}};
    showStack({ui.screens.home, ui.screens.playSong});
    ui.setSelectedSong(songPtr(kNewSong, "Tune", true));
    // The song has a file as well, so the entry for the text shows which of the two sources wins.
    ui.selectedSongData = "held";
    ui.practice(nullptr);
    runFor(1);
    EXPECT_TRUE(outlets.called("load text held"));
    EXPECT_TRUE(ui.inPractice);
    EXPECT_TRUE(outlets.called("practiced_songs " + std::to_string(kNewSong)));

    ui.stop(nullptr);
    runFor(1);
    // A stop leaves the cancel and audio flags set until the song's end is reported. Reporting it
    // here clears them, so the next practice begins from a clean state.
    ui.previewEnded();
    outlets.calls.clear();
    // With the text gone the file is the only source left.
    ui.selectedSongData.clear();
    ui.practice(nullptr);
    runFor(1);
    EXPECT_TRUE(outlets.called("load file song" + std::to_string(kNewSong) + ".txt"));

    ui.stop(nullptr);
    runFor(1);
    ui.previewEnded();
    app.alerts.clear();
    // The id 910003 was never written to disk and the held text is empty, so neither source
    // exists.
    ui.setSelectedSong(songPtr(kNewSong + 1, "Away", false));
    ui.practice(nullptr);
    runFor(1);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Error loading song 'Away'"});
    EXPECT_FALSE(ui.inPractice);
    EXPECT_EQ(top(), ui.screens.playSong.get());
}

// A cancelled download's late answer is dropped: the old song stays in
// both lobbies and no screen moves.
TEST_F(PlayFlows, CancelledDownloadKeepsTheOldSongInBothLobbies)
{
    // The two rounds cover both kinds of download: a published song is saved to a file and
    // answered by its id alone, an unpublished one is answered with its text.
    for (bool withText : {false, true}) {
        SCOPED_TRACE(withText);
        showStack({ui.screens.home, ui.screens.playSong, ui.screens.songBrowser});
        // The stack is put up directly, without the call that opens a lobby, so the lobby to
        // return to has to be named by hand.
        ui.activeSongLobby = ui.screens.playSong.get();
        ui.songBrowserControllerDidSelectSong(nullptr, songPtr(kNewSong, "New Tune", false, !withText));
        runFor(1);
        EXPECT_EQ(top(), ui.screens.downloader.get());
        EXPECT_EQ(ui.downloadTitleLabel->text, "New Tune");
        EXPECT_EQ(ui.downloadSubtitleLabel->text, "Created by petal");
        // The calls are not cleared between the rounds, but the ending differs, so the second
        // round cannot be satisfied by the entry of the first.
        EXPECT_TRUE(outlets.called("download " + std::to_string(kNewSong) + (withText ? " text" : " file")));

        ui.downloadCancel(nullptr);
        runFor(1);
        EXPECT_EQ(top(), ui.screens.songBrowser.get());
        // The answer arrives after the cancel, through the method that belongs to the kind of
        // download.
        if (withText)
            ui.dataManagerCompletedSongDownloadWithData(&data, kNewSong, "new text");
        else
            ui.dataManagerCompletedSongDownload(&data, kNewSong);
        // Longer than the one second after which an accepted download returns to the lobby, so a
        // step started by mistake would show.
        runFor(2);
        EXPECT_EQ(ui.selectedSongLabel->text, "Old Tune");
        EXPECT_EQ(ui.performCurrentSongLabel->text, "Old Tune");
        EXPECT_EQ(ui.selectedSong()->objID, kOldSong);
        // In the round with text this proves that the late text was not kept either; held text
        // wins over the file and would be played under the old song's name.
        EXPECT_TRUE(ui.selectedSongData.empty());
        EXPECT_EQ(top(), ui.screens.songBrowser.get());
    }
}

TEST_F(PlayFlows, CompletedDownloadSelectsTheSongAndReturnsToTheLobbyOneSecondLater)
{
    showStack({ui.screens.home, ui.screens.arena, ui.screens.perform, ui.screens.songBrowser});
    // The perform lobby this time, with the arena below it: the return has to go to the lobby
    // named here.
    ui.activeSongLobby = ui.screens.perform.get();
    ui.songBrowserControllerDidSelectSong(nullptr, songPtr(kNewSong, "Draft", false, false));
    runFor(1);
    ui.dataManagerCompletedSongDownloadWithData(&data, kNewSong, "draft text");
    // Checked before the clock moves. The song, its text and both labels change at once with the
    // answer; only the change of screen waits.
    EXPECT_EQ(ui.selectedSongLabel->text, "Draft");
    EXPECT_EQ(ui.performCurrentSongLabel->text, "Draft");
    EXPECT_EQ(ui.selectedSongData, "draft text");
    EXPECT_EQ(ui.pendingSong, nullptr);
    // At 0.99 s the downloader is still on top; at 1.49 s it and the browser have both been left.
    runFor(0.99);
    EXPECT_EQ(top(), ui.screens.downloader.get());
    runFor(0.5);
    EXPECT_EQ(top(), ui.screens.perform.get());
}

TEST_F(PlayFlows, FailedDownloadAlertsAndKeepsTheOldSong)
{
    showStack({ui.screens.home, ui.screens.playSong, ui.screens.songBrowser});
    ui.activeSongLobby = ui.screens.playSong.get();
    ui.songBrowserControllerDidSelectSong(nullptr, songPtr(kNewSong, "Lost", false));
    runFor(1);
    ui.dataManagerSongDownloadFailed(&data, kNewSong);
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"Failed to Download Song"});
    // The message names the song that was being fetched, while the selection still holds the old
    // one.
    EXPECT_EQ(app.alerts[0].second, LocalUIPlayAlerts::downloadFailed("Lost").message);
    EXPECT_EQ(ui.selectedSongLabel->text, "Old Tune");
    runFor(1.5);
    // A failure goes back to the lobby, past the browser; a cancel stops at the browser.
    EXPECT_EQ(top(), ui.screens.playSong.get());
}

// A stored, published song is chosen at once; any other is downloaded.
TEST_F(PlayFlows, BrowserChoiceSelectsAStoredSongAndPopsToTheLobby)
{
    showStack({ui.screens.home, ui.screens.playSong, ui.screens.songBrowser});
    ui.activeSongLobby = ui.screens.playSong.get();
    // Text left over from an earlier song has to be cleared by the choice. It wins over the file,
    // so the next practice would otherwise load the old text for the new song.
    ui.selectedSongData = "old held text";
    ui.songBrowserControllerDidSelectSong(nullptr, songPtr(kNewSong, "Stored", true));
    runFor(1);
    EXPECT_EQ(top(), ui.screens.playSong.get());
    EXPECT_EQ(ui.selectedSongLabel->text, "Stored");
    // The choice also has to reach the preferences and the snippet song, not just the label.
    EXPECT_EQ(prefs.selectedSong.objID, kNewSong);
    EXPECT_TRUE(ui.selectedSongData.empty());
    EXPECT_TRUE(outlets.called("snippet song " + std::to_string(kNewSong)));
}

TEST_F(PlayFlows, OpeningALobbyForASongNotStoredDownloadsItOverTheLobby)
{
    // Written straight into the preferences without a file, so the lobby finds a selected song
    // that is not stored when it opens.
    prefs.selectedSong = song(kNewSong, "Remote", false);
    ui.perform(nullptr);
    runFor(1);
    // The lobby lies under the downloader, so the player comes back to it when the download ends.
    // There is no arena in between because the flow starts from the home screen.
    EXPECT_EQ(stack(), (std::vector<UIViewController*>{ui.screens.home.get(), ui.screens.perform.get(),
                                                        ui.screens.downloader.get()}));
    EXPECT_EQ(ui.activeSongLobby, ui.screens.perform.get());
    EXPECT_EQ(outlets.getUsage("click_ar_perform"), 1);
}

// Without network the alert shows on the first three changes only; the
// browser opens every time.
TEST_F(PlayFlows, ChangeSongWithoutNetworkAlertsThreeTimes)
{
    outlets.reachable = false;
    // The usage counts live on through the loop while the stack is put back, so the fourth round
    // is the fourth use: the browser opens and the alerts stay at three.
    for (int use = 1; use <= 4; ++use) {
        showStack({ui.screens.home, ui.screens.playSong});
        ui.changeSong(nullptr);
        runFor(1);
        EXPECT_EQ(top(), ui.screens.songBrowser.get());
    }
    EXPECT_EQ(alertTitles(), std::vector<std::string>(3, "Network Error"));
}

TEST_F(PlayFlows, FavouriteIsSharedByBothLobbiesAndTheDetailScreen)
{
    auto tune = songPtr(kNewSong, "Tune", true);
    ui.setSelectedSong(tune);
    // The box is changed first and then passed on, as a tap would do; the other lobby's box and
    // the detail screen have to follow it.
    ui.performFavoriteCheckbox->setChecked(true);
    ui.favoriteSong(ui.performFavoriteCheckbox.get());
    EXPECT_TRUE(ui.playSongFavoriteCheckbox->checked());
    EXPECT_TRUE(ui.songDetailViewControllerIsFavorite(nullptr, *tune));
    ASSERT_EQ(prefs.favoriteSongs().size(), 1u);

    auto detail = std::make_shared<SongDetailViewController>();
    detail->setSongMetaData(tune);
    // The song is already a favourite, so the same call now removes it, and both boxes are cleared
    // although neither was touched.
    ui.songDetailViewControllerFavorite(detail.get(), nullptr);
    EXPECT_TRUE(prefs.favoriteSongs().empty());
    EXPECT_FALSE(ui.playSongFavoriteCheckbox->checked());
    EXPECT_FALSE(ui.performFavoriteCheckbox->checked());
}

// The end of a song: which flag was set decides, and the engine rests once
// the song's screens have closed; with none set (a stop came before, and
// the player went back to the instrument to play freely) the instrument
// stays and so does its sound.
TEST_F(PlayFlows, PreviewEndedBranchesOnTheUseAndTheCancel)
{
    // Each row sets at most one use, with or without the cancel, and names the screen that has to
    // be on top afterwards. A finished performance goes on to the submit screen, a cancelled one
    // back to its lobby.
    struct Case {
        const char* name;
        bool preview, practice, performance, cancelled;
        UIViewController* expectedTop;
    };
    ui.setSelectedSong(songPtr(kNewSong, "Tune", true));
    const Case cases[] = {
        {"preview", true, false, false, false, ui.screens.playSong.get()},
        {"preview cancelled", true, false, false, true, ui.screens.playSong.get()},
        {"practice", false, true, false, false, ui.screens.playSong.get()},
        {"practice cancelled", false, true, false, true, ui.screens.playSong.get()},
        {"performance", false, false, true, false, ui.screens.performSubmit.get()},
        {"performance cancelled", false, false, true, true, ui.screens.perform.get()},
        {"nothing, on the instrument", false, false, false, false, ui.screens.instrument.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lobby = c.performance ? ui.screens.perform : ui.screens.playSong;
        showStack({ui.screens.home, lobby, ui.screens.instrument});
        // Fresh statistics for each row, so the checks below can expect exact counts of 0 or 1.
        stats() = UserStats();
        modeController.uploadPending = false;
        outlets.calls.clear();
        ui.inPreview = c.preview;
        ui.inPractice = c.practice;
        ui.inPerformance = c.performance;
        ui.cancelledInteraction = c.cancelled;
        // Set in every row, so the check that it is cleared means something even where no use was
        // set.
        ui.leaveAudioOn = true;

        ui.previewEnded();
        runFor(1);
        // The pause is expected exactly when the instrument has been left; in the last row it
        // stays on top and its sound goes on.
        EXPECT_EQ(outlets.called("soft pause"), c.expectedTop != ui.screens.instrument.get());
        EXPECT_FALSE(ui.leaveAudioOn || ui.inPreview || ui.inPractice || ui.inPerformance ||
                     ui.cancelledInteraction);
        EXPECT_EQ(top(), c.expectedTop);
        // Each statistic rises for its own use alone and only when it was not cancelled, so the
        // other rows also prove that nothing is counted by mistake.
        EXPECT_EQ(stats().playerLastPreview, c.preview && !c.cancelled ? kNewSong : 0u);
        EXPECT_EQ(stats().tokenPracticeCount, c.practice && !c.cancelled ? 1u : 0u);
        EXPECT_EQ(stats().playerARPerformances, c.performance && !c.cancelled ? 1u : 0u);
        // A finished performance leaves a recording waiting for its upload; a cancelled one leaves
        // none and cancels the upload as well.
        EXPECT_EQ(modeController.uploadPending, c.performance && !c.cancelled);
        EXPECT_EQ(outlets.called("cancel upload"), c.performance && c.cancelled);
    }
}

// The practice that completes the count earns a token and its alert; a
// stopped one earns nothing.
TEST_F(PlayFlows, FinishedPracticeEarnsTheTokenWithItsAlert)
{
    ui.setSelectedSong(songPtr(kNewSong, "Tune", true));
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled);
        showStack({ui.screens.home, ui.screens.playSong, ui.screens.instrument});
        stats().tokens = 0;
        // One short of the count: the finished practice makes it 4 + 1 = 5 and earns the token,
        // while the stopped one leaves the tokens at 0.
        stats().tokenPracticeCount = 4;
        app.alerts.clear();
        ui.inPractice = true;
        ui.cancelledInteraction = cancelled;
        ui.previewEnded();
        runFor(1);
        EXPECT_EQ(stats().tokens, cancelled ? 0u : 1u);
        EXPECT_EQ(alertTitles(), cancelled ? std::vector<std::string>{}
                                           : std::vector<std::string>{"You got a Petal Token!"});
    }
}

TEST_F(PlayFlows, StopCancelsTheUseAndKeepsTheAudioUntilTheSongEnds)
{
    ui.setSelectedSong(songPtr(kNewSong, "Tune", true));
    showStack({ui.screens.home, ui.screens.arena, ui.screens.perform, ui.screens.instrument});
    ui.inPerformance = true;
    ui.stop(nullptr);
    runFor(1);
    // The stop clears the use but leaves these two flags for the end of the song, which the engine
    // reports later.
    EXPECT_TRUE(ui.cancelledInteraction);
    EXPECT_TRUE(ui.leaveAudioOn);
    EXPECT_FALSE(ui.inPerformance);
    EXPECT_TRUE(outlets.called("engine freeform"));
    EXPECT_EQ(top(), ui.screens.perform.get());
    // The late end finds no use set, so it clears the flags without moving the screen, and the
    // stopped performance does not reach the submit screen.
    ui.previewEnded();
    runFor(1);
    EXPECT_FALSE(ui.leaveAudioOn);
    EXPECT_EQ(top(), ui.screens.perform.get());
    EXPECT_FALSE(modeController.uploadPending);
}

class Upload : public PlayFlowsTest {
protected:
    // Puts up the state of an upload in progress: a recording is waiting, its chicken exit is
    // already counted, and four performances went before. The alerts are not cleared, so a test
    // that calls this more than once does that itself.
    void showProgress()
    {
        showStack({ui.screens.home, ui.screens.arena, ui.screens.perform, ui.screens.performSubmit,
                   ui.screens.performSubmitProgress});
        modeController.uploadPending = true;
        // A cancel from an earlier round would otherwise make the next answer be dropped.
        ui.cancelledUpload = false;
        stats().chickenExits = 1;
        stats().performances = 4;
        outlets.calls.clear();
    }
};

// Success: 1.0 s later back to the perform lobby, then the performer's
// globe screen; the chicken exit counted on entering is taken back.
TEST_F(Upload, SuccessActsOneSecondLaterAndCountsThePerformance)
{
    showProgress();
    ui.uploadSucceeded();
    runFor(0.99);
    EXPECT_EQ(top(), ui.screens.performSubmitProgress.get());
    // The recording still counts as waiting until the delayed step runs, which leaves room for a
    // cancel in between.
    EXPECT_TRUE(modeController.uploadPending);
    runFor(0.02);
    EXPECT_FALSE(modeController.uploadPending);
    EXPECT_EQ(stats().chickenExits, 0u);
    // The four performances from showProgress become five in the same step that takes the chicken
    // exit from 1 back to 0.
    EXPECT_EQ(stats().performances, 5u);
    EXPECT_TRUE(outlets.called("cancel upload"));
    runFor(1);
    // The submit and progress screens are both gone from the stack, so going back from the globe
    // leads to the lobby and not to a finished upload.
    EXPECT_EQ(stack(), (std::vector<UIViewController*>{ui.screens.home.get(), ui.screens.arena.get(),
                                                        ui.screens.perform.get(),
                                                        ui.screens.performerObserveInteraction.get()}));
    EXPECT_TRUE(app.alerts.empty());

    // Never below none.
    showProgress();
    // With no chicken exit to take back, the success has to leave the count at 0.
    stats().chickenExits = 0;
    ui.uploadSucceeded();
    runFor(1.5);
    EXPECT_EQ(stats().chickenExits, 0u);
}

TEST_F(Upload, FailureActsOneSecondLaterWithItsAlert)
{
    showProgress();
    ui.uploadFailed();
    runFor(0.99);
    EXPECT_TRUE(app.alerts.empty());
    runFor(1);
    // Only the progress screen is left, so the player is on the submit screen again, and the
    // performance is not counted.
    EXPECT_EQ(top(), ui.screens.performSubmit.get());
    EXPECT_FALSE(modeController.uploadPending);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Failed to Upload Performance"});
    EXPECT_EQ(stats().performances, 4u);
}

// A cancel before the answer drops it; a cancel between the answer and its
// delayed step drops the step.
TEST_F(Upload, CancelDropsTheAnswerAndTheDelayedStep)
{
    // Four combinations: the cancel before or after the answer, with a success or a failure. All
    // have to end in the same state.
    for (bool answerFirst : {false, true}) {
        for (bool succeeded : {true, false}) {
            SCOPED_TRACE(testing::Message() << answerFirst << succeeded);
            showProgress();
            app.alerts.clear();
            if (answerFirst)
                succeeded ? ui.uploadSucceeded() : ui.uploadFailed();
            // Half of the 1.0 s delay: when the answer came first, its step is still waiting at
            // the time of the cancel.
            runFor(0.5);
            ui.uploadCancel(nullptr);
            EXPECT_TRUE(outlets.called("cancel upload"));
            if (!answerFirst)
                succeeded ? ui.uploadSucceeded() : ui.uploadFailed();
            // Longer than any delay of the flow, so a step that was not dropped would have changed
            // the screen, the alerts or the counts by now.
            runFor(3);
            EXPECT_EQ(top(), ui.screens.performSubmit.get());
            EXPECT_TRUE(app.alerts.empty());
            // The upload never succeeded, so the chicken exit counted at the start stays.
            EXPECT_EQ(stats().chickenExits, 1u);
            EXPECT_EQ(stats().performances, 4u);
        }
    }
}

TEST_F(Upload, CancelOnTheSubmitScreenThrowsTheRecordingAway)
{
    // The upload has not been started here. The cancel clears the recorded data and the waiting
    // flag and goes back to the lobby.
    showStack({ui.screens.home, ui.screens.arena, ui.screens.perform, ui.screens.performSubmit});
    modeController.uploadPending = true;
    ui.performCancel(nullptr);
    runFor(1);
    EXPECT_FALSE(modeController.uploadPending);
    EXPECT_EQ(top(), ui.screens.perform.get());
    EXPECT_TRUE(outlets.called("clear upload"));
}

// A performance is a chicken exit from its start until its upload succeeds.
TEST_F(Upload, ChickenExitsRiseOnEnteringAndFallOnUpload)
{
    ui.setSelectedSong(songPtr(kNewSong, "Tune", true));
    // Nine earlier performances keep the touch-mode screen away, so the delayed step goes straight
    // to the instrument.
    outlets.usage = {{"pre_perform", 9}};
    setTokens(5);
    showStack({ui.screens.home, ui.screens.arena, ui.screens.perform});
    ui.performGo(nullptr);
    // Past the 1.0 s delay, so the performance has begun and its chicken exit is counted.
    runFor(1.5);
    ASSERT_TRUE(ui.inPerformance);
    EXPECT_EQ(stats().chickenExits, 1u);
    // Reports the natural end with the performance flag set and no cancel, which leads to the
    // submit screen.
    ui.previewEnded();
    runFor(1);
    ASSERT_EQ(top(), ui.screens.performSubmit.get());
    // The progress screen is put up by hand, since only the answer to the upload matters here.
    ui.nav->pushViewController(ui.screens.performSubmitProgress, false);
    runFor(0.5);
    ui.uploadSucceeded();
    runFor(1.5);
    // The statistics began at zero, so one whole round through leaves no chicken exit and one
    // performance.
    EXPECT_EQ(stats().chickenExits, 0u);
    EXPECT_EQ(stats().performances, 1u);
}

} // namespace

namespace {

// The song browser's refusals reach the player as the application's alerts.
TEST_F(PlayFlows, SongBrowserAlertsGoThroughTheApplication)
{
    // Asks for the view first, so the screen has been built before the search reaches it.
    ui.screens.songBrowser->view();
    UISearchBar bar;
    // Two characters, one below the shortest search allowed.
    bar.setText("ab");
    ui.screens.songBrowser->searchBarSearchButtonClicked(&bar);
    // Stops the test when the list is empty, because the next check reads its first entry.
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0], std::make_pair(std::string("Invalid Search"),
                                            std::string("Search query needs to be atleast 3 characters.")));
}

} // namespace
