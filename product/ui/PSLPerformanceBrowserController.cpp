// The performance browser: three lists, the session-id pane, the detail.
#include "PSLPerformanceBrowserController.h"

#include "PSLArenaListSource.h"
#include "PSLArenaRows.h"
#include "PSLArenaText.h"
#include "PSLPrefs.h"
#include "PSLScreenArea.h"
#include "UINavigationController.h"
#include "run_loop.h"

#include <algorithm>

namespace {

// Feeds three tables from two sources and turns the player's taps into calls on
// performanceBrowserDelegate. showLists takes the new and top rated lists from m_lists into
// members, while favourites are read from m_prefs whenever the table asks, and itemAt is where a
// table and a row become a performance. The session-id pane is built invisible in loadView;
// showEnterId fades it and moves the keyboard and the keyboardActive flag along with it. The views
// exist only once loadView has run, so code that may run earlier calls view() first or checks for
// null. Without a delegate no choice goes anywhere.
constexpr double kPaneFadeDuration = 0.25;
// The edit is in the field only after the delegate agreed to it.
constexpr double kLengthCheckDelay = 0.001;

// The leading decimal number of the text, as a string's intValue reads it:
// past the int range it stays at the range's end rather than wrapping to
// another session. A negative number names no session: 0.
std::uint32_t leadingNumber(const std::string& text) { return std::uint32_t(std::max(0, arenaIntValue(text))); }

} // namespace

PSLPerformanceBrowserController::PSLPerformanceBrowserController(PSLArenaListSource& lists, PSLPrefs& prefs)
    : m_lists(lists), m_prefs(prefs)
{
    // A list read from its cache file (or downloaded) while the browser shows.
    m_listObserver = m_lists.observeLists([this] {
        // isViewLoaded() is asked first because view() would load the screen just to answer. A
        // change that arrives while the browser is hidden is not lost: viewWillAppear calls
        // showLists again.
        if (isViewLoaded() && view()->window())
            showLists();
    });
}

PSLPerformanceBrowserController::~PSLPerformanceBrowserController()
{
    // The observer's callback captures a bare this, so it has to be withdrawn before the object
    // goes.
    m_lists.stopObservingLists(m_listObserver);
    // The tables are shared and may be held elsewhere after this screen is gone, so their pointers
    // back to it are cleared. They are null if the view was never loaded.
    for (auto* table : {currentObserveTable.get(), topRatedObserveTable.get(), favoritesObserveTable.get()}) {
        if (table) {
            table->dataSource = nullptr;
            table->tableDelegate = nullptr;
        }
    }
    if (enterIdTextField)
        enterIdTextField->delegate = nullptr;
    // The detail screen is set by the owner and may meanwhile report to someone else; its delegate
    // is cleared only if it is still this screen.
    if (performanceDetail && performanceDetail->performanceDetailDelegate == this)
        performanceDetail->performanceDetailDelegate = nullptr;
}

void PSLPerformanceBrowserController::awakeFromNib()
{
    if (performanceDetail)
        performanceDetail->performanceDetailDelegate = this;
}

// Builds the whole tree and hands it over with setView at the end. The tables come before the tab
// bar controller because each tab wraps one of them. The tab bar controller's own view is not
// added here but in viewDidLoad.
void PSLPerformanceBrowserController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, kScreenHeightUnderBar));
    root->backgroundColor = kScreenBackground;
    currentObserveTable = makeArenaTable(this, "No performances yet.");
    topRatedObserveTable = makeArenaTable(this, "No rated performances yet.");
    favoritesObserveTable =
        makeArenaTable(this, "No favorite performances yet: tick the box on a performance's page to keep it here.");
    tabBarController = std::make_shared<UITabBarController>();
    const CGRect area = root->bounds();
    tabBarController->view()->setFrame(area);
    // The 44 given to each tab equals the height of the toolbar, which lies over the top of the
    // same area; the two need to change together.
    tabBarController->setViewControllers({makeArenaListTab("New", currentObserveTable, area, 44),
                                          makeArenaListTab("Top Rated", topRatedObserveTable, area, 44),
                                          makeArenaListTab("Favorites", favoritesObserveTable, area, 44)});
    tabBarController->setSelectedIndex(0);

    toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 320, 44));
    auto random = std::make_shared<UIBarButtonItem>("Random", UIBarButtonItemStyle::Bordered,
                                                    [this](UIBarButtonItem*) { observeRandom(); });
    auto byId = std::make_shared<UIBarButtonItem>("Enter ID", UIBarButtonItemStyle::Bordered,
                                                  [this](UIBarButtonItem*) { enterId(); });
    toolbar->setItems({random, UIBarButtonItem::flexibleSpace(), byId});
    root->addSubview(toolbar);

    // The pane starts at alpha 0 and is added after the toolbar, so once faded in it covers the
    // toolbar's 44 points and the 44 below them. Its contents are stacked to fit 88: the label
    // ends at 26, the field runs from 30 to 61 and the pane's own toolbar from 64 to 88.
    enterIdView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 88));
    enterIdView->backgroundColor = UIColor::rgba(0.05, 0.07, 0.12);
    enterIdView->setAlpha(0);
    enterIdLabel = std::make_shared<UILabel>(CGRectMake(10, 6, 300, 20));
    enterIdLabel->text = "Judging session ID";
    enterIdLabel->textColor = UIColor::whiteColor();
    enterIdLabel->backgroundColor = UIColor::clearColor();
    enterIdTextField = std::make_shared<UITextField>(CGRectMake(10, 30, 300, 31));
    enterIdTextField->borderStyle = UITextBorderStyle::RoundedRect;
    enterIdTextField->keyboardType = UIKeyboardType::NumberPad;
    enterIdTextField->delegate = this;
    enterIdSubmitButton = std::make_shared<UIBarButtonItem>("Observe", UIBarButtonItemStyle::Done,
                                                            [this](UIBarButtonItem*) { enterIdGo(); });
    // Matches the field, which starts empty; from here on checkEnterIdTextFieldLength keeps the
    // two in step.
    enterIdSubmitButton->enabled = false;
    auto cancel = std::make_shared<UIBarButtonItem>("Cancel", UIBarButtonItemStyle::Bordered,
                                                    [this](UIBarButtonItem*) { enterIdCancel(); });
    auto paneToolbar = std::make_shared<UIToolbar>(CGRectMake(0, 64, 320, 24));
    paneToolbar->setItems({cancel, UIBarButtonItem::flexibleSpace(), enterIdSubmitButton});
    enterIdView->addSubview(enterIdLabel);
    enterIdView->addSubview(enterIdTextField);
    enterIdView->addSubview(paneToolbar);
    root->addSubview(enterIdView);

    navigationItem().rightBarButtonItem = std::make_shared<UIBarButtonItem>(
        "Home", UIBarButtonItemStyle::Bordered, [this](UIBarButtonItem*) { home(); });
    setTitle("Observe");
    setView(root);
}

void PSLPerformanceBrowserController::viewDidLoad()
{
    // Adding a subview puts it on top, where the tabs would hide the toolbar and the session-id
    // pane that loadView added earlier. Sending it to the back keeps both above the lists.
    view()->addSubview(tabBarController->view());
    view()->sendSubviewToBack(tabBarController->view().get());
    const CGRect bounds = view()->bounds();
    tabBarController->view()->setFrame(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
    enterIdLabel->font = UIFont::boldSystemFontOfSize(16);
    for (auto* table : {topRatedObserveTable.get(), currentObserveTable.get(), favoritesObserveTable.get()})
        table->separatorColor = UIColor::clearColor();
}

void PSLPerformanceBrowserController::viewWillAppear(bool)
{
    // Makes sure the view is loaded, since showLists uses the tables without checking them.
    view();
    showLists();
}

void PSLPerformanceBrowserController::showLists()
{
    // Each list is replaced immediately before its table reloads, so the row count and the rows
    // come from the same list. Favourites have no copy here; reloading is enough to pick up
    // changes made in the preferences since the last showing.
    m_topRatedList = m_lists.topRatedPerformancesList();
    topRatedObserveTable->reloadData();
    m_newList = m_lists.newPerformancesList();
    currentObserveTable->reloadData();
    favoritesObserveTable->reloadData();
}

void PSLPerformanceBrowserController::viewWillDisappear(bool)
{
    // Leaving with the pane open would otherwise leave keyboardActive set and so keep Arena
    // prompts held back after the screen is gone.
    showEnterId(false);
}

void PSLPerformanceBrowserController::home()
{
    if (performanceBrowserDelegate)
        performanceBrowserDelegate->homeFromPerformanceBrowserController(this);
}

void PSLPerformanceBrowserController::observeRandom()
{
    if (performanceBrowserDelegate)
        performanceBrowserDelegate->performanceBrowserControllerDidSelectRandomPerformance(this);
}

void PSLPerformanceBrowserController::enterIdGo()
{
    // An empty field is ignored and the pane stays open.
    if (!enterIdTextField || enterIdTextField->text().empty())
        return;
    // The text is not checked for being a number: "1234" is passed on as 1234, "-5" as 0, and
    // "99999999999" as 2147483647, the end of the int range.
    if (performanceBrowserDelegate)
        performanceBrowserDelegate->performanceBrowserControllerDidSelectJudgingSessionId(
            this, leadingNumber(enterIdTextField->text()));
    // Closes the pane but leaves the text in the field, so the same identifier is there at the
    // next opening; forgetEnteredId is what empties it.
    showEnterId(false);
}

void PSLPerformanceBrowserController::forgetEnteredId()
{
    if (!enterIdTextField)
        return;
    // Setting the text from code does not go through textFieldShouldChangeCharacters, so the
    // submit button has to be updated by hand.
    enterIdTextField->setText("");
    checkEnterIdTextFieldLength();
}

void PSLPerformanceBrowserController::showEnterId(bool show)
{
    // Loads the view if needed, because the field and the pane are used below without a check.
    view();
    if (show) {
        // The field may still hold text from an earlier opening, so the button is set from what is
        // there now.
        checkEnterIdTextFieldLength();
        // The flag goes up before the keyboard is asked for and, in the other branch, comes down
        // after it is dismissed, so it covers the whole time the keyboard is up.
        if (keyboardActive)
            *keyboardActive = true;
        enterIdTextField->becomeFirstResponder();
    } else {
        enterIdTextField->resignFirstResponder();
        if (keyboardActive)
            *keyboardActive = false;
    }
    // The alpha change must stand between beginAnimations and commitAnimations to fade; outside
    // them it would jump.
    UIView::beginAnimations(show ? "enterIdTextField show" : "enterIdTextField hide");
    UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
    UIView::setAnimationDuration(kPaneFadeDuration);
    enterIdView->setAlpha(show ? 1.0 : 0.0);
    UIView::commitAnimations();
}

void PSLPerformanceBrowserController::checkEnterIdTextFieldLength()
{
    // forgetEnteredId or a delayed check can come here, so neither control is taken for granted.
    if (enterIdSubmitButton && enterIdTextField)
        enterIdSubmitButton->enabled = !enterIdTextField->text().empty();
}

bool PSLPerformanceBrowserController::textFieldShouldChangeCharacters(UITextField*, NSRange, const std::string&)
{
    // The player may leave within the delay. The weak pointer lets the screen go in that time, and
    // the check is then dropped.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // Checking at once would see the text before the edit: typing "7" into an empty field would
    // still find it empty and leave the button disabled.
    RunLoop::main().afterDelay(kLengthCheckDelay, [weak] {
        if (auto self = std::static_pointer_cast<PSLPerformanceBrowserController>(weak.lock()))
            self->checkEnterIdTextFieldLength();
    });
    return true;
}

void PSLPerformanceBrowserController::showDetailForPerformance(const std::shared_ptr<PerformanceMetaData>& performance)
{
    // The performance is null when a button's row no longer has an entry, as itemAt reports it;
    // nothing is opened then.
    if (!performance || !performanceDetail || !performanceBrowserDelegate)
        return;
    // One detail screen serves every performance, so it gets the new one before it is pushed.
    performanceDetail->setPerformance(performance);
    if (auto* navigation = performanceBrowserDelegate->navigationControllerForPerformanceBrowserController(this))
        navigation->pushViewController(performanceDetail, true);
}

void PSLPerformanceBrowserController::detailForRow(const UITableView* table, UIControl* sender)
{
    // The tag holds the row number that cellForRow wrote into the button. The row is looked up at
    // the time of the tap, in the list as it is then.
    if (sender)
        showDetailForPerformance(itemAt(table, sender->tag));
}

// A button carries its row but not its table, so each list has an action of its own that supplies
// the table.
void PSLPerformanceBrowserController::newPerformanceDetail(UIControl* sender)
{
    detailForRow(currentObserveTable.get(), sender);
}

void PSLPerformanceBrowserController::topRatedPerformanceDetail(UIControl* sender)
{
    detailForRow(topRatedObserveTable.get(), sender);
}

void PSLPerformanceBrowserController::favoritePerformanceDetail(UIControl* sender)
{
    detailForRow(favoritesObserveTable.get(), sender);
}

bool PSLPerformanceBrowserController::isOurTable(const UITableView* table) const
{
    // The null check matters before loadView, when a null argument would equal the tables that do
    // not exist yet.
    return table && (table == currentObserveTable.get() || table == topRatedObserveTable.get() ||
                     table == favoritesObserveTable.get());
}

// Gives the performance behind a row, or null for a foreign table or a favourites row out of
// range. With three favourites, rows 0 to 2 are looked up and row 3 gives null.
std::shared_ptr<PerformanceMetaData> PSLPerformanceBrowserController::itemAt(const UITableView* table, int row) const
{
    if (table && table == currentObserveTable.get())
        return listItem<PerformanceMetaData>(m_newList.get(), row);
    if (table && table == topRatedObserveTable.get())
        return listItem<PerformanceMetaData>(m_topRatedList.get(), row);
    if (table && table == favoritesObserveTable.get()) {
        const auto& favorites = m_prefs.favoritePerformances();
        if (row < 0 || size_t(row) >= favorites.size())
            return nullptr;
        // The cast gives null for an entry that is not a PerformanceMetaData, so callers must
        // expect null even for a row in range.
        return std::dynamic_pointer_cast<PerformanceMetaData>(favorites[size_t(row)]);
    }
    return nullptr;
}

int PSLPerformanceBrowserController::numberOfRows(UITableView* table)
{
    if (!isOurTable(table))
        return 0;
    if (table == favoritesObserveTable.get())
        return int(m_prefs.favoritePerformances().size());
    return listCount(table == currentObserveTable.get() ? m_newList.get() : m_topRatedList.get());
}

CGFloat PSLPerformanceBrowserController::heightForRow(UITableView* table, NSIndexPath)
{
    return isOurTable(table) ? kArenaRowHeight : 0;
}

std::shared_ptr<UITableViewCell> PSLPerformanceBrowserController::cellForRow(UITableView* table, NSIndexPath indexPath)
{
    if (!isOurTable(table))
        return nullptr;
    // The new list's action is the default; the other two tables replace it.
    void (PSLPerformanceBrowserController::*action)(UIControl*) = &PSLPerformanceBrowserController::newPerformanceDetail;
    if (table == topRatedObserveTable.get())
        action = &PSLPerformanceBrowserController::topRatedPerformanceDetail;
    else if (table == favoritesObserveTable.get())
        action = &PSLPerformanceBrowserController::favoritePerformanceDetail;
    // The handler remembers the action but no row, because a reused cell moves from row to row.
    // The current row goes into the button's tag below.
    auto cell = dequeuePerformanceCell(*table, [this, action](PSLPerformanceCellView& view) {
        view.setEnableDisclosureButton(true);
        view.disclosureButton()->addTarget(this, [this, action](UIControl* sender) { (this->*action)(sender); },
                                           UIControlEventTouchUpInside);
    });
    PSLPerformanceCellView* row = performanceViewOf(*cell);
    auto performance = itemAt(table, indexPath.row);
    if (row && performance) {
        row->setTopText(textOf(performance->songName()));
        row->setBottomText("Performer: " + textOf(performance->performerName));
        // The date label shares the right end of the second line with the stars, so it stays empty
        // in these rows.
        row->setDateText("");
        row->setStars(starsForRating(performance->rating));
        if (row->disclosureButton())
            row->disclosureButton()->tag = indexPath.row;
    }
    return cell;
}

void PSLPerformanceBrowserController::didSelectRow(UITableView* table, NSIndexPath indexPath)
{
    if (!isOurTable(table))
        return;
    // Stays empty when the row has no performance; the row is still passed on for deselecting,
    // with nothing to choose.
    std::function<void()> choice;
    if (auto performance = itemAt(table, indexPath.row)) {
        // The choice holds the performance itself rather than the row, so a list refreshed before
        // it runs cannot change what was picked. The delegate is read when it runs, not now.
        choice = [this, performance] {
            if (performanceBrowserDelegate)
                performanceBrowserDelegate->performanceBrowserControllerDidSelectPerformance(this, performance);
        };
    }
    scheduleDeselectAndChoice(shared_from_this(), *table, indexPath.row, std::move(choice));
}

// Choices made on the detail screen are passed on with this browser as the sender, so the delegate
// hears of them through the same interface as choices made in the lists.
void PSLPerformanceBrowserController::performanceDetailControllerDidSelectJudgingSession(
    PSLPerformanceDetailController*, const std::shared_ptr<JudgingSessionMetaData>& session)
{
    if (performanceBrowserDelegate)
        performanceBrowserDelegate->performanceBrowserControllerDidSelectJudgingSession(this, session);
}

void PSLPerformanceBrowserController::performanceDetailControllerDidSelectPerformance(
    PSLPerformanceDetailController*, const std::shared_ptr<PerformanceMetaData>& performance)
{
    if (performanceBrowserDelegate)
        performanceBrowserDelegate->performanceBrowserControllerDidSelectPerformance(this, performance);
}

UINavigationController*
PSLPerformanceBrowserController::navigationControllerForPerformanceDetailController(PSLPerformanceDetailController*)
{
    // The detail screen is lent the delegate's navigation controller; without a delegate it gets
    // null.
    return performanceBrowserDelegate ? performanceBrowserDelegate->navigationControllerForPerformanceBrowserController(this)
                                      : nullptr;
}
