// The performance detail screen: header, judging sessions, favourites.
#include "PSLPerformanceDetailController.h"

#include "PSLArenaListSource.h"
#include "PSLArenaRows.h"
#include "PSLDataManager.h"
#include "PSLNavigationBar.h"
#include "PSLPrefs.h"
#include "PSLScreenArea.h"
#include "PSLStarImages.h"
#include "PSLUIUtilities.h"
#include "TQUIUtils.h"

#include <algorithm>

// Shows one performance in a single table: row 0 hosts the header view with title, performer,
// stars and checkbox, and the rows below it list the judging sessions. The performance must be set
// before the screen appears, as viewWillAppear fills the header from it and takes the sessions
// from the list source. If no list is held yet, a download is requested with the screen as its
// delegate, and the completion callback takes the list and reloads the table. A tapped session and
// the Home button go to the delegate, while the checkbox edits the favourites in the preferences
// directly.
PSLPerformanceDetailController::PSLPerformanceDetailController(PSLArenaListSource& lists, PSLPrefs& prefs)
    : m_lists(lists), m_prefs(prefs)
{
}

// A download may still be pending with this screen as its delegate, and the table, being shared,
// may outlive the screen. Both were given plain pointers to it, so these are cleared here. The
// source may have no data manager.
PSLPerformanceDetailController::~PSLPerformanceDetailController()
{
    if (auto* manager = m_lists.dataManager())
        manager->forgetDelegate(this);
    if (performanceDetailTable) {
        performanceDetailTable->dataSource = nullptr;
        performanceDetailTable->tableDelegate = nullptr;
    }
}

void PSLPerformanceDetailController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, kScreenHeightUnderBar));
    root->backgroundColor = kScreenBackground;

    // The header is not added to the root: cellForRow hands it to the cell of row 0, so it scrolls
    // with the sessions.
    performanceDetailView = std::make_shared<UIView>(CGRectMake(0, 0, 320, kHeaderHeight));
    performanceDetailView->backgroundColor = UIColor::clearColor();
    performanceDetailTitle = std::make_shared<UILabel>(CGRectMake(10, 6, 300, 58));
    performanceDetailTitle->numberOfLines = 2;
    performanceDetailTitle->lineBreakMode = UILineBreakMode::WordWrap;
    performanceDetailSubtitle = std::make_shared<UILabel>(CGRectMake(10, 64, 300, 24));
    for (auto* label : {performanceDetailTitle.get(), performanceDetailSubtitle.get()}) {
        label->textColor = UIColor::whiteColor();
        label->backgroundColor = UIColor::clearColor();
    }
    starsView = std::make_shared<UIImageView>(CGRectMake(10, 90, 80, 16));
    favoritesCheckbox = std::make_shared<PSLCheckbox>(CGRectMake(276, 82, 34, 30));
    favoritesCheckbox->setImage(UIImage::imageNamed("checkbox_unchecked.png"), UIControlStateNormal);
    favoritesCheckbox->setImage(UIImage::imageNamed("checkbox_checked.png"), UIControlStateHighlighted);
    favoritesCheckbox->addTarget(this, [this](UIControl* sender) { favorite(static_cast<PSLCheckbox*>(sender)); },
                                 UIControlEventTouchUpInside);
    performanceDetailActivityIndicator = std::make_shared<UIActivityIndicatorView>(CGRectMake(150, 88, 20, 20));
    // The element type is spelled out because the views are shared pointers to different classes,
    // from which no common type would be deduced.
    for (const auto& view : std::initializer_list<std::shared_ptr<UIView>>{
             performanceDetailTitle, performanceDetailSubtitle, starsView, favoritesCheckbox,
             performanceDetailActivityIndicator})
        performanceDetailView->addSubview(view);

    performanceDetailTable = std::make_shared<UITableView>(CGRectMake(0, 0, 320, kScreenHeightUnderBar));
    performanceDetailTable->backgroundColor = UIColor::clearColor();
    performanceDetailTable->dataSource = this;
    performanceDetailTable->tableDelegate = this;
    root->addSubview(performanceDetailTable);

    navigationItem().rightBarButtonItem = std::make_shared<UIBarButtonItem>(
        "Home", UIBarButtonItemStyle::Bordered, [this](UIBarButtonItem*) { home(); });
    setView(root);
}

void PSLPerformanceDetailController::viewDidLoad()
{
    performanceDetailTitle->text.clear();
    performanceDetailTitle->font = UIFont::boldSystemFontOfSize(24);
    performanceDetailTitle->adjustsFontSizeToFitWidth = true;
    performanceDetailTitle->minimumFontSize = 10;
    performanceDetailSubtitle->text.clear();
    performanceDetailSubtitle->font = UIFont::systemFontOfSize(20);
    performanceDetailSubtitle->adjustsFontSizeToFitWidth = true;
    performanceDetailSubtitle->minimumFontSize = 10;
    performanceDetailTable->separatorColor = UIColor::clearColor();
}

void PSLPerformanceDetailController::viewWillAppear(bool)
{
    // Loads the view if needed, so that the labels and the table used below exist.
    view();
    if (!m_performance)
        return;
    performanceDetailTitle->text = textOf(m_performance->songName());
    performanceDetailSubtitle->text = PSLUIUtilities::performerTextPrefix() + textOf(m_performance->performerName);
    adjustMultiLineText(performanceDetailTitle.get(), 24);
    starsView->image = getStarsImage(starsForRating(m_performance->rating));

    // A null list means that none is held yet. The table is reloaded all the same, so sessions of
    // a performance shown before don't stay on screen while the download runs.
    m_judgingSessionList = m_lists.judgingSessionsListForPerformance(*m_performance);
    if (!m_judgingSessionList) {
        showJudgingSessionsLoading(true);
        m_lists.downloadJudgingSessionsListForPerformance(m_performance, this, false);
    }
    performanceDetailTable->reloadData();

    const auto& favorites = m_prefs.favoritePerformances();
    // The cast passes over entries that are no TQNamedID, and isEqual is asked instead of
    // comparing addresses, so the entry may be a different object from the one shown.
    const bool isFavorite = std::any_of(favorites.begin(), favorites.end(), [this](const auto& entry) {
        auto* record = dynamic_cast<const TQNamedID*>(entry.get());
        return record && record->isEqual(*m_performance);
    });
    favoritesCheckbox->setChecked(isFavorite);
}

void PSLPerformanceDetailController::home()
{
    if (performanceDetailDelegate)
        performanceDetailDelegate->homeFromPerformanceDetailController(this);
}

void PSLPerformanceDetailController::favorite(PSLCheckbox* sender)
{
    if (!sender || !m_performance)
        return;
    auto& favorites = m_prefs.mutableFavoritePerformances();
    // Equal entries are removed in both cases, so a checked box leaves exactly one, at the end.
    // With A, B, A stored and A on screen, checking gives B, A and unchecking gives B.
    std::erase_if(favorites, [this](const auto& entry) {
        auto* record = dynamic_cast<const TQNamedID*>(entry.get());
        return record && record->isEqual(*m_performance);
    });
    if (sender->checked())
        favorites.push_back(m_performance);
}

void PSLPerformanceDetailController::showJudgingSessionsLoading(bool loading)
{
    if (!performanceDetailActivityIndicator)
        return;
    if (loading)
        performanceDetailActivityIndicator->startAnimating();
    else
        performanceDetailActivityIndicator->stopAnimating();
}

int PSLPerformanceDetailController::numberOfRows(UITableView* table)
{
    // One row more than there are sessions, for the header: 3 sessions give 4 rows.
    return table == performanceDetailTable.get() ? listCount(m_judgingSessionList.get()) + 1 : 0;
}

CGFloat PSLPerformanceDetailController::heightForRow(UITableView* table, NSIndexPath indexPath)
{
    if (table != performanceDetailTable.get())
        return 0;
    return indexPath.row == 0 ? performanceDetailView->frame().size.height : kArenaRowHeight;
}

std::shared_ptr<UITableViewCell> PSLPerformanceDetailController::cellForRow(UITableView* table, NSIndexPath indexPath)
{
    if (table != performanceDetailTable.get())
        return nullptr;
    if (indexPath.row == 0)
        return dequeueHeaderCell(*table, performanceDetailView);
    auto cell = dequeuePerformanceCell(*table);
    // Sessions start below the header, so row 1 shows item 0.
    auto session = listItem<JudgingSessionMetaData>(m_judgingSessionList.get(), indexPath.row - 1);
    if (auto* row = performanceViewOf(*cell); row && session) {
        row->setTopText(textOf(session->judge1Name) + ", " + textOf(session->judge2Name) + ", " +
                        textOf(session->judge3Name));
        row->setBottomText("ID# " + std::to_string(session->objID));
        row->setDateText("");
        row->setStars(starsForRating(session->rating));
    }
    return cell;
}

void PSLPerformanceDetailController::didSelectRow(UITableView* table, NSIndexPath indexPath)
{
    if (table != performanceDetailTable.get())
        return;
    std::function<void()> choice;
    if (auto session = listItem<JudgingSessionMetaData>(m_judgingSessionList.get(), indexPath.row - 1)) {
        // The lambda holds the session itself, not its row, so a list replaced before the choice
        // runs can't change it. The delegate is tested when the choice runs, as it may be cleared
        // by then.
        choice = [this, session] {
            if (performanceDetailDelegate)
                performanceDetailDelegate->performanceDetailControllerDidSelectJudgingSession(this, session);
        };
    }
    // The deselection is scheduled even with an empty choice, when no session was found for the
    // row. shared_from_this requires the screen to be owned by a shared_ptr.
    scheduleDeselectAndChoice(shared_from_this(), *table, indexPath.row, std::move(choice));
}

void PSLPerformanceDetailController::dataManagerCompletedJudgingSessionListDownload(
    PSLDataManager*, const std::shared_ptr<PerformanceMetaData>& performance)
{
    // Performances are compared by isEqual, not by address, so the answer may carry another object
    // for the same performance.
    if (!performance || !m_performance || !performance->isEqual(*m_performance))
        return;
    // The callback brings no list, so it is read from the source again, where viewWillAppear found
    // none.
    m_judgingSessionList = m_lists.judgingSessionsListForPerformance(*performance);
    if (performanceDetailTable)
        performanceDetailTable->reloadData();
    showJudgingSessionsLoading(false);
}
