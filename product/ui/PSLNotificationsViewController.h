// The player's notifications: the judging sessions the server reports to
// the player, fetched once when the screen is first shown. Choosing one
// observes it.
#pragma once

#include "JudgingSessionMetaData.h"
#include "PSLDataManagerDelegate.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <functional>
#include <memory>

// Couples the notifications table to the player's judging sessions by being the table's data
// source, its delegate and the data manager's listener all at once. Rows are asked for through the
// table overrides, the outcome of a download arrives through the data manager overrides, and the
// screen's results leave through PSLNotificationsViewControllerDelegate. The session list is held
// as a shared pointer that is empty until something is assigned to it.
class PSLArenaListSource;
class PSLNotificationsViewController;

class PSLNotificationsViewControllerDelegate {
public:
    virtual ~PSLNotificationsViewControllerDelegate() = default;
    // The session comes as a reference to a shared pointer, so a delegate that needs it after the
    // call must take its own copy of the pointer.
    virtual void notificationViewControllerDidSelectJudgingSession(PSLNotificationsViewController*,
                                                                   const std::shared_ptr<JudgingSessionMetaData>&) = 0;
    virtual void homeFromNotificationViewController(PSLNotificationsViewController*) = 0;
};

class PSLNotificationsViewController : public UIViewController,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate,
                                       public PSLDataManagerDelegate {
public:
    // `lists` outlives the screen.
    explicit PSLNotificationsViewController(PSLArenaListSource& lists);
    ~PSLNotificationsViewController() override;
    const char* className() const override { return "PSLNotificationsViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void home();

    PSLNotificationsViewControllerDelegate* notificationsViewDelegate = nullptr; // not owned
    // The application delegate's hideServerEvent: takes the notification
    // badge off the screen.
    std::function<void()> hideServerEvent;
    std::shared_ptr<UITableView> notificationsTableView;
    // Returns a reference to the member itself, so it follows later changes of the list; it can be
    // null.
    const std::shared_ptr<JudgingSessionList>& notificationsList() const { return m_notificationsList; }

    int numberOfRows(UITableView* table) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    CGFloat heightForRow(UITableView* table, NSIndexPath indexPath) override;
    void didSelectRow(UITableView* table, NSIndexPath indexPath) override;

    void dataManagerCompletedMyNotificationsListDownload(PSLDataManager*) override;
    // A failed download changes nothing here: the list and the table stay as they were.
    void dataManagerFailedMyNotificationsListDownload(PSLDataManager*) override {}

private:
    PSLArenaListSource& m_lists;
    std::shared_ptr<JudgingSessionList> m_notificationsList;
};
