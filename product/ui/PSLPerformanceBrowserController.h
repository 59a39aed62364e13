// The screen from which the player picks what to observe on the Arena: new,
// top rated and favourite performances on three tabs, a random session, a
// typed judging-session id, or a performance's detail screen. Every choice
// goes to the delegate; the browser itself starts nothing.
#pragma once

#include "PSLPerformanceDetailController.h"
#include "UITabBarController.h"
#include "UITableView.h"
#include "UITextField.h"
#include "UIToolbar.h"
#include "UIViewController.h"

#include <cstdint>
#include <memory>

class PSLArenaListSource;
class PSLPerformanceBrowserController;
class PSLPrefs;

class PSLPerformanceBrowserControllerDelegate {
public:
    virtual ~PSLPerformanceBrowserControllerDelegate() = default;
    virtual void performanceBrowserControllerDidSelectPerformance(PSLPerformanceBrowserController*,
                                                                  const std::shared_ptr<PerformanceMetaData>&) = 0;
    virtual void performanceBrowserControllerDidSelectJudgingSession(PSLPerformanceBrowserController*,
                                                                     const std::shared_ptr<JudgingSessionMetaData>&) = 0;
    virtual void performanceBrowserControllerDidSelectJudgingSessionId(PSLPerformanceBrowserController*,
                                                                       std::uint32_t sessionId) = 0;
    virtual void performanceBrowserControllerDidSelectRandomPerformance(PSLPerformanceBrowserController*) = 0;
    virtual UINavigationController* navigationControllerForPerformanceBrowserController(PSLPerformanceBrowserController*) = 0;
    virtual void homeFromPerformanceBrowserController(PSLPerformanceBrowserController*) = 0;
};

class PSLPerformanceBrowserController : public UIViewController,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate,
                                        public UITextFieldDelegate,
                                        public PSLPerformanceDetailControllerDelegate {
public:
    // `lists` and `prefs` (whose favourites the third tab shows) outlive
    // the screen.
    PSLPerformanceBrowserController(PSLArenaListSource& lists, PSLPrefs& prefs);
    ~PSLPerformanceBrowserController() override;
    const char* className() const override { return "PSLPerformanceBrowserController"; }

    // Wires the detail screen's delegate to this screen; the owner sets the
    // detail screen first (as the interface file does).
    void awakeFromNib();
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Actions.
    void home();
    void observeRandom();
    void enterId() { showEnterId(true); }
    void enterIdCancel() { showEnterId(false); }
    void enterIdGo();
    // Empties the session-identifier field.
    void forgetEnteredId();
    void newPerformanceDetail(UIControl* sender);
    void topRatedPerformanceDetail(UIControl* sender);
    void favoritePerformanceDetail(UIControl* sender);

    void showDetailForPerformance(const std::shared_ptr<PerformanceMetaData>& performance);
    void showEnterId(bool show);
    // Enables the submit button exactly while the field holds text.
    void checkEnterIdTextFieldLength();

    PSLPerformanceBrowserControllerDelegate* performanceBrowserDelegate = nullptr; // not owned
    // The mode controller's flag that holds Arena prompts back while the
    // keyboard is up; none: nothing is flagged.
    bool* keyboardActive = nullptr;
    std::shared_ptr<UITabBarController> tabBarController;
    std::shared_ptr<PSLPerformanceDetailController> performanceDetail;
    std::shared_ptr<UITableView> currentObserveTable;
    std::shared_ptr<UITableView> topRatedObserveTable;
    std::shared_ptr<UITableView> favoritesObserveTable;
    std::shared_ptr<UITextField> enterIdTextField;
    std::shared_ptr<UIView> enterIdView;
    std::shared_ptr<UILabel> enterIdLabel;
    std::shared_ptr<UIBarButtonItem> enterIdSubmitButton;
    std::shared_ptr<UIToolbar> toolbar;

    const std::shared_ptr<PerformanceList>& topRatedList() const { return m_topRatedList; }
    const std::shared_ptr<PerformanceList>& newList() const { return m_newList; }

    int numberOfRows(UITableView* table) override;
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    CGFloat heightForRow(UITableView* table, NSIndexPath indexPath) override;
    void didSelectRow(UITableView* table, NSIndexPath indexPath) override;

    bool textFieldShouldChangeCharacters(UITextField*, NSRange, const std::string&) override;

    void performanceDetailControllerDidSelectJudgingSession(
        PSLPerformanceDetailController*, const std::shared_ptr<JudgingSessionMetaData>& session) override;
    void performanceDetailControllerDidSelectPerformance(PSLPerformanceDetailController*,
                                                         const std::shared_ptr<PerformanceMetaData>& performance) override;
    UINavigationController* navigationControllerForPerformanceDetailController(PSLPerformanceDetailController*) override;
    void homeFromPerformanceDetailController(PSLPerformanceDetailController*) override { home(); }

private:
    bool isOurTable(const UITableView* table) const;
    std::shared_ptr<PerformanceMetaData> itemAt(const UITableView* table, int row) const;
    void detailForRow(const UITableView* table, UIControl* sender);
    // The lists as the source holds them now, in their tables.
    void showLists();

    PSLArenaListSource& m_lists;
    int m_listObserver = 0;
    PSLPrefs& m_prefs;
    std::shared_ptr<PerformanceList> m_topRatedList;
    std::shared_ptr<PerformanceList> m_newList;
};
