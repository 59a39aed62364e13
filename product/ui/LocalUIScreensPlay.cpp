// The song lobby, the perform lobby, the submit and upload screens, the
// touch-mode choice and the download screen.
#include "LocalUIController.h"

void LocalUIController::buildPlayScreens()
{
    screens.playSong = makePlainScreen("Play a Song");
    screens.perform = makePlainScreen("Perform");
    screens.performSubmit = makePlainScreen("Submit Performance");
    screens.performSubmitProgress = makePlainScreen("Uploading");
    screens.windOrTouch = makePlainScreen("Wind or Touch");
    screens.downloader = makePlainScreen("Downloading");
    selectedSongLabel = std::make_shared<UILabel>();
    selectedSongCreatorLabel = std::make_shared<UILabel>();
    playSongFavoriteCheckbox = std::make_shared<PSLCheckbox>();
    performCurrentSongLabel = std::make_shared<UILabel>();
    performCurrentSongCreatorLabel = std::make_shared<UILabel>();
    performTokenCountLabel = std::make_shared<UILabel>();
    performFavoriteCheckbox = std::make_shared<PSLCheckbox>();
    downloadTitleLabel = std::make_shared<UILabel>();
    downloadSubtitleLabel = std::make_shared<UILabel>();
}
