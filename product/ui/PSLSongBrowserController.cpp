// The song browser's tabs, rows, search and favourites.
#include "PSLSongBrowserController.h"

#include "PSLArenaRows.h"
#include "PSLDataManager.h"
#include "PSLPerformanceCellView.h"
#include "PSLPrefs.h"
#include "PSLScreenColors.h"
#include "PSLTableViewCell.h"
#include "PSLUIUtilities.h"
#include "run_loop.h"
#include "UINavigationController.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

// Runs a tabbed browser of song lists, with the controller as data source and delegate of the
// table in each tab. recordsOf maps a table to its records, and rows, taps and disclosure buttons
// get their song through songAt. The top, new and own lists are read again from the data manager
// when the browser appears or a list changes while it shows; search results come at once or
// through a download callback. A chosen song goes to the delegate, from a row after a delay or
// from the detail screen, which also toggles favourites in the preferences.
std::shared_ptr<UIView> makeNoticeView(CGRect frame, const std::string& text)
{
    auto notice = std::make_shared<UIView>(frame);
    notice->backgroundColor = kScreenBackground;
    auto label = std::make_shared<UILabel>(CGRectMake(20, 40, frame.size.width - 40, 60));
    label->text = text;
    label->font = UIFont::boldSystemFontOfSize(18);
    label->textAlignment = UITextAlignment::Center;
    label->numberOfLines = 2;
    label->textColor = UIColor::white(0.8);
    label->backgroundColor = UIColor::clearColor();
    notice->addSubview(label);
    return notice;
}

// Compares by objID, so two objects for the same song match. A null record or one that is no
// SongMetaData never matches.
bool sameSong(const std::shared_ptr<TQPersistable>& record, const SongMetaData& song)
{
    auto* other = dynamic_cast<const SongMetaData*>(record.get());
    return other && other->objID == song.objID;
}

} // namespace

PSLSongBrowserController::PSLSongBrowserController(PSLDataManager& dataManager, PSLPrefs& prefs,
                                                   std::function<bool()> loggedIn)
    : m_dataManager(dataManager), m_prefs(prefs), m_loggedIn(std::move(loggedIn))
{
    // One detail screen serves the whole browser; showDetail gives it the song before each push.
    songDetail = std::make_shared<SongDetailViewController>();
    songDetail->songDetailDelegate = this;
    // A list read from its cache file (or downloaded) while the browser shows.
    m_listObserver = m_dataManager.addListObserver([this](PSLListKind kind) {
        const bool songs =
            kind == PSLListKind::TopRatedSongs || kind == PSLListKind::NewSongs || kind == PSLListKind::MySongs;
        // isViewLoaded comes first because view() would load the view. A change missed while the
        // browser is off screen is no loss, as viewWillAppear reads the lists again.
        if (songs && isViewLoaded() && view()->window())
            showLists();
    });
}

PSLSongBrowserController::~PSLSongBrowserController()
{
    // The observer captures this, and the data manager, tables and search bar were given plain
    // pointers to the browser. Shared views may outlive it, so all of these are cut off before the
    // members go.
    m_dataManager.removeListObserver(m_listObserver);
    m_dataManager.forgetDelegate(this);
    if (songDetail && songDetail->songDetailDelegate == this)
        songDetail->songDetailDelegate = nullptr;
    for (auto* table : {topRatedSongsTable.get(), newSongsTable.get(), mySongsTable.get(), favoritesSongsTable.get(),
                        searchSongsTable.get(), songHistoryTable.get()}) {
        if (table) {
            table->dataSource = nullptr;
            table->tableDelegate = nullptr;
        }
    }
    if (searchBar)
        searchBar->delegate = nullptr;
}

// Reads the date as decimal seconds since the epoch and formats it in local time; a missing,
// empty, malformed or overflowing text gives an empty string. In UTC with the C locale, "86400"
// becomes "02 Jan 70".
std::string PSLSongBrowserController::publishDateText(const std::optional<std::string>& publishDate)
{
    if (!publishDate || publishDate->empty())
        return {};
    // strtoll sets errno on overflow but does not clear it on success, so an old error would be
    // taken for a new one.
    errno = 0;
    char* end = nullptr;
    const long long seconds = std::strtoll(publishDate->c_str(), &end, 10);
    // No digits leave end at the start, and trailing characters such as the x in "12x" leave it
    // before the terminator.
    if (errno != 0 || end == publishDate->c_str() || *end != '\0')
        return {};
    const std::time_t when = std::time_t(seconds);
    std::tm local{};
    if (!localtime_r(&when, &local))
        return {};
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%d %b %y", &local);
    return std::string(text, length);
}

// Makes a tab's page and stores its new table in the caller's member through the reference. The
// table starts at top and ends at the page's bottom, so a top of 44 leaves room for the search bar
// and makes the table 44 points shorter.
std::shared_ptr<UIViewController> PSLSongBrowserController::makeTablePage(const std::string& title,
                                                                          std::shared_ptr<UITableView>& table,
                                                                          CGFloat top)
{
    auto page = std::make_shared<UIViewController>();
    page->setTitle(title);
    page->tabBarItem.title = title;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, kViewHeight - UITabBarController::kBarHeight));
    root->backgroundColor = kScreenBackground;
    table = std::make_shared<UITableView>(CGRectMake(0, top, 320, root->bounds().size.height - top));
    table->backgroundColor = UIColor::clearColor();
    table->rowHeight = kRowHeight;
    table->dataSource = this;
    table->tableDelegate = this;
    root->addSubview(table);
    page->setView(root);
    return page;
}

void PSLSongBrowserController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, kViewHeight));
    root->backgroundColor = kScreenBackground;

    auto topRated = makeTablePage("Top", topRatedSongsTable, 0);
    auto recent = makeTablePage("New", newSongsTable, 0);
    // The Mine page is made here but is not among the tabs set below; showMySongs puts it in when
    // there is something to show.
    mySongsViewController = makeTablePage("Mine", mySongsTable, 0);
    auto favorites = makeTablePage("Favorites", favoritesSongsTable, 0);
    // The notice has the table's frame and is added after it, so it covers the table while
    // visible.
    noFavoritesView = makeNoticeView(favoritesSongsTable->frame(), "No favorite songs yet");
    favorites->view()->addSubview(noFavoritesView);
    auto search = makeTablePage("Search", searchSongsTable, 44);
    searchBar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 320, 44));
    searchBar->barStyle = UIBarStyle::Black;
    searchBar->setPlaceholder("Song name or creator");
    searchBar->delegate = this;
    search->view()->addSubview(searchBar);
    noMatchesView = makeNoticeView(searchSongsTable->frame(), "No matches");
    noMatchesView->setHidden(true);
    search->view()->addSubview(noMatchesView);
    songHistoryViewController = makeTablePage("History", songHistoryTable, 0);
    // The history keeps no songs: its tab says so, as the other empty lists do.
    songHistoryViewController->view()->addSubview(makeNoticeView(songHistoryTable->frame(), "No songs played yet"));

    // Pushed on the main navigation controller: its bar's right button goes
    // home, and the left one is the way back, as on every other screen.
    setTitle("Songs");
    // The button belongs to the browser's own navigation item, so a strong pointer in its action
    // would keep the browser alive for good.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    navigationItem().rightBarButtonItem =
        std::make_shared<UIBarButtonItem>("Home", UIBarButtonItemStyle::Bordered, [weak](UIBarButtonItem*) {
            if (auto self = std::static_pointer_cast<PSLSongBrowserController>(weak.lock()))
                self->home(nullptr);
        });

    tabBarController = std::make_shared<UITabBarController>();
    tabBarController->setViewControllers({topRated, recent, favorites, search, songHistoryViewController});
    root->addSubview(tabBarController->view());
    setView(root);
}

void PSLSongBrowserController::viewDidLoad()
{
    const CGRect area = view()->bounds();
    tabBarController->view()->setFrame(CGRectMake(0, 0, area.size.width, area.size.height));
    // The text field has no automatic capitals or correction to turn off.
    searchBar->textField().keyboardType = UIKeyboardType::Default;
    for (auto* table : {topRatedSongsTable.get(), newSongsTable.get(), mySongsTable.get(), favoritesSongsTable.get(),
                        searchSongsTable.get()})
        table->separatorColor = UIColor::clearColor();
}

void PSLSongBrowserController::viewWillAppear(bool)
{
    view();
    showLists();
    // The favourites notice is set only here, so a change made in the detail screen affects it
    // when the browser appears again.
    noFavoritesView->setHidden(!m_prefs.favoriteSongs().empty());
}

void PSLSongBrowserController::showLists()
{
    // The members must be replaced before the reload, since recordsOf reads them when the tables
    // ask for rows.
    topRatedSongs = m_dataManager.topRatedSongsList();
    newSongs = m_dataManager.newSongsList();
    mySongs = m_dataManager.mySongsList();
    for (auto* table : {topRatedSongsTable.get(), newSongsTable.get(), mySongsTable.get(), favoritesSongsTable.get()})
        table->reloadData();
    // The Mine tab needs a non-empty list and a logged-in user; without a login callback the user
    // counts as logged out.
    if (mySongs && !mySongs->objects.empty() && m_loggedIn && m_loggedIn())
        showMySongs();
    else
        hideMySongs();
}

void PSLSongBrowserController::home(UIControl*)
{
    if (songBrowserDelegate)
        songBrowserDelegate->homeFromSongBrowserController(this);
}

// Needs the tab bar controller to exist; showMySongs and hideMySongs test it first.
bool PSLSongBrowserController::mySongsShown() const
{
    const auto& pages = tabBarController->viewControllers();
    return std::find(pages.begin(), pages.end(), mySongsViewController) != pages.end();
}

void PSLSongBrowserController::showMySongs()
{
    if (!tabBarController || mySongsShown())
        return;
    auto pages = tabBarController->viewControllers();
    UIViewController* shown = tabBarController->selectedViewController();
    // The index is capped at the number of pages, so the insertion point stays valid.
    pages.insert(pages.begin() + std::min<ptrdiff_t>(kMySongsTabIndex, ptrdiff_t(pages.size())), mySongsViewController);
    tabBarController->setViewControllers(pages);
    // An inserted page shifts those after it, so the page shown before is looked up by pointer and
    // selected at its new index: one at 3 moves to 4 if Mine goes in before it.
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].get() == shown)
            tabBarController->setSelectedIndex(int(i));
}

void PSLSongBrowserController::hideMySongs()
{
    if (!tabBarController || !mySongsShown())
        return;
    auto pages = tabBarController->viewControllers();
    UIViewController* shown = tabBarController->selectedViewController();
    std::erase(pages, mySongsViewController);
    tabBarController->setViewControllers(pages);
    // If Mine itself was shown, no page matches and the selection stays as setViewControllers left
    // it.
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].get() == shown)
            tabBarController->setSelectedIndex(int(i));
}

// Gives a pointer into the list held by the member or the preferences, not a copy, so it must not
// be kept once they change. Null means that the table has no list: one not yet received, or the
// history table.
const TQRecordArray* PSLSongBrowserController::recordsOf(const UITableView* table) const
{
    auto objectsOf = [](const std::shared_ptr<SongsList>& list) { return list ? &list->objects : nullptr; };
    if (table == topRatedSongsTable.get())
        return objectsOf(topRatedSongs);
    if (table == newSongsTable.get())
        return objectsOf(newSongs);
    if (table == mySongsTable.get())
        return objectsOf(mySongs);
    if (table == favoritesSongsTable.get())
        return &m_prefs.favoriteSongs();
    if (table == searchSongsTable.get())
        return objectsOf(searchSongs);
    return nullptr;
}

// Null for a row out of range, a table without a list or a record that is no song, so callers have
// one result to test.
std::shared_ptr<SongMetaData> PSLSongBrowserController::songAt(const UITableView* table, int row) const
{
    const TQRecordArray* records = recordsOf(table);
    if (!records || row < 0 || size_t(row) >= records->size())
        return nullptr;
    return std::dynamic_pointer_cast<SongMetaData>((*records)[size_t(row)]);
}

int PSLSongBrowserController::numberOfRows(UITableView* table)
{
    const TQRecordArray* records = recordsOf(table);
    return records ? int(records->size()) : 0;
}

std::shared_ptr<UITableViewCell> PSLSongBrowserController::cellForRow(UITableView* table, NSIndexPath indexPath)
{
    // Cells are reused per table, so the detail handler chosen when a cell is made stays right for
    // its later rows.
    auto cell = table->dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        const CGFloat height = table == favoritesSongsTable.get() ? 48 : 68;
        cell = std::make_shared<PSLTableViewCell>(CGRectMake(0, 0, 320, height), kCellIdentifier);
        auto cellView = std::make_shared<PSLPerformanceCellView>(cell->contentView().frame());
        // The disclosure button opens the row's detail screen.
        void (PSLSongBrowserController::*detail)(UIControl*) = nullptr;
        if (table == topRatedSongsTable.get())
            detail = &PSLSongBrowserController::topRatedSongDetail;
        else if (table == newSongsTable.get())
            detail = &PSLSongBrowserController::newSongDetail;
        else if (table == mySongsTable.get())
            detail = &PSLSongBrowserController::mySongDetail;
        else if (table == favoritesSongsTable.get())
            detail = &PSLSongBrowserController::favoriteSongDetail;
        else if (table == searchSongsTable.get())
            detail = &PSLSongBrowserController::searchSongDetail;
        if (detail) {
            cellView->setEnableDisclosureButton(true);
            // The date ends where the button begins.
            CGRect date = cellView->dateLabel->frame();
            // Done when the cell is made and not at each use, or the date would move further left
            // every time the cell is reused.
            date.origin.x -= cellView->disclosureButton()->frame().size.width;
            cellView->dateLabel->setFrame(date);
            cellView->disclosureButton()->addTarget(
                this, [this, detail](UIControl* sender) { (this->*detail)(sender); }, UIControlEventTouchUpInside);
        }
        cell->contentView().addSubview(cellView);
    }
    PSLPerformanceCellView* cellView = performanceViewOf(*cell);
    auto song = songAt(table, indexPath.row);
    if (!cellView || !song)
        return cell;
    const std::string name = song->name.value_or("");
    cellView->setRankedTopText(table == topRatedSongsTable.get() ? indexPath.row + 1 : 0, name);
    cellView->setBottomText(PSLUIUtilities::creatorTextPrefix() + song->creatorHandle.value_or(""));
    cellView->setDateText(table == newSongsTable.get() ? publishDateText(song->publishDate) : std::string());
    cellView->setStars(-1);
    // The button's action gets no row, so the tag carries it to showDetail. It is set at each use
    // because a reused cell changes rows.
    cellView->disclosureButton()->tag = indexPath.row;
    return cell;
}

void PSLSongBrowserController::didSelectRow(UITableView* table, NSIndexPath indexPath)
{
    // Timers hold the browser weakly: one gone before they fire is left alone.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // The plain table pointer is used only once the lock succeeds, as the browser holds the
    // tables.
    RunLoop::main().afterDelay(kArenaDeselectDelay, [weak, table, row = indexPath.row] {
        if (auto self = weak.lock())
            table->deselectRow(row, false);
    });
    if (!songBrowserDelegate)
        return;
    // The song is looked up now and held by the timer, so a list replaced during the delay doesn't
    // change the choice.
    auto song = songAt(table, indexPath.row);
    if (!song)
        return; // the history table has no songs
    RunLoop::main().afterDelay(kArenaChoiceDelay, [weak, song] {
        auto self = std::static_pointer_cast<PSLSongBrowserController>(weak.lock());
        if (self && self->songBrowserDelegate)
            self->songBrowserDelegate->songBrowserControllerDidSelectSong(self.get(), song);
    });
}

// The sender's tag is the row that cellForRow stored. The detail screen gets the song even if
// there is no navigation controller to push it on.
void PSLSongBrowserController::showDetail(const UITableView* table, UIControl* sender)
{
    auto song = sender ? songAt(table, sender->tag) : nullptr;
    if (!song)
        return;
    songDetail->setSongMetaData(song);
    if (!songBrowserDelegate)
        return;
    if (UINavigationController* navigation = songBrowserDelegate->navigationControllerForSongBrowserController(this))
        navigation->pushViewController(songDetail, true);
}

void PSLSongBrowserController::topRatedSongDetail(UIControl* sender) { showDetail(topRatedSongsTable.get(), sender); }
void PSLSongBrowserController::newSongDetail(UIControl* sender) { showDetail(newSongsTable.get(), sender); }
void PSLSongBrowserController::mySongDetail(UIControl* sender) { showDetail(mySongsTable.get(), sender); }
void PSLSongBrowserController::searchSongDetail(UIControl* sender) { showDetail(searchSongsTable.get(), sender); }

void PSLSongBrowserController::favoriteSongDetail(UIControl* sender)
{
    songDetail->songDetailDelegate = this;
    showDetail(favoritesSongsTable.get(), sender);
}

void PSLSongBrowserController::searchBarSearchButtonClicked(UISearchBar* bar)
{
    const std::string terms = bar->text();
    // A query that is too short leaves the terms and results of the last search as they are.
    if (utf8Length(terms) < kMinimumSearchLength) {
        if (showAlert)
            showAlert("Invalid Search", "Search query needs to be atleast 3 characters.");
        return;
    }
    noMatchesView->setHidden(true);
    bar->textField().resignFirstResponder();
    // Stored before the download is asked for, as the completion callback compares its terms with
    // these and drops others.
    m_searchTerms = terms;
    searchSongs = m_dataManager.searchSongsListForSearchTerms(terms);
    // With no held list searchSongs is null, so the reload below empties the table until the
    // answer arrives.
    if (!searchSongs)
        m_dataManager.downloadSearchSongsListForSearchTerms(terms, this, false);
    searchSongsTable->reloadData();
}

void PSLSongBrowserController::searchBarCancelButtonClicked(UISearchBar* bar) { bar->textField().resignFirstResponder(); }

void PSLSongBrowserController::dataManagerCompletedSearchSongsListDownload(PSLDataManager*,
                                                                          const std::string& searchTerms)
{
    // The answer to an older search arriving late must not replace the
    // list of the newer one.
    if (searchTerms != m_searchTerms)
        return;
    searchSongs = m_dataManager.searchSongsListForSearchTerms(searchTerms);
    searchSongsTable->reloadData();
    // A missing list counts as no matches, like an empty one.
    noMatchesView->setHidden(searchSongs && !searchSongs->objects.empty());
}

void PSLSongBrowserController::songDetailViewControllerHome(SongDetailViewController*, UIControl*)
{
    if (songBrowserDelegate)
        songBrowserDelegate->homeFromSongBrowserController(this);
}

// From here the song goes to the delegate at once, without the delay of a tapped row.
void PSLSongBrowserController::songDetailViewControllerChoose(SongDetailViewController* detail, UIControl*)
{
    if (songBrowserDelegate && detail->songMetaData())
        songBrowserDelegate->songBrowserControllerDidSelectSong(this, detail->songMetaData());
}

// Toggles the song: with 7 and 9 stored, a call for song 7 leaves 9, and a second one gives 9, 7,
// since additions go to the end.
void PSLSongBrowserController::songDetailViewControllerFavorite(SongDetailViewController* detail, UIControl*)
{
    const auto& song = detail->songMetaData();
    if (!song)
        return;
    TQRecordArray& favorites = m_prefs.mutableFavoriteSongs();
    auto found = std::find_if(favorites.begin(), favorites.end(),
                              [&](const std::shared_ptr<TQPersistable>& record) { return sameSong(record, *song); });
    if (found != favorites.end())
        favorites.erase(found);
    else
        favorites.push_back(song);
    if (favoritesSongsTable)
        favoritesSongsTable->reloadData();
}

// Uses the same objID test as the toggle, so the state reported here and the effect of the next
// toggle agree.
bool PSLSongBrowserController::songDetailViewControllerIsFavorite(SongDetailViewController*, const SongMetaData& song)
{
    const TQRecordArray& favorites = m_prefs.favoriteSongs();
    return std::any_of(favorites.begin(), favorites.end(),
                       [&](const std::shared_ptr<TQPersistable>& record) { return sameSong(record, song); });
}
