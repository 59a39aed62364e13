// One performance: its song, performer, stars and a favourites checkbox
// above the list of its judging sessions. A chosen session goes to the
// owning screen (the performance browser or the world rankings).
#pragma once

#include "JudgingSessionMetaData.h"
#include "PSLCheckbox.h"
#include "PSLDataManagerDelegate.h"
#include "PerformanceMetaData.h"
#include "UISwitch.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <memory>

class PSLArenaListSource;
class PSLPerformanceDetailController;
class PSLPrefs;
class UINavigationController;

class PSLPerformanceDetailControllerDelegate {
public:
    virtual ~PSLPerformanceDetailControllerDelegate() = default;
    virtual void performanceDetailControllerDidSelectJudgingSession(PSLPerformanceDetailController*,
                                                                    const std::shared_ptr<JudgingSessionMetaData>&) = 0;
    virtual void performanceDetailControllerDidSelectPerformance(PSLPerformanceDetailController*,
                                                                 const std::shared_ptr<PerformanceMetaData>&) = 0;
    virtual UINavigationController* navigationControllerForPerformanceDetailController(PSLPerformanceDetailController*) = 0;
    virtual void homeFromPerformanceDetailController(PSLPerformanceDetailController*) = 0;
};

class PSLPerformanceDetailController : public UIViewController,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate,
                                       public PSLDataManagerDelegate {
public:
    static constexpr CGFloat kHeaderHeight = 112;

    // `lists` and `prefs` outlive the screen.
    PSLPerformanceDetailController(PSLArenaListSource& lists, PSLPrefs& prefs);
    ~PSLPerformanceDetailController() override;
    const char* className() const override { return "PSLPerformanceDetailController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void home();
    // The checkbox's action: adds the performance to the favourites when
    // checked, else removes every equal entry.
    void favorite(PSLCheckbox* sender);
    void showJudgingSessionsLoading(bool loading);

    const std::shared_ptr<PerformanceMetaData>& performance() const { return m_performance; }
    void setPerformance(std::shared_ptr<PerformanceMetaData> performance) { m_performance = std::move(performance); }
    const std::shared_ptr<JudgingSessionList>& judgingSessionList() const { return m_judgingSessionList; }

    PSLPerformanceDetailControllerDelegate* performanceDetailDelegate = nullptr; // not owned
    std::shared_ptr<UITableView> performanceDetailTable;
    std::shared_ptr<UIView> performanceDetailView;
    std::shared_ptr<UILabel> performanceDetailTitle;
    std::shared_ptr<UILabel> performanceDetailSubtitle;
    std::shared_ptr<UIImageView> starsView;
    std::shared_ptr<UIActivityIndicatorView> performanceDetailActivityIndicator;
    std::shared_ptr<PSLCheckbox> favoritesCheckbox;

    int numberOfRows(UITableView* table) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    CGFloat heightForRow(UITableView* table, NSIndexPath indexPath) override;
    void didSelectRow(UITableView* table, NSIndexPath indexPath) override;

    // Only an answer for the performance shown now is taken: a late one for
    // a performance shown before is dropped.
    void dataManagerCompletedJudgingSessionListDownload(PSLDataManager*,
                                                        const std::shared_ptr<PerformanceMetaData>& performance) override;
    void dataManagerFailedJudgingSessionListDownload(PSLDataManager*,
                                                     const std::shared_ptr<PerformanceMetaData>&) override {}

private:
    PSLArenaListSource& m_lists;
    PSLPrefs& m_prefs;
    std::shared_ptr<PerformanceMetaData> m_performance;
    std::shared_ptr<JudgingSessionList> m_judgingSessionList;
};
