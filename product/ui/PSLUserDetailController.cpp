// The detail screens' common part: login gate, statistics block, the list.
#include "PSLUserDetailController.h"

#include "PSLArenaListSource.h"
#include "PSLArenaRows.h"
#include "PSLDataManager.h"
#include "PSLScreenArea.h"
#include "TQLog.h"
#include "UIBarItem.h"
#include "UITabBarController.h"

PSLUserDetailController::~PSLUserDetailController()
{
    // A screen made without a list source has nothing to sign off from. Otherwise the data manager
    // must drop its pointer to this object, or a download that ends later would call into a
    // destroyed screen.
    if (m_lists)
        if (auto* manager = m_lists->dataManager())
            manager->forgetDelegate(this);
    // The table is shared and may outlive this controller, while its two back pointers are plain
    // ones, so they are cleared here. The table is null if the view was never loaded.
    if (userStatsTableView) {
        userStatsTableView->dataSource = nullptr;
        userStatsTableView->tableDelegate = nullptr;
    }
}

void PSLUserDetailController::home()
{
    if (userDetailDelegate)
        userDetailDelegate->homeFromUserDetailController(this);
}

void PSLUserDetailController::loadView()
{
    // A tab of the statistics, or pushed on its own: the lists fill either.
    auto root = std::make_shared<PSLFillingView>(
        CGRectMake(0, 0, 320, kScreenHeightUnderBar - UITabBarController::kBarHeight));
    root->backgroundColor = kScreenBackground;
    auto label = [](CGRect frame, double size, bool bold) {
        auto l = std::make_shared<UILabel>(frame);
        l->font = bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size);
        l->textColor = UIColor::whiteColor();
        l->backgroundColor = UIColor::clearColor();
        return l;
    };
    // This block is not added to the root view: cellForRow hands it to the table as row 0, so it
    // scrolls along with the list.
    userStatsMainView = std::make_shared<UIView>(CGRectMake(0, 0, 320, kStatsBlockHeight));
    userStatsMainView->backgroundColor = UIColor::clearColor();
    titleLabel = label(CGRectMake(10, 4, 300, 40), 32, true);
    levelLabel = label(CGRectMake(10, 44, 300, 22), 18, false);
    experienceProgress = std::make_shared<UIProgressView>(CGRectMake(10, 68, 300, 9));
    firstCountLabel = label(CGRectMake(230, 80, 80, 20), 17, true);
    secondCountLabel = label(CGRectMake(230, 100, 80, 20), 17, true);
    listLabel = label(CGRectMake(10, 126, 250, 22), 17, true);
    loadingIndicator = std::make_shared<UIActivityIndicatorView>(CGRectMake(290, 128, 20, 20));
    for (const auto& view : std::initializer_list<std::shared_ptr<UIView>>{
             titleLabel, levelLabel, experienceProgress, firstCountLabel, secondCountLabel, listLabel, loadingIndicator})
        userStatsMainView->addSubview(view);

    userStatsTableView = std::make_shared<UITableView>();
    userStatsTableView->backgroundColor = UIColor::clearColor();
    userStatsTableView->dataSource = this;
    userStatsTableView->tableDelegate = this;
    root->fillWith(userStatsTableView);

    needLoginView = std::make_shared<UIView>();
    needLoginView->backgroundColor = UIColor::clearColor();
    auto loginText = label(CGRectMake(20, 120, 280, 60), 18, true);
    loginText->text = "Log in to see your statistics.";
    loginText->numberOfLines = 2;
    loginText->textAlignment = UITextAlignment::Center;
    needLoginView->addSubview(loginText);
    // The login notice and the table share the same area. The notice starts hidden, and
    // viewWillAppear shows one of the two and hides the other.
    needLoginView->setHidden(true);
    root->fillWith(needLoginView);
    // Shown when pushed on its own (from the rankings); a tab shows its
    // statistics screen's bar instead.
    navigationItem().rightBarButtonItem = std::make_shared<UIBarButtonItem>(
        "Home", UIBarButtonItemStyle::Bordered, [this](UIBarButtonItem*) { home(); });
    setView(root);
}

void PSLUserDetailController::viewDidLoad()
{
    titleLabel->font = UIFont::boldSystemFontOfSize(32);
    titleLabel->adjustsFontSizeToFitWidth = true;
    titleLabel->minimumFontSize = 10;
    // The list caption is left out because viewWillAppear sets it before the list is shown.
    for (auto* label : {titleLabel.get(), levelLabel.get(), firstCountLabel.get(), secondCountLabel.get()})
        label->text.clear();
    userStatsTableView->separatorColor = UIColor::clearColor();
}

void PSLUserDetailController::viewWillAppear(bool)
{
    // Asking for the view makes sure it is loaded, since the code below uses labels and a table
    // that exist only after loadView.
    view();
    if (!m_user || !m_lists)
        return;
    const bool isLoggedIn = loggedIn && loggedIn();
    // Only the player's own screen is barred while logged out; another user's statistics stay
    // open. Returning here also means no list is requested.
    if (!isLoggedIn && isLocalUser) {
        userStatsTableView->setHidden(true);
        needLoginView->setHidden(false);
        return;
    }
    listLabel->text = listCaption(isLoggedIn && isLocalUser);

    // The count must be taken before the reload, because numberOfRows answers from m_heldCount.
    m_heldCount = takeHeldList();
    userStatsTableView->reloadData();
    // An empty list that is held counts as 0, not -1, so another user with no items causes no new
    // request. The player's rows show what is held until the fresh list arrives.
    if (m_heldCount < 0 || isLocalUser) {
        TQ_logf(loadingLogFormat(), m_user->name.value_or("").c_str());
        requestList();
        loadingIndicator->startAnimating();
    }
    fillStatistics(*m_user);
    showCount(m_heldCount);

    // Undoes the logged-out state, which an earlier appearance may have left behind.
    userStatsTableView->setHidden(false);
    needLoginView->setHidden(true);
}

void PSLUserDetailController::showCount(int held)
{
    // The player's record is the saved progress store: a list length (or
    // nothing, offline) never overwrites it. Another user's record is only
    // the server's snapshot and takes the count of the list it came with.
    if (held >= 0 && !isLocalUser)
        recordCount(*m_user) = std::uint32_t(held);
    // With 12 items held and a saved count of 40, the label shows 12 in either case; the player's
    // record stays at 40, while another user's has just become 12. With -1 held, the label falls
    // back to the saved 40.
    const std::uint32_t shown = held >= 0 ? std::uint32_t(held) : recordCount(*m_user);
    firstCountLabel->text = std::to_string(shown);
}

void PSLUserDetailController::listDownloaded()
{
    // An answer can arrive before a user is set or the view is loaded, and then there is nothing
    // to update.
    if (!m_user || !userStatsTableView)
        return;
    m_heldCount = takeHeldList();
    showCount(m_heldCount);
    userStatsTableView->reloadData();
    loadingIndicator->stopAnimating();
}

void PSLUserDetailController::listFailed()
{
    // The rows and the count stay as they were. The indicator is null until loadView has run.
    if (loadingIndicator)
        loadingIndicator->stopAnimating();
}

int PSLUserDetailController::numberOfRows(UITableView* table)
{
    if (!table || table != userStatsTableView.get())
        return 0;
    // The extra row is the statistics block: 3 held items give 4 rows, and no list (-1) gives 1,
    // so the block shows even without a list.
    return std::max(m_heldCount, 0) + 1;
}

CGFloat PSLUserDetailController::heightForRow(UITableView* table, NSIndexPath indexPath)
{
    if (!table || table != userStatsTableView.get())
        return 0;
    // Row 0 takes its height from the block's own frame, so resizing the block resizes its row.
    return indexPath.row == 0 ? userStatsMainView->frame().size.height : kArenaRowHeight;
}

std::shared_ptr<UITableViewCell> PSLUserDetailController::cellForRow(UITableView* table, NSIndexPath indexPath)
{
    if (!table || table != userStatsTableView.get())
        return nullptr;
    if (indexPath.row == 0)
        return dequeueHeaderCell(*table, userStatsMainView);
    // Item rows start below the statistics block, so table row 1 shows item 0.
    auto cell = dequeuePerformanceCell(*table);
    if (auto* row = performanceViewOf(*cell))
        fillItemRow(*row, indexPath.row - 1);
    return cell;
}

void PSLUserDetailController::didSelectRow(UITableView* table, NSIndexPath indexPath)
{
    if (!table || table != userStatsTableView.get())
        return;
    // The controller passes an owning pointer to itself, so it must be held by a shared_ptr when a
    // row is tapped. Row 0 passes an empty choice, as the statistics block stands for no item.
    scheduleDeselectAndChoice(shared_from_this(), *table, indexPath.row,
                              indexPath.row >= 1 ? choiceForItem(indexPath.row - 1) : nullptr);
}
