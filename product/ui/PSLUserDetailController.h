// The base of the judge and performer detail screens: the user shown,
// whether that is the player, the statistics block above the user's list
// (judging sessions or performances), and the delegate that choices go to.
// The player's own screens need a login; the player's list is fetched on
// every appearance, another user's only when the data manager holds none.
#pragma once

#include "JudgingSessionMetaData.h"
#include "PSLDataManagerDelegate.h"
#include "PSLPerformanceCellView.h"
#include "PerformanceMetaData.h"
#include "UISwitch.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "UserStats.h"

#include <functional>
#include <memory>

class PSLArenaListSource;
class PSLUserDetailController;
class UINavigationController;

class PSLUserDetailControllerDelegate {
public:
    virtual ~PSLUserDetailControllerDelegate() = default;
    virtual void userDetailControllerDidSelectPerformance(PSLUserDetailController*,
                                                          const std::shared_ptr<PerformanceMetaData>&) = 0;
    virtual void userDetailControllerDidSelectJudgingSession(PSLUserDetailController*,
                                                             const std::shared_ptr<JudgingSessionMetaData>&) = 0;
    virtual UINavigationController* navigationControllerForUserDetailController(PSLUserDetailController*) = 0;
    virtual void homeFromUserDetailController(PSLUserDetailController*) = 0;
};

class PSLUserDetailController : public UIViewController,
                                public UITableViewDataSource,
                                public UITableViewDelegate,
                                public PSLDataManagerDelegate {
public:
    static constexpr CGFloat kStatsBlockHeight = 150;

    // A screen without a list source only holds its user (a stand-in).
    explicit PSLUserDetailController(PSLArenaListSource* lists = nullptr) : m_lists(lists) {}
    ~PSLUserDetailController() override;
    const char* className() const override { return "PSLUserDetailController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The home button.
    void home();

    const std::shared_ptr<UserStats>& user() const { return m_user; }
    void setUser(std::shared_ptr<UserStats> user) { m_user = std::move(user); }
    bool isLocalUser = false;
    PSLUserDetailControllerDelegate* userDetailDelegate = nullptr; // not owned
    // Whether the player is logged in (the account manager's answer); none:
    // logged out.
    std::function<bool()> loggedIn;

    std::shared_ptr<UILabel> titleLabel;
    std::shared_ptr<UILabel> levelLabel;
    std::shared_ptr<UIProgressView> experienceProgress;
    std::shared_ptr<UITableView> userStatsTableView;
    std::shared_ptr<UIView> needLoginView;
    std::shared_ptr<UIView> userStatsMainView;
    // The statistics block's two counts, the list's caption and its
    // loading indicator; the subclasses name them for what they count.
    std::shared_ptr<UILabel> firstCountLabel;
    std::shared_ptr<UILabel> secondCountLabel;
    std::shared_ptr<UILabel> listLabel;
    std::shared_ptr<UIActivityIndicatorView> loadingIndicator;

    int numberOfRows(UITableView* table) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    CGFloat heightForRow(UITableView* table, NSIndexPath indexPath) override;
    void didSelectRow(UITableView* table, NSIndexPath indexPath) override;

protected:
    // What the two screens differ in.
    virtual std::string listCaption(bool mine) const = 0;
    virtual const char* loadingLogFormat() const = 0;
    // Takes the data manager's list for the user; the count it holds (-1: none).
    virtual int takeHeldList() = 0;
    virtual void requestList() = 0;
    // The user's saved count of listed items, and the rest of the block.
    virtual std::uint32_t& recordCount(UserStats& user) = 0;
    virtual void fillStatistics(const UserStats& user) = 0;
    virtual void fillItemRow(PSLPerformanceCellView& row, int item) = 0;
    virtual std::function<void()> choiceForItem(int item) = 0;

    // A download callback: the list taken again, the count shown, the
    // table reloaded, the indicator stopped.
    void listDownloaded();
    void listFailed();
    PSLArenaListSource* lists() const { return m_lists; }

private:
    void showCount(int held);
    PSLArenaListSource* m_lists;
    std::shared_ptr<UserStats> m_user;
    int m_heldCount = -1;
};
