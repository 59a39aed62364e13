// The notifications screen: one download, a list of judging sessions.
#include "PSLNotificationsViewController.h"

#include "PSLArenaListSource.h"
#include "PSLArenaRows.h"
#include "PSLDataManager.h"
#include "PSLScreenArea.h"

// Shows the judging sessions the user is notified of, in a table fed by one downloaded list. When
// the screen appears without a list it requests one, and the completion callback takes the list
// over and reloads the table. Row texts and tap choices are then read from that held list. The
// screen registers itself by plain pointer with the data source and the table, so its destructor
// has to withdraw it from both.
PSLNotificationsViewController::PSLNotificationsViewController(PSLArenaListSource& lists) : m_lists(lists) {}

PSLNotificationsViewController::~PSLNotificationsViewController()
{
    // A download may still be running when the screen closes; without this its completion would
    // call a destroyed object. There may be no data manager, hence the test.
    if (auto* manager = m_lists.dataManager())
        manager->forgetDelegate(this);
    // The table is shared and can outlive the screen, so its plain pointers back are cleared. It
    // is null if the view was never loaded.
    if (notificationsTableView) {
        notificationsTableView->dataSource = nullptr;
        notificationsTableView->tableDelegate = nullptr;
    }
}

void PSLNotificationsViewController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, kScreenHeightUnderBar));
    root->backgroundColor = kScreenBackground;
    notificationsTableView = std::make_shared<UITableView>(root->bounds());
    notificationsTableView->setEmptyText("No notifications yet.");
    notificationsTableView->backgroundColor = UIColor::clearColor();
    notificationsTableView->dataSource = this;
    notificationsTableView->tableDelegate = this;
    root->addSubview(notificationsTableView);
    navigationItem().rightBarButtonItem = std::make_shared<UIBarButtonItem>(
        "Home", UIBarButtonItemStyle::Bordered, [this](UIBarButtonItem*) { home(); });
    setTitle("Notifications");
    setView(root);
}

void PSLNotificationsViewController::viewDidLoad()
{
    notificationsTableView->separatorColor = UIColor::clearColor();
}

void PSLNotificationsViewController::viewWillAppear(bool)
{
    view();
    // Queueing is switched on only around this screen's own request and off again straight after,
    // so that requests made later elsewhere do not inherit the setting.
    m_lists.setEnableQueueing(true);
    // Once a list is held, later appearances reuse it. As long as it is null, for instance after a
    // download that brought nothing, each appearance asks again.
    if (!m_notificationsList)
        m_lists.downloadMyNotificationsListForDelegate(this, false);
    m_lists.setEnableQueueing(false);
    // Runs on every appearance, whether or not a download was started. The function is optional,
    // and calling an empty std::function would throw.
    if (hideServerEvent)
        hideServerEvent();
}

void PSLNotificationsViewController::home()
{
    if (notificationsViewDelegate)
        notificationsViewDelegate->homeFromNotificationViewController(this);
}

void PSLNotificationsViewController::dataManagerCompletedMyNotificationsListDownload(PSLDataManager*)
{
    // The notice carries no data, so the list is fetched from the source here. Keeping the shared
    // pointer holds it alive for the rows.
    m_notificationsList = m_lists.myNotificationsList();
    if (notificationsTableView)
        notificationsTableView->reloadData();
}

int PSLNotificationsViewController::numberOfRows(UITableView* table)
{
    return table == notificationsTableView.get() ? listCount(m_notificationsList.get()) : 0;
}

CGFloat PSLNotificationsViewController::heightForRow(UITableView* table, NSIndexPath)
{
    return table == notificationsTableView.get() ? kArenaRowHeight : 0;
}

std::shared_ptr<UITableViewCell> PSLNotificationsViewController::cellForRow(UITableView* table, NSIndexPath indexPath)
{
    if (!table || table != notificationsTableView.get())
        return nullptr;
    auto cell = dequeuePerformanceCell(*table);
    auto session = listItem<JudgingSessionMetaData>(m_notificationsList.get(), indexPath.row);
    // The texts are set only if the cell has a performance view and the index has an entry.
    if (auto* row = performanceViewOf(*cell); row && session) {
        row->setTopText(textOf(session->songName));
        // The three judges are joined in order, so names Ann, Bob and Cy read "Ann, Bob, Cy".
        row->setBottomText(textOf(session->judge1Name) + ", " + textOf(session->judge2Name) + ", " +
                           textOf(session->judge3Name));
        // Cleared explicitly, because a reused cell could still show a date.
        row->setDateText("");
        row->setStars(starsForRating(session->rating));
    }
    return cell;
}

void PSLNotificationsViewController::didSelectRow(UITableView* table, NSIndexPath indexPath)
{
    if (!table || table != notificationsTableView.get())
        return;
    // Stays empty if the row has no entry; the call at the end is made all the same, so the row's
    // deselection does not depend on there being a choice.
    std::function<void()> choice;
    if (auto session = listItem<JudgingSessionMetaData>(m_notificationsList.get(), indexPath.row)) {
        // Holds the session itself and reads the delegate only when run, so a delegate changed or
        // cleared in between is respected.
        choice = [this, session] {
            if (notificationsViewDelegate)
                notificationsViewDelegate->notificationViewControllerDidSelectJudgingSession(this, session);
        };
    }
    scheduleDeselectAndChoice(shared_from_this(), *table, indexPath.row, std::move(choice));
}
