// The song browser: its tabs, rows, search and favourites, and the song
// detail screen it opens.
#include "PSLDataManager.h"
#include "PSLPerformanceCellView.h"
#include "PSLPrefs.h"
#include "PSLSongBrowserController.h"
#include "UINavigationController.h"
#include "png_compare.h"
#include "scoped_env.h"
#include "ui_cells_fixture.h"
#include "wait_until.h"

#include <ctime>
#include <stdexcept>

namespace {

// Runs a real PSLSongBrowserController on song lists put straight into the data manager, and
// checks its tabs, rows, searches and detail screen. The fixture fills the lists before it makes
// the browser, and records alerts and delegate calls for the tests to read back. To answer a
// search, a test first stores the result in the data manager and then calls the browser's
// completion callback with the same terms. Tests that look at tabs or ready lists call
// viewWillAppear first, as happens when the browser comes on screen.
std::shared_ptr<SongMetaData> song(std::uint32_t id, const std::string& name, const std::string& creator,
                                   std::optional<std::string> publishDate = std::nullopt,
                                   std::optional<std::string> genre = std::nullopt)
{
    auto s = std::make_shared<SongMetaData>();
    s->objID = id;
    s->name = name;
    s->creatorHandle = creator;
    s->publishDate = std::move(publishDate);
    s->genreName = std::move(genre);
    return s;
}

// An empty argument gives a list without entries, not a null list; the tests use that as the
// answer to a search that found nothing.
std::shared_ptr<SongsList> listOf(std::vector<std::shared_ptr<SongMetaData>> songs)
{
    auto list = std::make_shared<SongsList>();
    for (auto& s : songs)
        list->objects.push_back(s);
    return list;
}

// Keeps the ids of the songs handed over, in order, and counts the requests to go home. It also
// owns the navigation controller it gives the browser by raw pointer, so it has to outlive the
// browser.
class RecordingDelegate : public PSLSongBrowserControllerDelegate {
public:
    void songBrowserControllerDidSelectSong(PSLSongBrowserController*, std::shared_ptr<SongMetaData> song) override
    {
        // A null song is recorded as id 0, so a handover without a song still adds an entry that a
        // test can notice.
        chosen.push_back(song ? song->objID : 0);
    }
    UINavigationController* navigationControllerForSongBrowserController(PSLSongBrowserController*) override
    {
        // The browser pushes its detail screen here, where a test finds it with
        // topViewController().
        return &navigation;
    }
    void homeFromSongBrowserController(PSLSongBrowserController*) override { ++homes; }
    std::vector<std::uint32_t> chosen;
    int homes = 0;
    UINavigationController navigation;
};

class SongBrowser : public UICellsTest {
protected:
    SongBrowser()
    {
        // The members are built before this body runs, so TZ is already UTC. tzset makes the C
        // library take it over, since localtime_r, for one, need not read the variable again.
        tzset();
        data.setAppPrefs(&prefs);
        data.setList(PSLListKind::TopRatedSongs,
                     listOf({song(11, "Slide Away", "petalpro"), song(12, "Brass Moon", "hornet"),
                             song(13, "Valve Waltz", "trombonista")}));
        data.setList(PSLListKind::NewSongs,
                     listOf({song(21, "Fresh Glide", "newbie", "1300000000", "Jazz"), song(22, "Undated", "quiet"),
                             song(23, "Year Start", "clock", "1262304000")}));
        data.setList(PSLListKind::MySongs, listOf({song(31, "My First Slide", "me")}));
        // Sign-in is asked through the lambda, so a test changes the answer by setting loggedIn,
        // without making a new browser.
        browser = std::make_shared<PSLSongBrowserController>(data, prefs, [this] { return loggedIn; });
        browser->songBrowserDelegate = &delegate;
        browser->showAlert = [this](const std::string& title, const std::string& message) {
            alerts.push_back(title + " / " + message);
        };
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::blackColor();
        window->makeKeyAndVisible();
        // Where the application shows it: under the 44-point bar, to the bottom.
        browser->view()->setFrame(CGRectMake(0, 44, 320, PSLSongBrowserController::kViewHeight));
        window->addSubview(browser->view());
    }
    // The order matters: the worker finishes first, then the main loop delivers what it left, and
    // then the browser goes. The members are destroyed after this body, so the data manager, the
    // delegate and the alert list are still there for late answers.
    ~SongBrowser() override
    {
        wait_until([this] { return !queue.isWorking(); });
        runFor(1); // answers of downloads that failed reach the browser
        browser.reset();
    }
    // The titles come in tab order, so comparing them checks the place of a tab as well as its
    // presence.
    std::vector<std::string> tabTitles() const
    {
        std::vector<std::string> titles;
        for (auto& page : browser->tabBarController->viewControllers())
            titles.push_back(page->tabBarItem.title);
        return titles;
    }
    // Asks the browser itself for the cell and finds the song view among the subviews of its
    // content. The reference stays valid until the fixture goes, because cellsKept shares the
    // cell. A cell without such a view throws, which ends the test with a message instead of a
    // null pointer.
    PSLPerformanceCellView& cellView(UITableView& table, int row)
    {
        auto cell = browser->cellForRow(&table, {0, row});
        cellsKept.push_back(cell); // a cell made here has no other owner
        for (const auto& view : cell->contentView().subviews())
            if (auto* cellView = dynamic_cast<PSLPerformanceCellView*>(view.get()))
                return *cellView;
        throw std::runtime_error("a song cell without its cell view");
    }
    // Acts as the player does: sets the text and presses the search button. If the data manager
    // already holds a list for these terms, the rows are there on return; otherwise the table
    // stays empty until the completion callback.
    void search(const std::string& terms)
    {
        browser->searchBar->setText(terms);
        browser->searchBarSearchButtonClicked(browser->searchBar.get());
    }

    // Dates in UTC, set before the queue below starts its thread, which
    // reads the environment.
    ScopedEnv utc{{"TZ", "UTC"}};
    // The data manager is built on this queue, so the queue must be declared first; it is then
    // also destroyed after it.
    TQBackgroundQueue queue;
    PSLDataManager data{queue};
    PSLPrefs prefs;
    bool loggedIn = true;
    RecordingDelegate delegate;
    std::vector<std::string> alerts;
    std::shared_ptr<PSLSongBrowserController> browser;
    std::shared_ptr<UIWindow> window;
    std::vector<std::shared_ptr<UITableViewCell>> cellsKept;
};

// The player's own songs have a tab only while signed in with at least one
// song; the tab follows each time the browser comes on screen.
TEST_F(SongBrowser, MySongsTabFollowsSignInAndList)
{
    const std::vector<std::string> without{"Top", "New", "Favorites", "Search", "History"};
    const std::vector<std::string> with{"Top", "New", "Favorites", "Mine", "Search", "History"};
    // The cases share one browser, so each starts from the tabs the last one left. The second
    // repeats the first and must not add the tab twice; the third signs out while a song is still
    // listed, and the fourth signs in with none.
    struct Case {
        bool signedIn;
        size_t songs;
        bool shown;
    } cases[] = {{true, 1, true}, {true, 1, true}, {false, 1, false}, {true, 0, false}, {true, 2, true}, {false, 0, false}};
    for (const Case& c : cases) {
        loggedIn = c.signedIn;
        std::vector<std::shared_ptr<SongMetaData>> mine;
        for (size_t i = 0; i < c.songs; ++i)
            mine.push_back(song(std::uint32_t(40 + i), "Mine " + std::to_string(i), "me"));
        data.setList(PSLListKind::MySongs, listOf(mine));
        browser->viewWillAppear(false);
        EXPECT_EQ(tabTitles(), c.shown ? with : without) << c.signedIn << " " << c.songs;
    }
    // The tab shown before stays shown when the tab comes or goes.
    loggedIn = true;
    data.setList(PSLListKind::MySongs, listOf({song(40, "Mine", "me")}));
    browser->viewWillAppear(false);
    browser->tabBarController->setSelectedIndex(4); // "Search" while "Mine" is there
    loggedIn = false;
    browser->viewWillAppear(false);
    // Without "Mine", "Search" moves from index 4 to 3 and index 4 becomes "History". Keeping the
    // number instead of the page would show the wrong tab.
    EXPECT_EQ(browser->tabBarController->selectedViewController()->tabBarItem.title, "Search");
}

// Top rated rows carry their rank, counted from 1, so row 0 reads "1. Slide Away"; rows of new
// songs show the bare name and the publish date.
TEST_F(SongBrowser, RowsShowNumberNameCreatorAndDate)
{
    browser->viewWillAppear(false);
    auto& top = *browser->topRatedSongsTable;
    ASSERT_EQ(top.numberOfRows(), 3);
    const char* numbered[] = {"1. Slide Away", "2. Brass Moon", "3. Valve Waltz"};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cellView(top, row).topText(), numbered[row]);
        EXPECT_EQ(cellView(top, row).dateText(), "");
        EXPECT_EQ(cellView(top, row).stars(), -1);
    }
    EXPECT_EQ(cellView(top, 1).bottomText(), "Creator: hornet");
    EXPECT_EQ(top.rectForRow(2).size.height, 48);

    auto& recent = *browser->newSongsTable;
    EXPECT_EQ(cellView(recent, 0).topText(), "Fresh Glide");
    // As `TZ=UTC date -d @T +"%d %b %y"` writes them.
    EXPECT_EQ(cellView(recent, 0).dateText(), "13 Mar 11");
    EXPECT_EQ(cellView(recent, 1).dateText(), "") << "a new song without a publish date shows none";
    // 1262304000 is the very first second of 2010 in UTC. A zone behind UTC would give "31 Dec
    // 09", so this row also checks that the zone set by the fixture holds.
    EXPECT_EQ(cellView(recent, 2).dateText(), "01 Jan 10");
    // Text that is not a number must give no date; taken as zero seconds it would show a day in
    // 1970.
    EXPECT_EQ(PSLSongBrowserController::publishDateText(std::string("soon")), "");
    EXPECT_EQ(PSLSongBrowserController::publishDateText(std::string("")), "");
    EXPECT_EQ(PSLSongBrowserController::publishDateText(std::string("1700000000")), "14 Nov 23");
    EXPECT_TRUE(browser->topRatedSongsTable->separatorColor.isClear());
}

// A chosen row is deselected after 0.1 s and handed over after 0.11 s; the
// history table has no songs to hand over.
TEST_F(SongBrowser, ChosenRowReachesTheDelegateLater)
{
    browser->viewWillAppear(false);
    auto& top = *browser->topRatedSongsTable;
    // The row is selected first, so that the -1 read later shows a real change.
    top.selectRow(1);
    browser->didSelectRow(&top, {0, 1});
    // 0.105 s lies between the two delays: the row is deselected but the song not yet handed over.
    // The next 0.01 s brings the total to 0.115 s, past the 0.11 s.
    runFor(0.105);
    EXPECT_EQ(top.selectedRow(), -1);
    EXPECT_TRUE(delegate.chosen.empty());
    runFor(0.01);
    EXPECT_EQ(delegate.chosen, (std::vector<std::uint32_t>{12}));
    browser->didSelectRow(browser->songHistoryTable.get(), {0, 0});
    // Half a second is well past the handover delay. Even a null song would have been recorded, as
    // id 0, so an unchanged count means the delegate was not called.
    runFor(0.5);
    EXPECT_EQ(delegate.chosen.size(), 1u);
    EXPECT_EQ(browser->numberOfRows(browser->songHistoryTable.get()), 0);
}

TEST_F(SongBrowser, ShortSearchIsRefusedAndKeepsTheList)
{
    // The answer is stored before the search, so the list is filled at once and the refused
    // searches below have a row to keep.
    data.setSearchSongsList(listOf({song(51, "Glide Home", "slider")}), "glide");
    search("glide");
    ASSERT_EQ(browser->searchSongsTable->numberOfRows(), 1);
    // The last entry is two accented letters that take four bytes in UTF-8. Counted in bytes it
    // would pass the limit of three, so the length has to be counted in characters.
    for (const char* terms : {"gl", "", "\xC3\xA9\xC3\xA9"}) {
        search(terms);
        EXPECT_EQ(browser->searchSongsTable->numberOfRows(), 1) << terms;
    }
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0], "Invalid Search / Search query needs to be atleast 3 characters.");
}

// An empty answer shows the no-matches view; a new search hides it until
// its own answer comes.
TEST_F(SongBrowser, EmptyAnswerShowsNoMatches)
{
    search("zzzz");
    EXPECT_EQ(browser->searchSongsTable->numberOfRows(), 0);
    // The table is empty here only because no answer has come yet, which must not be shown as a
    // search without matches.
    EXPECT_TRUE(browser->noMatchesView->isHidden());
    // The callback passes the terms but no songs, so the list must be in the data manager before
    // the browser is told.
    data.setSearchSongsList(listOf({}), "zzzz");
    browser->dataManagerCompletedSearchSongsListDownload(&data, "zzzz");
    EXPECT_FALSE(browser->noMatchesView->isHidden());
    search("reed");
    EXPECT_TRUE(browser->noMatchesView->isHidden());
    data.setSearchSongsList(listOf({song(52, "Reed Dance", "oboe")}), "reed");
    browser->dataManagerCompletedSearchSongsListDownload(&data, "reed");
    EXPECT_TRUE(browser->noMatchesView->isHidden());
    EXPECT_EQ(browser->searchSongsTable->numberOfRows(), 1);
}

// The answer of an older search that arrives after a newer search was
// started never replaces the newer list.
TEST_F(SongBrowser, StaleSearchAnswerIsDropped)
{
    search("glide");
    search("brass");
    // The stale answer comes first here, and empty: taking it would show the no-matches view while
    // "brass" is still waiting.
    data.setSearchSongsList(listOf({}), "glide");
    browser->dataManagerCompletedSearchSongsListDownload(&data, "glide");
    EXPECT_TRUE(browser->noMatchesView->isHidden());
    EXPECT_EQ(browser->searchSongsTable->numberOfRows(), 0);
    data.setSearchSongsList(listOf({song(53, "Brass Moon", "hornet"), song(54, "Brass Sun", "hornet")}), "brass");
    browser->dataManagerCompletedSearchSongsListDownload(&data, "brass");
    EXPECT_EQ(browser->searchSongsTable->numberOfRows(), 2);
    // Now the stale answer comes after the newer one and holds a single song, so a row count of 1
    // would mean that it had replaced the two "brass" songs.
    data.setSearchSongsList(listOf({song(55, "Glide", "x")}), "glide");
    browser->dataManagerCompletedSearchSongsListDownload(&data, "glide");
    EXPECT_EQ(browser->searchSongsTable->numberOfRows(), 2);
    EXPECT_EQ(cellView(*browser->searchSongsTable, 1).topText(), "Brass Sun");
}

// The detail screen of a row: its texts, and a favourite toggled there that
// shows in the favourites tab at once.
TEST_F(SongBrowser, FavouriteToggledInTheDetailShowsAtOnce)
{
    browser->viewWillAppear(false);
    EXPECT_FALSE(browser->noFavoritesView->isHidden());
    auto& recent = *browser->newSongsTable;
    UIButton& disclosure = *cellView(recent, 0).disclosureButton();
    EXPECT_EQ(disclosure.tag, 0);
    disclosure.sendActionsForControlEvents(UIControlEventTouchUpInside);
    // This reference is used to the end of the test: the browser keeps the one detail screen, and
    // setSongMetaData gives it another song.
    auto& detail = *browser->songDetail;
    ASSERT_EQ(delegate.navigation.topViewController(), &detail);
    EXPECT_EQ(detail.songNameLabel->text, "Fresh Glide");
    EXPECT_EQ(detail.songComposerLabel->text, "Created by newbie");
    EXPECT_EQ(detail.songGenreLabel->text, "Jazz");
    EXPECT_FALSE(detail.songGenreDetailButton->isHidden());
    EXPECT_EQ(detail.songPerformancesLabel->text, "0");
    EXPECT_FALSE(detail.favoriteButton->checked());

    auto& favorites = *browser->favoritesSongsTable;
    EXPECT_EQ(favorites.numberOfRows(), 0);
    detail.favoriteButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(detail.favoriteButton->checked());
    // The row is there without another viewWillAppear; the no-favourites view is checked after the
    // browser has appeared again.
    ASSERT_EQ(favorites.numberOfRows(), 1);
    EXPECT_EQ(cellView(favorites, 0).topText(), "Fresh Glide");
    browser->viewWillAppear(false);
    EXPECT_TRUE(browser->noFavoritesView->isHidden());

    // Another record of the same song is the same favourite.
    browser->songDetail->setSongMetaData(song(21, "Fresh Glide", "newbie"));
    // This record is a different object with the same id, and it has no date or genre, so a
    // favourite cannot be recognised by its pointer or by comparing those fields.
    EXPECT_TRUE(detail.favoriteButton->checked());
    detail.favoriteButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(detail.favoriteButton->checked());
    EXPECT_EQ(favorites.numberOfRows(), 0);

    // A song without a genre hides the genre button; choose and home go up.
    browser->songDetail->setSongMetaData(song(22, "Undated", "quiet"));
    EXPECT_TRUE(detail.songGenreDetailButton->isHidden());
    // Unlike a chosen table row, the detail screen hands its song over at once: no time runs
    // before the check. The song is the one set last, 22, not the one whose row opened the screen.
    detail.choose(detail.chooseButton.get());
    detail.home(detail.homeButton.get());
    EXPECT_EQ(delegate.chosen, (std::vector<std::uint32_t>{22}));
    EXPECT_EQ(delegate.homes, 1);
    // The browser's own home button, on the right of the navigation bar it
    // is pushed under (the left is the way back).
    EXPECT_FALSE(browser->navigationItem().leftBarButtonItem);
    auto& home = browser->navigationItem().rightBarButtonItem;
    ASSERT_TRUE(home);
    home->action(home.get());
    EXPECT_EQ(delegate.homes, 2);
}

TEST_F(SongBrowser, PicturesMatchTheirGoldens)
{
    // Brass Moon is also the second top rated song, so a stored favourite is among the rows drawn.
    prefs.mutableFavoriteSongs().push_back(song(12, "Brass Moon", "hornet"));
    browser->viewWillAppear(false);
    EXPECT_TRUE(matchesGolden(golden("song_browser_top_rated.png"), 320, 480, draw(*window, 320, 480)));
    browser->tabBarController->setSelectedIndex(1);
    EXPECT_TRUE(matchesGolden(golden("song_browser_new.png"), 320, 480, draw(*window, 320, 480)));
    // Index 4 is "Search" because the fixture is signed in with one song of the player's own,
    // which puts "Mine" at index 3.
    browser->tabBarController->setSelectedIndex(4);
    search("zzzz");
    data.setSearchSongsList(listOf({}), "zzzz");
    browser->dataManagerCompletedSearchSongsListDownload(&data, "zzzz");
    EXPECT_TRUE(matchesGolden(golden("song_browser_no_matches.png"), 320, 480, draw(*window, 320, 480)));

    browser->newSongDetail(cellView(*browser->newSongsTable, 0).disclosureButton().get());
    auto detailView = browser->songDetail->view();
    // The detail view starts 20 points down and is 460 high, so it reaches the bottom of the
    // 480-point window. The browser's view is taken out so that it cannot show in the picture.
    detailView->setFrame(CGRectMake(0, 20, 320, 460));
    browser->view()->removeFromSuperview();
    window->addSubview(detailView);
    EXPECT_TRUE(matchesGolden(golden("song_detail.png"), 320, 480, draw(*window, 320, 480)));
}

} // namespace
