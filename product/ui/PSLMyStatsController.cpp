// The statistics screen: achievements and the player's two detail tabs.
#include "PSLMyStatsController.h"

#include "PSLAchievementCellView.h"
#include "PSLArenaListSource.h"
#include "PSLArenaRows.h"
#include "PSLScreenArea.h"
#include "PSLScreenColors.h"
#include "PSLTableViewCell.h"

namespace {

// Builds a tab bar screen from an achievements table and two detail controllers, and acts as data
// source and delegate for all of them. The detail controllers exist from construction, while the
// table and tab bar are made in loadView. Each appearance hands the main user's record to both
// details and refreshes the selected tab; another tab is refreshed when it is chosen. Choices made
// in a detail screen are passed up to myStatsDelegate, if there is one.
constexpr const char* kAchievementCellIdentifier = "PSLAchievementCellView";

PSLAchievementCellView* achievementViewOf(UITableViewCell& cell)
{
    // Looks for the view by type, so its place among the subviews does not matter. Null means the
    // cell has no achievement view.
    for (const auto& view : cell.contentView().subviews())
        if (auto* row = dynamic_cast<PSLAchievementCellView*>(view.get()))
            return row;
    return nullptr;
}

} // namespace

PSLMyStatsController::PSLMyStatsController(PSLArenaListSource& lists, UserAchievementList& achievements)
    : m_lists(lists), m_achievements(achievements)
{
    judgeDetail = std::make_shared<PSLJudgeDetailController>(lists);
    performerDetail = std::make_shared<PSLPerformerDetailController>(lists);
    // The details keep a plain pointer back to this screen, which the destructor takes away again.
    judgeDetail->userDetailDelegate = this;
    performerDetail->userDetailDelegate = this;
}

PSLMyStatsController::~PSLMyStatsController()
{
    // The table and tab bar are null if the view was never loaded, so they are tested; the two
    // details are made in the constructor and need no test here. All four are shared and may
    // outlive this screen, so none may keep a pointer to it.
    if (achievementsTableView) {
        achievementsTableView->dataSource = nullptr;
        achievementsTableView->tableDelegate = nullptr;
    }
    if (tabBarController)
        tabBarController->delegate = nullptr;
    judgeDetail->userDetailDelegate = nullptr;
    performerDetail->userDetailDelegate = nullptr;
}

void PSLMyStatsController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, kScreenHeightUnderBar));
    root->backgroundColor = kScreenBackground;
    const CGRect area = root->bounds();

    auto achievements = std::make_shared<UIViewController>();
    achievements->setTitle("Achievements");
    achievements->tabBarItem.title = "Achievements";
    achievements->view()->backgroundColor = kScreenBackground;
    // The tab bar's height is taken off so that the last achievements do not end up behind the
    // bar.
    achievementsTableView = std::make_shared<UITableView>(
        CGRectMake(0, 0, area.size.width, area.size.height - UITabBarController::kBarHeight));
    achievementsTableView->backgroundColor = UIColor::clearColor();
    achievementsTableView->separatorColor = UIColor::clearColor();
    achievementsTableView->dataSource = this;
    achievementsTableView->tableDelegate = this;
    achievements->view()->addSubview(achievementsTableView);
    judgeDetail->tabBarItem.title = "Judge";
    performerDetail->tabBarItem.title = "Performer";

    tabBarController = std::make_shared<UITabBarController>();
    tabBarController->view()->setFrame(area);
    // The order here is the order of the tabs: achievements first, then judge, then performer.
    tabBarController->setViewControllers({achievements, judgeDetail, performerDetail});
    tabBarController->delegate = this;
    navigationItem().rightBarButtonItem = std::make_shared<UIBarButtonItem>(
        "Home", UIBarButtonItemStyle::Bordered, [this](UIBarButtonItem*) { home(); });
    setTitle("My Statistics");
    setView(root);
}

void PSLMyStatsController::viewDidLoad()
{
    const CGRect bounds = view()->bounds();
    // The tab bar's view is attached here and not in loadView, which only creates it. It is then
    // sized to the bounds the screen's view has by now.
    view()->addSubview(tabBarController->view());
    tabBarController->view()->setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
}

void PSLMyStatsController::viewWillAppear(bool animated)
{
    // Asking for the view makes sure it is loaded; the table and tab bar used below are created by
    // loadView.
    view();
    // From here on the table has rows to show; before the first appearance the pointer is null.
    m_achievementsList = &m_achievements;
    achievementsTableView->reloadData();
    auto mainUser = m_lists.getMainUserStats();
    // Both details get the same record, and they get it before the selected tab is told that it
    // appears, so that its refresh works on the current user.
    judgeDetail->setUser(mainUser);
    judgeDetail->isLocalUser = true;
    performerDetail->setUser(mainUser);
    performerDetail->isLocalUser = true;
    // Passed on by hand to the selected tab only. The others are told in didSelectViewController
    // when the player turns to them.
    if (auto* selected = tabBarController->selectedViewController())
        selected->viewWillAppear(animated);
}

void PSLMyStatsController::home()
{
    if (myStatsDelegate)
        myStatsDelegate->homeFromMyStatsController(this);
}

void PSLMyStatsController::achievementsListUpdated()
{
    // The notice can come before the view is loaded. Nothing is lost then, because viewWillAppear
    // reloads the table anyway.
    if (achievementsTableView)
        achievementsTableView->reloadData();
}

void PSLMyStatsController::didSelectViewController(UITabBarController*, UIViewController* controller)
{
    if (controller)
        controller->viewWillAppear(false);
}

int PSLMyStatsController::numberOfRows(UITableView* table)
{
    // The null test matters before loadView, when a null table would otherwise equal the missing
    // achievementsTableView.
    if (!table || table != achievementsTableView.get())
        return 0;
    return listCount(m_achievementsList);
}

CGFloat PSLMyStatsController::heightForRow(UITableView* table, NSIndexPath)
{
    return table && table == achievementsTableView.get() ? kAchievementRowHeight : 0;
}

std::shared_ptr<UITableViewCell> PSLMyStatsController::cellForRow(UITableView* table, NSIndexPath indexPath)
{
    if (!table || table != achievementsTableView.get())
        return nullptr;
    auto cell = table->dequeueReusableCell(kAchievementCellIdentifier);
    if (!cell) {
        cell = std::make_shared<PSLTableViewCell2>(CGRectMake(0, 0, 320, kAchievementRowHeight),
                                                   kAchievementCellIdentifier);
        // Added once to each new cell; a reused cell brings its view along and only gets new
        // values below.
        cell->contentView().addSubview(std::make_shared<PSLAchievementCellView>(cell->contentView().frame()));
    }
    auto achievement = listItem<UserAchievement>(m_achievementsList, indexPath.row);
    // An index with no entry leaves the cell's values as they are. Any nonzero completed value
    // counts as done, and a missing title or description is shown as empty text.
    if (auto* view = achievementViewOf(*cell); view && achievement)
        view->setValuesTitle(achievement->title.value_or(""), achievement->description.value_or(""),
                             achievement->completed != 0, int(achievement->badgeId));
    return cell;
}

void PSLMyStatsController::userDetailControllerDidSelectPerformance(
    PSLUserDetailController*, const std::shared_ptr<PerformanceMetaData>& performance)
{
    if (myStatsDelegate)
        myStatsDelegate->myStatsControllerDidSelectPerformance(this, performance);
}

void PSLMyStatsController::userDetailControllerDidSelectJudgingSession(
    PSLUserDetailController*, const std::shared_ptr<JudgingSessionMetaData>& session)
{
    if (myStatsDelegate)
        myStatsDelegate->myStatsControllerDidSelectJudgingSession(this, session);
}

UINavigationController* PSLMyStatsController::navigationControllerForUserDetailController(PSLUserDetailController*)
{
    // The detail screens have no navigation controller of their own to ask for here, so the
    // question goes up to the delegate; without one the answer is null.
    return myStatsDelegate ? myStatsDelegate->navigationControllerForMyStatsController(this) : nullptr;
}
