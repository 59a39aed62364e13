// The four world rankings of the Arena on the tabs of a tab bar: judges,
// performers, performances and debacles, each in the server's order. A
// ranked user's disclosure button opens the judge or performer detail; a
// ranked performance is observed when tapped, or its detail opened.
#pragma once

#include "PSLPerformanceCellView.h"
#include "PSLPerformanceDetailController.h"
#include "PSLUserDetailController.h"
#include "UITabBarController.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <array>
#include <memory>

class PSLArenaListSource;
class PSLWorldRankingsController;

class PSLWorldRankingsControllerDelegate {
public:
    virtual ~PSLWorldRankingsControllerDelegate() = default;
    virtual void worldRankingsControllerDidSelectPerformance(PSLWorldRankingsController*,
                                                             const std::shared_ptr<PerformanceMetaData>&) = 0;
    virtual void worldRankingsControllerDidSelectJudgingSession(PSLWorldRankingsController*,
                                                                const std::shared_ptr<JudgingSessionMetaData>&) = 0;
    virtual UINavigationController* navigationControllerForWorldRankingsController(PSLWorldRankingsController*) = 0;
    virtual void homeFromWorldRankingsController(PSLWorldRankingsController*) = 0;
};

class PSLWorldRankingsController : public UIViewController,
                                   public UITableViewDataSource,
                                   public UITableViewDelegate,
                                   public PSLUserDetailControllerDelegate,
                                   public PSLPerformanceDetailControllerDelegate {
public:
    // `lists` outlives the screen.
    explicit PSLWorldRankingsController(PSLArenaListSource& lists);
    ~PSLWorldRankingsController() override;
    const char* className() const override { return "PSLWorldRankingsController"; }

    // Wires the detail screens' delegates to this screen; the owner sets
    // the detail screens first (as the interface file does).
    void awakeFromNib();
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void home();
    // Disclosure actions; the sender's tag is the row.
    void judgeDetail(UIControl* sender);
    void performerDetail(UIControl* sender);
    void performanceDetail(UIControl* sender);
    void debacleDetail(UIControl* sender);

    PSLWorldRankingsControllerDelegate* worldRankingsDelegate = nullptr; // not owned
    std::shared_ptr<UITabBarController> tabBarController;
    std::shared_ptr<UITableView> judgesTable;
    std::shared_ptr<UITableView> performersTable;
    std::shared_ptr<UITableView> performancesTable;
    std::shared_ptr<UITableView> debaclesTable;
    std::shared_ptr<PSLUserDetailController> judgeDetailController;
    std::shared_ptr<PSLUserDetailController> performerDetailController;
    std::shared_ptr<PSLPerformanceDetailController> performanceDetailController;

    const std::shared_ptr<UserStatsList>& judges() const { return m_judges; }
    const std::shared_ptr<UserStatsList>& performers() const { return m_performers; }
    const std::shared_ptr<PerformanceList>& performances() const { return m_performances; }
    const std::shared_ptr<PerformanceList>& debacles() const { return m_debacles; }

    int numberOfRows(UITableView* table) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    CGFloat heightForRow(UITableView* table, NSIndexPath indexPath) override;
    void didSelectRow(UITableView* table, NSIndexPath indexPath) override;

    void userDetailControllerDidSelectPerformance(PSLUserDetailController*,
                                                  const std::shared_ptr<PerformanceMetaData>& performance) override;
    void userDetailControllerDidSelectJudgingSession(PSLUserDetailController*,
                                                     const std::shared_ptr<JudgingSessionMetaData>& session) override;
    UINavigationController* navigationControllerForUserDetailController(PSLUserDetailController*) override;
    void homeFromUserDetailController(PSLUserDetailController*) override { home(); }

    void performanceDetailControllerDidSelectJudgingSession(
        PSLPerformanceDetailController*, const std::shared_ptr<JudgingSessionMetaData>& session) override;
    void performanceDetailControllerDidSelectPerformance(PSLPerformanceDetailController*,
                                                         const std::shared_ptr<PerformanceMetaData>& performance) override;
    UINavigationController* navigationControllerForPerformanceDetailController(PSLPerformanceDetailController*) override;
    void homeFromPerformanceDetailController(PSLPerformanceDetailController*) override { home(); }

private:
    // The list shown in a table: null for a table not of this screen.
    const TQAutoLoadArray* listOf(const UITableView* table) const;
    void pushDetail(const std::shared_ptr<UIViewController>& detail);
    void fillUserRow(PSLPerformanceCellView& row, const UserStats& user, int index);
    void fillPerformanceRow(PSLPerformanceCellView& row, const PerformanceMetaData& performance, int index);
    // The lists as the source holds them now, in their tables.
    void showLists();

    PSLArenaListSource& m_lists;
    int m_listObserver = 0;
    std::shared_ptr<UserStatsList> m_judges;
    std::shared_ptr<UserStatsList> m_performers;
    std::shared_ptr<PerformanceList> m_performances;
    std::shared_ptr<PerformanceList> m_debacles;
};
