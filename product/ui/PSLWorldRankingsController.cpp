// The world rankings screen: four ranked lists and their detail screens.
#include "PSLWorldRankingsController.h"

#include "FlagLoader.h"
#include "PSLArenaListSource.h"
#include "PSLArenaRows.h"
#include "PSLNavigationBar.h"
#include "PSLScreenArea.h"
#include "UINavigationController.h"

// Keeps four ranked lists in four tables and turns taps on their rows into pushed detail screens
// or calls to worldRankingsDelegate. Both viewWillAppear and the list observer lead to showLists,
// which takes each list from the source and reloads its table. The table callbacks then compare
// table pointers to find which list and which action belong to a row. Each disclosure button
// carries its row in its tag, and the detail actions look the item up again by that number. The
// observer captures this, so it is registered here and removed in the destructor.
PSLWorldRankingsController::PSLWorldRankingsController(PSLArenaListSource& lists) : m_lists(lists)
{
    // A list read from its cache file (or downloaded) while the rankings show.
    m_listObserver = m_lists.observeLists([this] {
        // isViewLoaded is asked first because view() would load the view just to answer the
        // question. Before loading, the tables are null and showLists would dereference them. A
        // change that arrives off screen is picked up by the next viewWillAppear.
        if (isViewLoaded() && view()->window())
            showLists();
    });
}

// Undoes each raw pointer to this that the screen has handed out: the observer, the tables' data
// source and delegate, and the detail screens' delegates. The tables and detail screens are
// shared, so other owners may keep them alive longer than this screen.
PSLWorldRankingsController::~PSLWorldRankingsController()
{
    m_lists.stopObservingLists(m_listObserver);
    // The tables are null if loadView never ran, hence the check inside the loop.
    for (auto* table : {judgesTable.get(), performersTable.get(), performancesTable.get(), debaclesTable.get()}) {
        if (table) {
            table->dataSource = nullptr;
            table->tableDelegate = nullptr;
        }
    }
    // Cleared only while it still points here, so that a delegate set by someone else in the
    // meantime is kept.
    if (judgeDetailController && judgeDetailController->userDetailDelegate == this)
        judgeDetailController->userDetailDelegate = nullptr;
    if (performerDetailController && performerDetailController->userDetailDelegate == this)
        performerDetailController->userDetailDelegate = nullptr;
    if (performanceDetailController && performanceDetailController->performanceDetailDelegate == this)
        performanceDetailController->performanceDetailDelegate = nullptr;
}

// Detail screens that are still null are skipped, and one assigned after this call gets no
// delegate from here. The judge and performer details share the same user detail callbacks.
void PSLWorldRankingsController::awakeFromNib()
{
    if (judgeDetailController)
        judgeDetailController->userDetailDelegate = this;
    if (performerDetailController)
        performerDetailController->userDetailDelegate = this;
    if (performanceDetailController)
        performanceDetailController->performanceDetailDelegate = this;
}

// Creates the tables and the tab bar controller but leaves the tab bar's view out of the root;
// viewDidLoad adds it. The tab order set here is the one the user sees, while the callbacks
// identify tables by pointer and do not depend on it.
void PSLWorldRankingsController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, kScreenHeightUnderBar));
    root->backgroundColor = kScreenBackground;
    judgesTable = makeArenaTable(this, "No ranked judges yet.");
    performersTable = makeArenaTable(this, "No ranked performers yet.");
    performancesTable = makeArenaTable(this, "No ranked performances yet.");
    debaclesTable = makeArenaTable(this, "No debacles yet.");
    tabBarController = std::make_shared<UITabBarController>();
    const CGRect area = root->bounds();
    tabBarController->view()->setFrame(area);
    tabBarController->setViewControllers({makeArenaListTab("Judges", judgesTable, area, 0),
                                          makeArenaListTab("Performers", performersTable, area, 0),
                                          makeArenaListTab("Performances", performancesTable, area, 0),
                                          makeArenaListTab("Debacles", debaclesTable, area, 0)});
    tabBarController->setSelectedIndex(0);
    // The button goes through home(), which looks at the delegate at the time of the tap, so the
    // delegate may be set after the view is built.
    navigationItem().rightBarButtonItem = std::make_shared<UIBarButtonItem>(
        "Home", UIBarButtonItemStyle::Bordered, [this](UIBarButtonItem*) { home(); });
    setTitle("World Rankings");
    setView(root);
}

void PSLWorldRankingsController::viewDidLoad()
{
    view()->addSubview(tabBarController->view());
    // The frame is set again from the view's present bounds, which may no longer be those loadView
    // used.
    tabBarController->view()->setFrame(view()->bounds());
    for (auto* table : {judgesTable.get(), performersTable.get(), performancesTable.get(), debaclesTable.get()})
        table->separatorColor = UIColor::clearColor();
}

void PSLWorldRankingsController::viewWillAppear(bool)
{
    // Called for its side effect: it loads the view if needed, so that the tables exist when
    // showLists uses them without null checks.
    view();
    showLists();
}

// Each list is replaced before its own table reloads, because the reload asks numberOfRows and
// cellForRow, which read the stored list. Holding the lists here keeps row numbers tied to what
// was last shown, even if the source has since moved on to another list.
void PSLWorldRankingsController::showLists()
{
    m_judges = m_lists.worldRankingsJudgesList();
    judgesTable->reloadData();
    m_performers = m_lists.worldRankingsPerformersList();
    performersTable->reloadData();
    m_performances = m_lists.worldRankingsPerformancesList();
    performancesTable->reloadData();
    m_debacles = m_lists.worldRankingsDebaclesList();
    debaclesTable->reloadData();
}

void PSLWorldRankingsController::home()
{
    if (worldRankingsDelegate)
        worldRankingsDelegate->homeFromWorldRankingsController(this);
}

// The navigation controller belongs to the delegate's side and is asked for at each push. Without
// a detail, a delegate or a navigation controller, nothing is pushed.
void PSLWorldRankingsController::pushDetail(const std::shared_ptr<UIViewController>& detail)
{
    if (!detail || !worldRankingsDelegate)
        return;
    if (auto* navigation = worldRankingsDelegate->navigationControllerForWorldRankingsController(this))
        navigation->pushViewController(detail, true);
}

// Looks up the judge by the sender's tag, with -1 standing in for a null sender, and gives up if
// no item is found. The user is set before the push so that the detail already has its content
// when it slides in.
void PSLWorldRankingsController::judgeDetail(UIControl* sender)
{
    auto user = listItem<UserStats>(m_judges.get(), sender ? sender->tag : -1);
    if (!user || !judgeDetailController)
        return;
    judgeDetailController->setUser(user);
    pushDetail(judgeDetailController);
}

// Works like judgeDetail, but reads the performers list and fills its own detail controller, so
// the two user details never overwrite each other.
void PSLWorldRankingsController::performerDetail(UIControl* sender)
{
    auto user = listItem<UserStats>(m_performers.get(), sender ? sender->tag : -1);
    if (!user || !performerDetailController)
        return;
    performerDetailController->setUser(user);
    pushDetail(performerDetailController);
}

void PSLWorldRankingsController::performanceDetail(UIControl* sender)
{
    auto performance = listItem<PerformanceMetaData>(m_performances.get(), sender ? sender->tag : -1);
    if (!performance || !performanceDetailController)
        return;
    performanceDetailController->setPerformance(performance);
    pushDetail(performanceDetailController);
}

// Shares performanceDetailController with performanceDetail, so opening a debacle replaces the
// performance that screen held before.
void PSLWorldRankingsController::debacleDetail(UIControl* sender)
{
    auto performance = listItem<PerformanceMetaData>(m_debacles.get(), sender ? sender->tag : -1);
    if (!performance || !performanceDetailController)
        return;
    performanceDetailController->setPerformance(performance);
    pushDetail(performanceDetailController);
}

const TQAutoLoadArray* PSLWorldRankingsController::listOf(const UITableView* table) const
{
    // This check has to come first: before loadView the table members are null too, and a null
    // table would match judgesTable.
    if (!table)
        return nullptr;
    if (table == judgesTable.get())
        return m_judges.get();
    if (table == performersTable.get())
        return m_performers.get();
    if (table == performancesTable.get())
        return m_performances.get();
    if (table == debaclesTable.get())
        return m_debacles.get();
    return nullptr;
}

// Counts the list stored here, not the source's current one, so the count and the cells agree
// between two calls of showLists.
int PSLWorldRankingsController::numberOfRows(UITableView* table)
{
    return listCount(listOf(table));
}

// A height of 0 also means "not one of our tables" to cellForRow and didSelectRow, so
// kArenaRowHeight must stay different from 0.
CGFloat PSLWorldRankingsController::heightForRow(UITableView* table, NSIndexPath)
{
    const bool ours = table && (table == judgesTable.get() || table == performersTable.get() ||
                                table == performancesTable.get() || table == debaclesTable.get());
    return ours ? kArenaRowHeight : 0;
}

std::shared_ptr<UITableViewCell> PSLWorldRankingsController::cellForRow(UITableView* table, NSIndexPath indexPath)
{
    if (heightForRow(table, indexPath) == 0)
        return nullptr;
    // Judges are the default; the guard above has already ruled out foreign tables, so a table
    // matching none of the branches below is judgesTable.
    void (PSLWorldRankingsController::*action)(UIControl*) = &PSLWorldRankingsController::judgeDetail;
    if (table == performersTable.get())
        action = &PSLWorldRankingsController::performerDetail;
    else if (table == performancesTable.get())
        action = &PSLWorldRankingsController::performanceDetail;
    else if (table == debaclesTable.get())
        action = &PSLWorldRankingsController::debacleDetail;
    // The target captures the action but no row. The row is read from the button's tag at the tap,
    // so the same target works for whatever row the cell shows.
    auto cell = dequeuePerformanceCell(*table, [this, action](PSLPerformanceCellView& view) {
        view.setEnableDisclosureButton(true);
        view.disclosureButton()->addTarget(this, [this, action](UIControl* sender) { (this->*action)(sender); },
                                           UIControlEventTouchUpInside);
    });
    PSLPerformanceCellView* row = performanceViewOf(*cell);
    if (!row)
        return cell;
    const int index = indexPath.row;
    // The item type asked of listItem has to match the list that listOf returns: UserStats for the
    // first two tables, PerformanceMetaData for the others.
    if (table == judgesTable.get() || table == performersTable.get()) {
        if (auto user = listItem<UserStats>(listOf(table), index))
            fillUserRow(*row, *user, index);
    } else if (auto performance = listItem<PerformanceMetaData>(listOf(table), index)) {
        fillPerformanceRow(*row, *performance, index);
    }
    return cell;
}

// Sets every text and the stars, including those a user has no value for, so that a reused cell
// shows nothing of its former row. The rank counts from 1 and the tag from 0: index 4 is shown as
// rank 5 and tagged 4.
void PSLWorldRankingsController::fillUserRow(PSLPerformanceCellView& row, const UserStats& user, int index)
{
    row.setRankedTopText(index + 1, textOf(user.name));
    // Null both when the user has no country code and when no name is found for it; the bottom
    // line is then empty.
    const char* country = user.countryCode ? FlagLoader::getNameForCode(user.countryCode->c_str()) : nullptr;
    row.setBottomText(country ? country : "");
    row.setDateText("");
    row.setStars(-1);
    if (row.disclosureButton())
        row.disclosureButton()->tag = index;
}

void PSLWorldRankingsController::fillPerformanceRow(PSLPerformanceCellView& row, const PerformanceMetaData& performance,
                                                    int index)
{
    row.setRankedTopText(index + 1, textOf(performance.songName()));
    row.setBottomText("Performer: " + textOf(performance.performerName));
    row.setDateText("");
    row.setStars(starsForRating(performance.rating));
    // performanceDetail or debacleDetail reads this tag back as the index into its list.
    if (row.disclosureButton())
        row.disclosureButton()->tag = index;
}

// Only performance and debacle rows get a choice; a judge or performer row passes an empty
// function, so the scheduler must accept one.
void PSLWorldRankingsController::didSelectRow(UITableView* table, NSIndexPath indexPath)
{
    if (heightForRow(table, indexPath) == 0)
        return;
    std::function<void()> choice;
    if (table == performancesTable.get() || table == debaclesTable.get()) {
        if (auto performance = listItem<PerformanceMetaData>(listOf(table), indexPath.row)) {
            // Captures the performance itself, not the row, so a list replaced before the choice
            // runs cannot change what was chosen. The delegate is checked when the choice runs.
            choice = [this, performance] {
                if (worldRankingsDelegate)
                    worldRankingsDelegate->worldRankingsControllerDidSelectPerformance(this, performance);
            };
        }
    }
    // shared_from_this requires the screen to be owned by a shared_ptr.
    scheduleDeselectAndChoice(shared_from_this(), *table, indexPath.row, std::move(choice));
}

// Passes the choice up with this screen as the sender in place of the detail screen, so the
// delegate deals with one controller only.
void PSLWorldRankingsController::userDetailControllerDidSelectPerformance(
    PSLUserDetailController*, const std::shared_ptr<PerformanceMetaData>& performance)
{
    if (worldRankingsDelegate)
        worldRankingsDelegate->worldRankingsControllerDidSelectPerformance(this, performance);
}

void PSLWorldRankingsController::userDetailControllerDidSelectJudgingSession(
    PSLUserDetailController*, const std::shared_ptr<JudgingSessionMetaData>& session)
{
    if (worldRankingsDelegate)
        worldRankingsDelegate->worldRankingsControllerDidSelectJudgingSession(this, session);
}

// The detail screens push onto the same navigation controller as this screen; null without a
// delegate.
UINavigationController* PSLWorldRankingsController::navigationControllerForUserDetailController(PSLUserDetailController*)
{
    return worldRankingsDelegate ? worldRankingsDelegate->navigationControllerForWorldRankingsController(this) : nullptr;
}

void PSLWorldRankingsController::performanceDetailControllerDidSelectJudgingSession(
    PSLPerformanceDetailController*, const std::shared_ptr<JudgingSessionMetaData>& session)
{
    if (worldRankingsDelegate)
        worldRankingsDelegate->worldRankingsControllerDidSelectJudgingSession(this, session);
}

void PSLWorldRankingsController::performanceDetailControllerDidSelectPerformance(
    PSLPerformanceDetailController*, const std::shared_ptr<PerformanceMetaData>& performance)
{
    if (worldRankingsDelegate)
        worldRankingsDelegate->worldRankingsControllerDidSelectPerformance(this, performance);
}

UINavigationController*
PSLWorldRankingsController::navigationControllerForPerformanceDetailController(PSLPerformanceDetailController*)
{
    return worldRankingsDelegate ? worldRankingsDelegate->navigationControllerForWorldRankingsController(this) : nullptr;
}
