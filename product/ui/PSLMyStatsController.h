// The player's own statistics: a tab bar with the achievements, the
// player's judge detail and the player's performer detail. Every
// appearance and every change of tab re-reads the main user's record.
#pragma once

#include "PSLJudgeDetailController.h"
#include "PSLPerformerDetailController.h"
#include "UITabBarController.h"
#include "UITableView.h"
#include "UIViewController.h"
#include "UserAchievement.h"

#include <memory>

// Declares the statistics screen and the delegate it reports to. The screen stands between its
// three tabs and that delegate: it serves the achievements table itself and receives the choices
// of the two detail controllers as their delegate. Each of those choices is repeated upward with
// this screen as the sender. The lists and achievements are only referred to, while the widgets
// and detail controllers are shared.
class PSLArenaListSource;
class PSLMyStatsController;

// The link from the screen to whatever shows it. All four notices are pure virtual, so an
// implementer must answer each one, even if only with an empty body.
class PSLMyStatsControllerDelegate {
public:
    virtual ~PSLMyStatsControllerDelegate() = default;
    virtual void myStatsControllerDidSelectPerformance(PSLMyStatsController*,
                                                       const std::shared_ptr<PerformanceMetaData>&) = 0;
    virtual void myStatsControllerDidSelectJudgingSession(PSLMyStatsController*,
                                                          const std::shared_ptr<JudgingSessionMetaData>&) = 0;
    // May return null; the screen hands the answer on unchanged to the detail that asked.
    virtual UINavigationController* navigationControllerForMyStatsController(PSLMyStatsController*) = 0;
    virtual void homeFromMyStatsController(PSLMyStatsController*) = 0;
};

class PSLMyStatsController : public UIViewController,
                             public UITableViewDataSource,
                             public UITableViewDelegate,
                             public UITabBarControllerDelegate,
                             public PSLUserDetailControllerDelegate {
public:
    // Used both for the table's row height and for the frame of a new cell, so the two stay equal.
    static constexpr CGFloat kAchievementRowHeight = 63;

    // `lists` and the achievement list outlive the screen.
    PSLMyStatsController(PSLArenaListSource& lists, UserAchievementList& achievements);
    ~PSLMyStatsController() override;
    const char* className() const override { return "PSLMyStatsController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void home();
    // The achievement manager's notice that achievements changed.
    void achievementsListUpdated();

    // Tested before every call, so the screen also works with no delegate. Whoever sets it must
    // clear it before the delegate goes away.
    PSLMyStatsControllerDelegate* myStatsDelegate = nullptr; // not owned
    // This and the table are null until loadView has run.
    std::shared_ptr<UITabBarController> tabBarController;
    std::shared_ptr<UITableView> achievementsTableView;
    // Both details are made in the constructor, so they can be used before the view is loaded.
    std::shared_ptr<PSLJudgeDetailController> judgeDetail;
    std::shared_ptr<PSLPerformerDetailController> performerDetail;
    UserAchievementList* achievementsList() const { return m_achievementsList; }

    int numberOfRows(UITableView* table) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    CGFloat heightForRow(UITableView* table, NSIndexPath indexPath) override;

    // A chosen tab refreshes: it is told it will appear.
    void didSelectViewController(UITabBarController*, UIViewController* controller) override;

    void userDetailControllerDidSelectPerformance(PSLUserDetailController*,
                                                  const std::shared_ptr<PerformanceMetaData>& performance) override;
    void userDetailControllerDidSelectJudgingSession(PSLUserDetailController*,
                                                     const std::shared_ptr<JudgingSessionMetaData>& session) override;
    UINavigationController* navigationControllerForUserDetailController(PSLUserDetailController*) override;
    // Home in a detail screen means the same as Home here, so it takes the same way out.
    void homeFromUserDetailController(PSLUserDetailController*) override { home(); }

private:
    PSLArenaListSource& m_lists;
    // The list given at construction; m_achievementsList is pointed at it when the screen appears.
    UserAchievementList& m_achievements;
    // What the table reads. It stays null until the first viewWillAppear, and achievementsList()
    // shows that difference to callers.
    UserAchievementList* m_achievementsList = nullptr;
};
