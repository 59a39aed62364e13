// The main controller's song choice, song download and the instrument's
// uses: free play, preview, practice, performing and its submission.
#include "LocalUIController.h"

void LocalUIController::setSelectedSong(std::shared_ptr<SongMetaData>)
{
}

std::shared_ptr<SongMetaData> LocalUIController::selectedSong() const
{
    return nullptr;
}

void LocalUIController::playSong(UIControl*)
{
}

void LocalUIController::perform(UIControl*)
{
}

void LocalUIController::goToPerform(UIControl*)
{
}

void LocalUIController::changeSong(UIControl*)
{
}

void LocalUIController::performChangeSong(UIControl*)
{
}

void LocalUIController::performSongInfo(UIControl*)
{
}

void LocalUIController::favoriteSong(UIControl*)
{
}

void LocalUIController::songDetailViewControllerHome(SongDetailViewController*, UIControl*)
{
}

void LocalUIController::songDetailViewControllerChoose(SongDetailViewController*, UIControl*)
{
}

void LocalUIController::songDetailViewControllerFavorite(SongDetailViewController*, UIControl*)
{
}

bool LocalUIController::songDetailViewControllerIsFavorite(SongDetailViewController*, const SongMetaData&)
{
    return false;
}

void LocalUIController::songBrowserControllerDidSelectSong(PSLSongBrowserController*, std::shared_ptr<SongMetaData>)
{
}

void LocalUIController::downloadSong(std::shared_ptr<SongMetaData>, bool)
{
}

void LocalUIController::downloadCancel(UIControl*)
{
}

void LocalUIController::dataManagerCompletedSongDownload(PSLDataManager*, std::uint32_t)
{
}

void LocalUIController::dataManagerCompletedSongDownloadWithData(PSLDataManager*, std::uint32_t, const std::string&)
{
}

void LocalUIController::dataManagerSongDownloadFailed(PSLDataManager*, std::uint32_t)
{
}

void LocalUIController::stupidApple()
{
}

void LocalUIController::freeplay(UIControl*)
{
}

void LocalUIController::enterFreePlay()
{
}

void LocalUIController::practice(UIControl*)
{
}

void LocalUIController::practiceSong()
{
}

void LocalUIController::preview(UIControl*)
{
}

void LocalUIController::performGo(UIControl*)
{
}

void LocalUIController::windTouchThenPerformance()
{
}

void LocalUIController::enterPerformance()
{
}

void LocalUIController::enterInstrument()
{
}

void LocalUIController::showTouchModeSettingsAndExecute(Step)
{
}

void LocalUIController::altSettingsContinue(UIControl*)
{
}

void LocalUIController::stop(UIControl*)
{
}

void LocalUIController::previewEnded()
{
}

void LocalUIController::performSubmit(UIControl*)
{
}

void LocalUIController::uploadCancel(UIControl*)
{
}

void LocalUIController::performCancel(UIControl*)
{
}

void LocalUIController::uploadSucceeded()
{
}

void LocalUIController::uploadFailed()
{
}

void LocalUIController::_uploadSucceeded()
{
}

void LocalUIController::_uploadFailed()
{
}
