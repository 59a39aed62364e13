// The main controller's song choice, song download and the instrument's
// uses: free play, preview, practice, performing and its submission.
// Answers of background work (download, upload) act 1.0 s after they
// arrive, and are dropped when the user cancelled before either moment.
#include "LocalUIController.h"

#include "LocalUIPlayAlerts.h"
#include "PSLAchievementMgr.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLPrefs.h"
#include "PSLUIUtilities.h"
#include "TQLog.h"
#include "TQUIUtils.h"
#include "TouchModeChoice.h"

#include <algorithm>
#include <cstdio>

namespace {

// The same wait also separates the token charge in performGo from the step that goes on to the
// instrument.
constexpr double kAnswerDelay = 1.0; // seconds between an answer and the step it starts

// Two records are the same song when their objID match, whatever their other fields say. The cast
// gives null for an empty pointer or a record of another type, and both then count as no match.
bool sameSong(const std::shared_ptr<TQPersistable>& record, const SongMetaData& song)
{
    auto* other = dynamic_cast<const SongMetaData*>(record.get());
    return other && other->objID == song.objID;
}

bool isFavorite(const PSLPrefs& prefs, const SongMetaData& song)
{
    const TQRecordArray& favorites = prefs.favoriteSongs();
    return std::any_of(favorites.begin(), favorites.end(),
                       [&](const std::shared_ptr<TQPersistable>& record) { return sameSong(record, song); });
}

// Looks the song up first, so adding a listed song or removing an unlisted one changes nothing and
// no duplicate is added. The list shares ownership of the object passed in.
void setFavorite(PSLPrefs& prefs, const std::shared_ptr<SongMetaData>& song, bool favorite)
{
    TQRecordArray& favorites = prefs.mutableFavoriteSongs();
    auto found = std::find_if(favorites.begin(), favorites.end(),
                              [&](const std::shared_ptr<TQPersistable>& record) { return sameSong(record, *song); });
    if (favorite && found == favorites.end())
        favorites.push_back(song);
    else if (!favorite && found != favorites.end())
        favorites.erase(found);
}

// A null song and a song without a name both give empty text, so alerts can be worded without
// testing for either.
std::string songName(const std::shared_ptr<SongMetaData>& song)
{
    return song ? song->name.value_or("") : std::string();
}

std::string tokenCountText(std::uint32_t tokens)
{
    return "x" + std::to_string(tokens);
}

} // namespace

void LocalUIController::showPlayAlert(const LocalUIAlertText& text)
{
    ctx.appDelegate.showAlert(std::make_shared<UIAlertView>(text.title, text.message, nullptr, "OK"));
}

// The callback holds a plain this, so it first checks that the token m_flowsAlive still exists;
// otherwise a late timer would call into a destroyed controller. A pending step is not withdrawn
// on cancel, which is why the steps that follow a download or upload test the cancel flags again.
void LocalUIController::after(double seconds, Step step)
{
    std::weak_ptr<int> alive = m_flowsAlive;
    RunLoop::main().afterDelay(seconds, [this, step, alive] {
        if (!alive.expired())
            (this->*step)();
    });
}

// Song choice -----------------------------------------------------------------

void LocalUIController::setSelectedSong(std::shared_ptr<SongMetaData> song)
{
    // A null song leaves the former choice and its labels as they were.
    if (!song)
        return;
    m_selectedSong = song;
    // The preferences get a copy, while m_selectedSong shares the caller's object. openSongLobby
    // later rebuilds the selection from this copy.
    ctx.prefs.selectedSong = *song;
    selectedSongLabel->text = song->name.value_or("");
    selectedSongCreatorLabel->text = PSLUIUtilities::composerTextPrefix() + song->creatorHandle.value_or("");
    playSongFavoriteCheckbox->setChecked(isFavorite(ctx.prefs, *song));
    performCurrentSongLabel->text = selectedSongLabel->text;
    performCurrentSongCreatorLabel->text = selectedSongCreatorLabel->text;
    performFavoriteCheckbox->setChecked(playSongFavoriteCheckbox->checked());
    // Fitting needs the new text in place, and the perform label then takes the resulting font, so
    // both lobbies show the title alike.
    adjustMultiLineText(selectedSongLabel.get(), 32);
    performCurrentSongLabel->font = selectedSongLabel->font;
    ctx.outlets.setCurrentSongId(song->objID);
}

std::shared_ptr<SongMetaData> LocalUIController::selectedSong() const
{
    return m_selectedSong;
}

void LocalUIController::openSongLobby(UIViewController* lobby)
{
    setSelectedSong(std::make_shared<SongMetaData>(ctx.prefs.selectedSong));
    activeSongLobby = lobby;
    // The argument is a plain pointer but the push needs the shared owner, so it is mapped back
    // here; a lobby other than perform leads to the play screen.
    std::shared_ptr<UIViewController> screen = lobby == screens.perform.get() ? screens.perform : screens.playSong;
    // Held song text counts as having the song. With neither text nor library entry, the lobby
    // goes on the stack unanimated and the download screen on top of it, so that stupidApple finds
    // a lobby to return to.
    if (!m_selectedSong->isInLibrary() && selectedSongData.empty()) {
        nav->pushViewController(screen, false);
        downloadSong(m_selectedSong, m_selectedSong->published != 0);
    } else {
        nav->pushViewController(screen, true);
    }
}

void LocalUIController::playSong(UIControl*)
{
    ctx.outlets.trackFeature("click_playasong");
    openSongLobby(screens.playSong.get());
}

void LocalUIController::perform(UIControl*)
{
    ctx.outlets.trackFeature("click_ar_perform");
    openSongLobby(screens.perform.get());
}

// Rebuilds the stack as home, arena, perform, so that going back from the lobby leads to the arena
// wherever the player came from. The last push alone is animated.
void LocalUIController::goToPerform(UIControl*)
{
    ctx.outlets.trackFeature("click_performonar");
    activeSongLobby = screens.perform.get();
    nav->popToRootViewController(false);
    nav->pushViewController(screens.arena, false);
    nav->pushViewController(screens.perform, true);
}

void LocalUIController::changeSong(UIControl*)
{
    ctx.outlets.trackFeature("click_changesong");
    // A missing network does not block the browser; the alert is a notice shown while the usage
    // count is 3 or less.
    if (!ctx.outlets.isTarvoReachable()) {
        ctx.outlets.trackFeature("change_song_no_network");
        if (ctx.outlets.getUsage("change_song_no_network") <= 3)
            showPlayAlert(LocalUIPlayAlerts::networkError());
    }
    nav->pushViewController(screens.songBrowser, true);
}

void LocalUIController::performChangeSong(UIControl*)
{
    nav->pushViewController(screens.songBrowser, true);
}

void LocalUIController::performSongInfo(UIControl*)
{
    auto detail = std::make_shared<SongDetailViewController>();
    detail->songDetailDelegate = this;
    detail->setSongMetaData(m_selectedSong);
    nav->pushViewController(detail, true);
}

// Takes the sender's checked state as the wished one, so the checkbox must have switched before
// this action runs. Both lobby checkboxes are then set to agree.
void LocalUIController::favoriteSong(UIControl* sender)
{
    auto* checkbox = dynamic_cast<PSLCheckbox*>(sender);
    if (!checkbox || !m_selectedSong)
        return;
    setFavorite(ctx.prefs, m_selectedSong, checkbox->checked());
    playSongFavoriteCheckbox->setChecked(checkbox->checked());
    performFavoriteCheckbox->setChecked(checkbox->checked());
}

void LocalUIController::songDetailViewControllerHome(SongDetailViewController*, UIControl* sender)
{
    home(sender);
}

// The way back is to the perform lobby here, whereas a choice in the song browser returns to
// activeSongLobby.
void LocalUIController::songDetailViewControllerChoose(SongDetailViewController* detail, UIControl*)
{
    setSelectedSong(detail->songMetaData());
    nav->popToViewController(screens.perform.get(), true);
}

// Toggles the stored state, since no checkbox is read here. The lobby checkboxes show the selected
// song, so they are refreshed just when it is the same one.
void LocalUIController::songDetailViewControllerFavorite(SongDetailViewController* detail, UIControl*)
{
    const std::shared_ptr<SongMetaData>& song = detail->songMetaData();
    if (!song)
        return;
    setFavorite(ctx.prefs, song, !isFavorite(ctx.prefs, *song));
    if (m_selectedSong && m_selectedSong->objID == song->objID) {
        playSongFavoriteCheckbox->setChecked(isFavorite(ctx.prefs, *song));
        performFavoriteCheckbox->setChecked(playSongFavoriteCheckbox->checked());
    }
}

bool LocalUIController::songDetailViewControllerIsFavorite(SongDetailViewController*, const SongMetaData& song)
{
    return isFavorite(ctx.prefs, song);
}

void LocalUIController::songBrowserControllerDidSelectSong(PSLSongBrowserController*,
                                                           std::shared_ptr<SongMetaData> song)
{
    if (!song)
        return;
    // The held text belongs to the former song, and loadSelectedSong prefers it to a file, so
    // leaving it would load the old song under the new title.
    selectedSongData.clear();
    if (song->isInLibrary() && song->published) {
        setSelectedSong(song);
        nav->popToViewController(activeSongLobby, true);
    } else {
        // The selection is not changed yet: it moves when the download completes, so cancelling
        // keeps the former song selected.
        downloadSong(song, song->published != 0);
    }
}

// Song download -------------------------------------------------------------

void LocalUIController::downloadSong(std::shared_ptr<SongMetaData> song, bool saveToFile)
{
    if (!song)
        return;
    // The flag and pendingSong must be set before the request, because the answer handlers drop an
    // answer that finds the flag set, and the two completion handlers also need the pending song.
    cancelledDownload = false;
    pendingSong = song;
    downloadTitleLabel->text = song->name.value_or("");
    downloadSubtitleLabel->text = PSLUIUtilities::composerTextPrefix() + song->creatorHandle.value_or("");
    adjustMultiLineText(downloadTitleLabel.get(), 32);
    ctx.outlets.downloadSong(song->objID, this, saveToFile);
    nav->pushViewController(screens.downloader, true);
}

void LocalUIController::downloadCancel(UIControl*)
{
    // A second tap while the screen is already leaving would otherwise pop the screen beneath it.
    if (nav->topViewController() != screens.downloader.get())
        return;
    cancelledDownload = true;
    nav->popViewController(true);
}

void LocalUIController::dataManagerCompletedSongDownload(PSLDataManager*, std::uint32_t)
{
    if (cancelledDownload || !pendingSong)
        return;
    // The selection changes at once and just the return to the lobby waits. Clearing pendingSong
    // afterwards makes a repeated completion do nothing.
    setSelectedSong(pendingSong);
    selectedSongData.clear();
    pendingSong.reset();
    after(kAnswerDelay, &LocalUIController::stupidApple);
}

void LocalUIController::dataManagerCompletedSongDownloadWithData(PSLDataManager*, std::uint32_t,
                                                                 const std::string& songData)
{
    if (cancelledDownload || !pendingSong)
        return;
    setSelectedSong(pendingSong);
    // Text delivered this way is kept in memory, where loadSelectedSong looks before it asks for a
    // path.
    selectedSongData = songData;
    pendingSong.reset();
    after(kAnswerDelay, &LocalUIController::stupidApple);
}

void LocalUIController::dataManagerSongDownloadFailed(PSLDataManager*, std::uint32_t)
{
    if (cancelledDownload)
        return;
    // The alert needs the name, so it is built before pendingSong is released. The selected song
    // stays as it was.
    showPlayAlert(LocalUIPlayAlerts::downloadFailed(songName(pendingSong)));
    pendingSong.reset();
    after(kAnswerDelay, &LocalUIController::stupidApple);
}

// Returns from the download screen to the lobby once the answer has shown.
void LocalUIController::stupidApple()
{
    // Checked again because the player may have cancelled or moved on during the delay. From a
    // stack of lobby, song browser, downloader, the pop below removes the last two.
    if (cancelledDownload || nav->topViewController() != screens.downloader.get())
        return;
    nav->popToViewController(activeSongLobby, true);
}

// The instrument's uses -------------------------------------------------------

void LocalUIController::enterInstrument()
{
    ctx.appDelegate.killPopups();
    ctx.outlets.enterInstrument();
    nav->pushViewController(screens.instrument, true);
    // Clears what an earlier stop left behind, so that previewEnded judges this use on its own.
    cancelledInteraction = false;
}

// Runs the next step at once, or parks it behind the choice between blowing and touching, from
// where altSettingsContinue runs it.
void LocalUIController::showTouchModeSettingsAndExecute(Step next)
{
    // Forgets a step left over from a choice screen that was never finished.
    nextStepAfterTouchModeSettings = nullptr;
    const int hardware = ctx.outlets.hardwareId();
    // Past uses are added up: 1 free play, 1 practice and 0 performances give 2, so the choice is
    // shown; a sum of 3 goes straight on.
    const std::int32_t uses = ctx.outlets.getUsage("click_freeplay") + ctx.outlets.getUsage("click_practice") +
                              ctx.outlets.getUsage("pre_perform");
    if (hardware != 3 && hardware != 4 && uses < 3) {
        screens.windOrTouch->navigationItem().hidesBackButton = true;
        nav->pushViewController(screens.windOrTouch, true);
        nextStepAfterTouchModeSettings = next;
        return;
    }
    if (next)
        (this->*next)();
}

// Blowing is chosen (tag 0) or touching (tag 1).
void LocalUIController::altSettingsContinue(UIControl* sender)
{
    chooseTouchMode(sender && sender->tag == 1, ctx.prefs, ctx.appDelegate);
    nav->popViewController(false);
    // The parked step is copied and cleared before it runs, so it runs once and may itself park
    // another.
    Step next = nextStepAfterTouchModeSettings;
    nextStepAfterTouchModeSettings = nullptr;
    if (next)
        (this->*next)();
}

void LocalUIController::freeplay(UIControl*)
{
    ctx.outlets.trackFeature("click_freeplay");
    // navigationBarShouldPopItem and home read this flag to stop the free play clock. The clock
    // itself starts in enterFreePlay, so time on the choice screen is not counted.
    inFreePlay = true;
    showTouchModeSettingsAndExecute(&LocalUIController::enterFreePlay);
}

void LocalUIController::enterFreePlay()
{
    ctx.outlets.startCountingTime("freeplay_time");
    enterInstrument();
}

// Loads the selected song into the engine: the held text first, then the
// song's file; a song neither in the library nor held does not load.
bool LocalUIController::loadSelectedSong()
{
    if (!m_selectedSong)
        return false;
    if (!selectedSongData.empty())
        return ctx.outlets.loadSongFromSongData(selectedSongData);
    const std::optional<std::string> path = m_selectedSong->getDataPath();
    return path && ctx.outlets.loadSong(*path);
}

void LocalUIController::startSongUse(bool practising)
{
    // A failed load ends here, before the song is recorded or a screen or flag changes.
    if (!loadSelectedSong()) {
        showPlayAlert(LocalUIPlayAlerts::songLoading(songName(m_selectedSong)));
        return;
    }
    ctx.outlets.appendUint32ValueToList(m_selectedSong->objID, practising ? "practiced_songs" : "previewed_songs");
    if (practising) {
        ctx.outlets.bridgePracticeCurrentSong();
        ctx.outlets.practiceCurrentSong();
    } else {
        ctx.outlets.bridgePreviewCurrentSong();
        ctx.outlets.previewCurrentSong();
    }
    // willShowViewController asks about inPerformance alone, so the flags of these two uses may
    // follow the push.
    enterInstrument();
    (practising ? inPractice : inPreview) = true;
}

void LocalUIController::practice(UIControl*)
{
    ctx.outlets.trackFeature("click_practice");
    showTouchModeSettingsAndExecute(&LocalUIController::practiceSong);
}

void LocalUIController::practiceSong()
{
    startSongUse(true);
}

// Goes straight to the song without the touch mode question, and its key is not part of the sum
// that decides on that question.
void LocalUIController::preview(UIControl*)
{
    ctx.outlets.trackFeature("click_preview");
    startSongUse(false);
}

void LocalUIController::performGo(UIControl*)
{
    if (!ctx.outlets.isTarvoReachable()) {
        ctx.appDelegate.alertNetworkRequired();
        return;
    }
    if (!m_selectedSong || (!m_selectedSong->isInLibrary() && selectedSongData.empty())) {
        showPlayAlert(LocalUIPlayAlerts::songLoading(songName(m_selectedSong)));
        return;
    }
    const std::uint32_t price = ctx.outlets.tokensToPerform();
    if (!m_selectedSong->published) {
        showPlayAlert(LocalUIPlayAlerts::unableToPerform());
        return;
    }
    // Having exactly the price is enough: 5 tokens at a price of 5 pass and leave 0, while 4 bring
    // the alert.
    if (ctx.achievements.currentTokens() < price) {
        showPlayAlert(LocalUIPlayAlerts::notEnoughTokens(price));
        return;
    }
    // Performing loads from the song's path alone; held text gets past the earlier check but is
    // not used here.
    const std::optional<std::string> path = m_selectedSong->getDataPath();
    if (!path || !ctx.outlets.loadSong(*path)) {
        showPlayAlert(LocalUIPlayAlerts::songLoading(songName(m_selectedSong)));
        return;
    }
    ctx.outlets.trackFeature("pre_perform");
    // The charge follows all checks and the load, so a refusal costs nothing. It is made before
    // the performance starts, not on submission.
    ctx.achievements.takeTokensAway(price);
    performTokenCountLabel->text = tokenCountText(ctx.achievements.currentTokens());
    after(kAnswerDelay, &LocalUIController::windTouchThenPerformance);
}

void LocalUIController::windTouchThenPerformance()
{
    showTouchModeSettingsAndExecute(&LocalUIController::enterPerformance);
}

void LocalUIController::enterPerformance()
{
    // Must precede the push: willShowViewController chooses performing or plain play mode for the
    // instrument by this flag.
    inPerformance = true;
    enterInstrument();
    ctx.outlets.bridgePerformCurrentSong();
    // Counted as an exit from the start and taken back in _uploadSucceeded. A count of 2 becomes 3
    // here and returns to 2 after an upload, while an abandoned performance stays counted.
    ctx.dataManager.getMainUserStats()->chickenExits += 1;
    cancelledInteraction = false;
}

void LocalUIController::stop(UIControl*)
{
    if (inPreview || inPractice || inPerformance) {
        // With the flags cleared, an end reported later matches none of these uses, so
        // previewEnded credits nothing and pops no second screen for them.
        inPreview = inPractice = inPerformance = false;
        cancelledInteraction = true;
        // Set before the pop, so that soundForScreen does not pause the engine when the lobby
        // appears; previewEnded resets it.
        leaveAudioOn = true;
        ctx.outlets.enterFreeform();
        nav->popViewController(true);
        return;
    }
    if (inJudging || inObserving) {
        stopArenaSession();
        return;
    }
    nav->popViewController(true);
}

void LocalUIController::previewEnded()
{
    TQ_logf("previewEnded\n");
    // Reset before the pops below, so that soundForScreen may pause the engine again.
    leaveAudioOn = false;
    const std::uint32_t songId = m_selectedSong ? m_selectedSong->objID : 0;
    if (inPreview) {
        nav->popViewController(true);
        inPreview = false;
        if (!cancelledInteraction)
            ctx.achievements.playerDidPreviewSong(songId);
        cancelledInteraction = false;
    } else if (inPractice) {
        nav->popViewController(true);
        inPractice = false;
        // A completed practice is reported to the achievements, and gotToken follows just when
        // they answer true.
        if (!cancelledInteraction && ctx.achievements.playerDidPracticeSong(songId))
            gotToken();
        cancelledInteraction = false;
    } else if (inPerformance) {
        if (cancelledInteraction) {
            ctx.outlets.cancelUpload();
            nav->popViewController(true);
        } else {
            // The instrument leaves unanimated before the submit screen enters, so cancelling
            // there leads back to the screen below the instrument. uploadPending then holds until
            // the upload succeeds or fails, or performCancel gives it up.
            nav->popViewController(false);
            ctx.modeController.uploadPending = true;
            nav->pushViewController(screens.performSubmit, true);
            ctx.achievements.playerDidPerformOnAR();
        }
        inPerformance = false;
        cancelledInteraction = false;
    } else if ((inJudging || inObserving) && cancelledInteraction) {
        ctx.outlets.terminateArenaSession();
        judgingEnded();
    }
    // The engine rests once the song's screens have closed; a player still
    // on the instrument (a song played there without them, or free play
    // chosen before the end came) plays on.
    if (nav->topViewController() != screens.instrument.get())
        ctx.outlets.softPauseRuru();
}

// Submission ------------------------------------------------------------------

void LocalUIController::performSubmit(UIControl*)
{
    // Cleared before the upload starts, or the answer to a new attempt would be dropped because of
    // an earlier cancel.
    cancelledUpload = false;
    if (ctx.accountManager.loggedIn()) {
        nav->pushViewController(screens.performSubmitProgress, true);
        ctx.outlets.uploadPerformance(this);
        return;
    }
    startAccountFlow(AccountFlow::perform);
}

void LocalUIController::uploadCancel(UIControl*)
{
    // Set before cancelUpload, so that an answer arriving from then on is ignored. uploadPending
    // stays set, since the player returns to the submit screen and may send again.
    cancelledUpload = true;
    nav->popViewController(true);
    ctx.outlets.cancelUpload();
}

void LocalUIController::performCancel(UIControl*)
{
    ctx.modeController.uploadPending = false;
    nav->popViewController(true);
    ctx.outlets.clearData();
}

void LocalUIController::uploadSucceeded()
{
    if (!cancelledUpload)
        after(kAnswerDelay, &LocalUIController::_uploadSucceeded);
}

void LocalUIController::uploadFailed()
{
    if (!cancelledUpload)
        after(kAnswerDelay, &LocalUIController::_uploadFailed);
}

void LocalUIController::_uploadSucceeded()
{
    if (cancelledUpload)
        return;
    nav->popToViewController(screens.perform.get(), false);
    ctx.modeController.uploadPending = false;
    std::shared_ptr<UserStats> stats = ctx.dataManager.getMainUserStats();
    // Takes back the exit counted in enterPerformance; the test keeps the count from going below
    // zero.
    if (stats->chickenExits > 0)
        stats->chickenExits -= 1;
    stats->performances += 1;
    ctx.outlets.cancelUpload();
    enterPerformerObserveInteraction();
}

void LocalUIController::_uploadFailed()
{
    if (cancelledUpload)
        return;
    // Removes the progress screen alone, which brings the submit screen back.
    nav->popViewController(true);
    ctx.modeController.uploadPending = false;
    showPlayAlert(LocalUIPlayAlerts::uploadFailed());
}
