// The song browser: tabs of song tables (top rated, new, the player's own
// songs while signed in, favourites, a search, and an empty history), a
// detail screen per song. A chosen song goes to the delegate.
#pragma once

#include "PSLDataManagerDelegate.h"
#include "SongDetailViewController.h"
#include "SongMetaData.h"
#include "UISearchBar.h"
#include "UITabBarController.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <functional>
#include <memory>
#include <string>

class PSLDataManager;
class PSLPrefs;
class PSLSongBrowserController;
class UINavigationController;

class PSLSongBrowserControllerDelegate {
public:
    virtual ~PSLSongBrowserControllerDelegate() = default;
    virtual void songBrowserControllerDidSelectSong(PSLSongBrowserController*, std::shared_ptr<SongMetaData>) {}
    virtual UINavigationController* navigationControllerForSongBrowserController(PSLSongBrowserController*)
    {
        return nullptr;
    }
    virtual void homeFromSongBrowserController(PSLSongBrowserController*) {}
};

class PSLSongBrowserController : public UIViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public UISearchBarDelegate,
                                 public PSLDataManagerDelegate,
                                 public SongDetailViewControllerDelegate {
public:
    static constexpr CGFloat kRowHeight = 48;
    static constexpr const char* kCellIdentifier = "PSLPerformanceCellView";
    static constexpr int kMySongsTabIndex = 3;
    static constexpr size_t kMinimumSearchLength = 3;
    // The screen under the main navigation controller's 44-point bar, where
    // the browser lies, so that its tab bar ends at the screen's bottom edge.
    static constexpr CGFloat kViewHeight = 480 - 44;

    // The application passes its account manager's sign-in state as loggedIn.
    PSLSongBrowserController(PSLDataManager& dataManager, PSLPrefs& prefs, std::function<bool()> loggedIn);
    ~PSLSongBrowserController() override;
    const char* className() const override { return "PSLSongBrowserController"; }

    // "dd MMM yy" of a publish date given as seconds since 1970, in local
    // time; empty for no date or one that is not a number.
    static std::string publishDateText(const std::optional<std::string>& publishDate);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void home(UIControl* sender);
    void showMySongs();
    void hideMySongs();

    int numberOfRows(UITableView* table) override;
    CGFloat heightForRow(UITableView*, NSIndexPath) override { return kRowHeight; }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    void didSelectRow(UITableView* table, NSIndexPath indexPath) override;

    void topRatedSongDetail(UIControl* sender);
    void newSongDetail(UIControl* sender);
    void mySongDetail(UIControl* sender);
    void favoriteSongDetail(UIControl* sender);
    void searchSongDetail(UIControl* sender);

    void searchButtonClicked(UISearchBar* bar) override { searchBarSearchButtonClicked(bar); }
    void cancelButtonClicked(UISearchBar* bar) override { searchBarCancelButtonClicked(bar); }
    void searchBarSearchButtonClicked(UISearchBar* bar);
    void searchBarCancelButtonClicked(UISearchBar* bar);
    void dataManagerCompletedSearchSongsListDownload(PSLDataManager*, const std::string& searchTerms) override;
    void dataManagerFailedSearchSongsListDownload(PSLDataManager*, const std::string&) override {}

    void songDetailViewControllerHome(SongDetailViewController*, UIControl*) override;
    void songDetailViewControllerChoose(SongDetailViewController* detail, UIControl*) override;
    void songDetailViewControllerFavorite(SongDetailViewController* detail, UIControl*) override;
    bool songDetailViewControllerIsFavorite(SongDetailViewController*, const SongMetaData& song) override;

    // Shows an alert with the button "OK" (the application delegate's showAlert:).
    std::function<void(const std::string& title, const std::string& message)> showAlert;
    PSLSongBrowserControllerDelegate* songBrowserDelegate = nullptr; // not owned

    std::shared_ptr<UITabBarController> tabBarController;
    std::shared_ptr<UITableView> topRatedSongsTable, newSongsTable, mySongsTable, favoritesSongsTable,
        searchSongsTable, songHistoryTable;
    std::shared_ptr<UIViewController> mySongsViewController, songHistoryViewController;
    std::shared_ptr<UISearchBar> searchBar;
    std::shared_ptr<SongDetailViewController> songDetail;
    std::shared_ptr<UIView> noFavoritesView, noMatchesView;
    std::shared_ptr<SongsList> topRatedSongs, newSongs, mySongs, searchSongs;

private:
    std::shared_ptr<UIViewController> makeTablePage(const std::string& title, std::shared_ptr<UITableView>& table,
                                                    CGFloat top);
    // The list a table shows (the favourites are the preferences' records).
    const TQRecordArray* recordsOf(const UITableView* table) const;
    std::shared_ptr<SongMetaData> songAt(const UITableView* table, int row) const;
    void showDetail(const UITableView* table, UIControl* sender);
    bool mySongsShown() const;
    // The song lists as the data manager holds them now, in their tables.
    void showLists();

    PSLDataManager& m_dataManager;
    int m_listObserver = 0;
    PSLPrefs& m_prefs;
    std::function<bool()> m_loggedIn;
    // The terms of the latest search: only their answer is shown.
    std::string m_searchTerms;
};
