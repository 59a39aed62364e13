// The song lobby, the perform lobby, the download, touch-mode, submit and
// upload screens as the player sees them, under the navigation bar.
#include "play_flows_fixture.h"
#include "png_compare.h"

namespace {

using PlayScreens = PlayFlowsTest;

// Draws six screens in turn on the fixture's window and compares each with its golden picture at
// 320 by 480. A favourite song with a creator and a token count of "x4" are set before the loop,
// so the screens have fixed content to show. Each case rebuilds the navigation stack and lets the
// main loop run for a second before drawing.
TEST_F(PlayScreens, EachScreenMatchesItsPicture)
{
    auto tune = songPtr(kNewSong, "Moonlight over the Harbour", true);
    tune->creatorHandle = "slidequeen";
    ui.setSelectedSong(tune);
    ui.performFavoriteCheckbox->setChecked(true);
    ui.favoriteSong(ui.performFavoriteCheckbox.get());
    ui.performTokenCountLabel->text = "x4";

    struct Case {
        std::shared_ptr<UIViewController> screen;
        const char* golden;
    } cases[] = {
        {ui.screens.playSong, "play_song_lobby.png"},
        {ui.screens.perform, "perform_lobby.png"},
        {ui.screens.performSubmit, "perform_submit.png"},
        {ui.screens.performSubmitProgress, "perform_submit_progress.png"},
        {ui.screens.windOrTouch, "wind_or_touch.png"},
        {ui.screens.downloader, "song_downloader.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // No stack is built with the downloader in it: the lobby is shown and named as the active
        // one, then downloadSong is called with a second song.
        if (c.screen == ui.screens.downloader) {
            ui.activeSongLobby = ui.screens.playSong.get();
            showStack({ui.screens.home, ui.screens.playSong});
            ui.downloadSong(songPtr(kNewSong + 1, "Evening Waltz", false), true);
        } else if (c.screen == ui.screens.playSong) {
            showStack({ui.screens.home, c.screen});
        } else {
            showStack({ui.screens.home, ui.screens.arena, c.screen});
        }
        runFor(1);
        EXPECT_TRUE(matchesGolden(golden(c.golden), 320, 480, draw(*window, 320, 480)));
    }
}

} // namespace
