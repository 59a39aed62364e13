// The performance browser and the performance detail screen: row texts,
// the delayed hand-over, disclosure buttons on reused rows, the session-id
// pane, favourites, late answers, and the pictures of the tabs and detail.
#include "PSLPerformanceBrowserController.h"
#include "PSLPrefs.h"
#include "arena_screens_fixture.h"
#include "png_compare.h"

namespace {

// Drives the performance browser and the detail screen it pushes, and checks rows, buttons, the id
// entry and what reaches this recording delegate. The Browser fixture sets the lists and one
// favourite before the browser appears, so its three tabs have rows from the start. The Detail
// fixture builds on it and opens one performance, which leaves a session request waiting in lists
// for the test to settle. Choices on the detail go to the browser first and from there to the
// delegate, whose calls list keeps the order.
struct RecordingBrowserDelegate : PSLPerformanceBrowserControllerDelegate {
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<PerformanceMetaData>> performances;
    std::vector<std::shared_ptr<JudgingSessionMetaData>> sessions;
    std::vector<uint32_t> sessionIds;
    // Has no root of its own: the browser is pushed first, and the detail screen comes on top of
    // it.
    std::shared_ptr<UINavigationController> navigation = std::make_shared<UINavigationController>();

    void performanceBrowserControllerDidSelectPerformance(PSLPerformanceBrowserController*,
                                                          const std::shared_ptr<PerformanceMetaData>& p) override
    {
        calls.push_back("performance");
        performances.push_back(p);
    }
    void performanceBrowserControllerDidSelectJudgingSession(PSLPerformanceBrowserController*,
                                                             const std::shared_ptr<JudgingSessionMetaData>& s) override
    {
        calls.push_back("session");
        sessions.push_back(s);
    }
    void performanceBrowserControllerDidSelectJudgingSessionId(PSLPerformanceBrowserController*, uint32_t id) override
    {
        calls.push_back("id");
        sessionIds.push_back(id);
    }
    void performanceBrowserControllerDidSelectRandomPerformance(PSLPerformanceBrowserController*) override
    {
        calls.push_back("random");
    }
    UINavigationController* navigationControllerForPerformanceBrowserController(PSLPerformanceBrowserController*) override
    {
        return navigation.get();
    }
    void homeFromPerformanceBrowserController(PSLPerformanceBrowserController*) override { calls.push_back("home"); }
};

class Browser : public ControllerListScreensTest {
protected:
    Browser()
    {
        std::vector<std::shared_ptr<PerformanceMetaData>> fresh;
        // Makes ids 100 to 113, so the id is 100 plus the row. Ratings run 1.5, 2.5, 3.5, 4.5 and
        // start over. Fourteen rows are enough that the last one has to be scrolled to.
        for (uint32_t i = 0; i < 14; ++i)
            fresh.push_back(makePerformance(100 + i, "Song " + std::to_string(i), "p" + std::to_string(i), 1.5f + i % 4));
        lists.newPerformances = makeList<PerformanceList>(fresh);
        lists.topRated = makeList<PerformanceList>(std::vector{makePerformance(7, "Aria", "Lou", 3.9f),
                                                               makePerformance(8, "Blues", "Kim", 5.0f)});
        // The same id as the second top rated entry but a separate object, so a favourite cannot
        // be recognised by its pointer.
        prefs.mutableFavoritePerformances().push_back(makePerformance(8, "Blues", "Kim", 5.0f));

        browser = controller.screens.performanceBrowser;
        browser->performanceBrowserDelegate = &delegate; // what the browser hands on, recorded
        showOnScreen(*delegate.navigation);
        delegate.navigation->pushViewController(browser, false);
        // The lists and the favourite must be in place before this call, since the browser fills
        // its tables on appearing.
        browser->viewWillAppear(false);
        runFor(0.05);
    }

    void showTab(int index)
    {
        browser->tabBarController->setSelectedIndex(index);
        runFor(0.01);
    }
    void type(const std::string& text)
    {
        // Inserts one character at a time, as a keyboard does, so the field sees a separate edit
        // for each.
        for (char c : text)
            browser->enterIdTextField->insertText(std::string(1, c));
    }
    PSLPerformanceDetailController& detail() { return *browser->performanceDetail; }

    // The mode controller's flag that holds the Arena's prompts back.
    const bool& keyboardFlag = modeController.idEntryActive;
    RecordingBrowserDelegate delegate;
    std::shared_ptr<PSLPerformanceBrowserController> browser;
};

TEST_F(Browser, RowsShowSongPerformerAndTruncatedStars)
{
    struct Case {
        int tab;
        UITableView* table;
        int row;
        const char* top;
        const char* bottom;
        int stars;
    };
    // The ratings behind these rows are 2.5, 3.9 and 5.0. Cutting gives 2, 3 and 5 stars, where
    // rounding would give 4 for the second.
    const Case cases[] = {
        {0, browser->currentObserveTable.get(), 1, "Song 1", "Performer: p1", 2},
        {1, browser->topRatedObserveTable.get(), 0, "Aria", "Performer: Lou", 3}, // 3.9 shows three
        {2, browser->favoritesObserveTable.get(), 0, "Blues", "Performer: Kim", 5},
    };
    for (const Case& c : cases) {
        showTab(c.tab);
        PSLPerformanceCellView* row = rowView(*c.table, c.row);
        ASSERT_NE(row, nullptr) << c.top;
        EXPECT_EQ(row->topText(), c.top);
        EXPECT_EQ(row->bottomText(), c.bottom);
        EXPECT_EQ(row->dateText(), "");
        EXPECT_EQ(row->stars(), c.stars) << c.top;
        EXPECT_TRUE(row->enableDisclosureButton());
    }
}

TEST_F(Browser, ChosenRowIsDeselectedThenHandedOn)
{
    chooseRow(*browser->topRatedObserveTable, 1);
    runFor(0.095);
    EXPECT_EQ(browser->topRatedObserveTable->selectedRow(), 1);
    // Three moments of one choice: at 0.095 s the row is still selected, at 0.105 s it is
    // deselected with nothing reported, and at 0.115 s the performance has been handed on.
    runFor(0.01);
    EXPECT_EQ(browser->topRatedObserveTable->selectedRow(), -1);
    EXPECT_TRUE(delegate.calls.empty());
    runFor(0.01);
    ASSERT_EQ(delegate.performances.size(), 1u);
    EXPECT_EQ(delegate.performances[0]->objID, 8u);
}

TEST_F(Browser, DisclosureButtonOfAReusedRowOpensItsOwnRow)
{
    showTab(0);
    // Scrolling to the end makes the table use its row views again for other rows.
    browser->currentObserveTable->scrollToRow(13);
    runFor(0.01);
    PSLPerformanceCellView* row = rowView(*browser->currentObserveTable, 13);
    ASSERT_NE(row, nullptr);
    // The button's tag carries the row number, so it has to be set anew whenever a view is reused;
    // a stale tag would open the performance the view showed before. Row 13 leads to id 100 + 13 =
    // 113.
    EXPECT_EQ(row->disclosureButton()->tag, 13);
    row->disclosureButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_NE(detail().performance(), nullptr);
    EXPECT_EQ(detail().performance()->objID, 113u);
    // The browser pushes the detail itself, on the navigation controller it gets from its
    // delegate.
    EXPECT_EQ(delegate.navigation->topViewController(), &detail());
}

TEST_F(Browser, SessionIdPane)
{
    auto& submit = *browser->enterIdSubmitButton;
    browser->enterId();
    // The flag is a reference into the mode controller, so it shows the current state each time it
    // is read.
    EXPECT_TRUE(keyboardFlag);
    EXPECT_TRUE(browser->enterIdTextField->isFirstResponder());
    EXPECT_FALSE(submit.enabled);

    // The action is called directly, which passes by the disabled state of the button, so the
    // handler itself has to refuse an empty field.
    submit.action(&submit); // empty: nothing happens
    EXPECT_TRUE(delegate.calls.empty());

    type("1");
    EXPECT_FALSE(submit.enabled) << "checked a moment after the edit";
    // The button's state is worked out shortly after the edit and not during it, so time has to
    // pass before each check.
    runFor(0.002);
    EXPECT_TRUE(submit.enabled);
    browser->enterIdTextField->deleteBackward();
    runFor(0.002);
    EXPECT_FALSE(submit.enabled);

    // Letters are accepted in the field, and the submit takes the leading digits: 123abc gives
    // 123.
    type("123abc");
    runFor(0.002);
    submit.action(&submit);
    ASSERT_EQ(delegate.sessionIds.size(), 1u);
    EXPECT_EQ(delegate.sessionIds[0], 123u);
    // The flag falls at once, while the pane itself needs time to fade, which is why its alpha is
    // read only after 0.3 s.
    EXPECT_FALSE(keyboardFlag) << "a submit hides the pane";
    runFor(0.3);
    EXPECT_EQ(browser->enterIdView->alpha(), 0.0);
    EXPECT_EQ(browser->enterIdTextField->text(), "123abc") << "kept for the next time";

    browser->enterId();
    runFor(0.3);
    EXPECT_EQ(browser->enterIdView->alpha(), 1.0);
    // No time is run after this call: the flag and the keyboard focus must both be given up before
    // it returns.
    browser->viewWillDisappear(false);
    EXPECT_FALSE(keyboardFlag) << "leaving the screen hides the pane";
    EXPECT_FALSE(browser->enterIdTextField->isFirstResponder());
}

TEST_F(Browser, ButtonsAndDetailReportThroughTheBrowser)
{
    browser->observeRandom();
    browser->home();
    auto session = makeSession(9, "Aria", {"a", "b", "c"}, 2);
    // Calls the detail's delegate as the detail would, to show that the browser passes the session
    // on to its own delegate.
    detail().performanceDetailDelegate->performanceDetailControllerDidSelectJudgingSession(&detail(), session);
    detail().home();
    // The last home comes from the detail and the earlier one from the browser; the delegate
    // receives both through the same call.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"random", "home", "session", "home"}));
    EXPECT_EQ(delegate.sessions[0], session);
}

TEST_F(Browser, FavouriteUncheckedOnTheDetailIsGoneFromTheTab)
{
    // Held beforehand, so the detail has its sessions without a download to settle.
    lists.sessionsByPerformance[8] = makeList<JudgingSessionList>(std::vector{makeSession(1, "Blues", {"a", "b", "c"}, 1)});
    browser->showDetailForPerformance(makePerformance(8, "Blues", "Kim", 5.0f));
    detail().viewWillAppear(false);
    // This performance is a new object with id 8, yet the box is checked, so the favourite is
    // found by content and not by identity.
    EXPECT_TRUE(detail().favoritesCheckbox->checked());
    detail().favoritesCheckbox->setChecked(false);
    // Setting the box changes only its state; the touch event is what makes the detail update the
    // favourites.
    detail().favoritesCheckbox->sendActionsForControlEvents(UIControlEventTouchUpInside);
    delegate.navigation->popViewController(false);
    // The favourites table is brought up to date when the browser appears again.
    browser->viewWillAppear(false);
    EXPECT_EQ(browser->favoritesObserveTable->numberOfRows(), 0);

    // The detail still holds its performance after being popped, so checking the box again puts
    // the same favourite back, once.
    detail().favoritesCheckbox->setChecked(true);
    detail().favoritesCheckbox->sendActionsForControlEvents(UIControlEventTouchUpInside);
    browser->viewWillAppear(false);
    EXPECT_EQ(browser->favoritesObserveTable->numberOfRows(), 1);
}

TEST_F(Browser, Pictures)
{
    // The names stand in tab order, since the loop uses the tab index to pick one.
    const char* names[] = {"browser_new.png", "browser_top_rated.png", "browser_favorites.png"};
    for (int tab = 0; tab < 3; ++tab) {
        showTab(tab);
        EXPECT_TRUE(matchesGolden(golden(names[tab]), 320, 480, drawScreen())) << names[tab];
    }
}

class Detail : public Browser {
protected:
    Detail()
    {
        performance = makePerformance(7, "Aria", "Lou", 3.9f);
        // Runs after the Browser constructor has put the browser on the stack. It starts the
        // session download for performance 7, so each Detail test begins with that one request
        // waiting.
        browser->showDetailForPerformance(performance); // the push makes it appear
        runFor(0.5);
    }
    std::shared_ptr<PerformanceMetaData> performance;
};

TEST_F(Detail, LoadsSessionsAndShowsJudgesInOrder)
{
    EXPECT_EQ(detail().performanceDetailTitle->text, "Aria");
    EXPECT_EQ(detail().performanceDetailSubtitle->text, "Performed by Lou");
    EXPECT_TRUE(detail().performanceDetailActivityIndicator->isAnimating());
    EXPECT_EQ(detail().performanceDetailTable->numberOfRows(), 1) << "only the header while loading";
    ASSERT_EQ(lists.downloadLog, (std::vector<std::string>{"sessions of performance 7"}));
    EXPECT_FALSE(lists.pending.front().cacheOnDisk);

    lists.completeNext(makeList<JudgingSessionList>(
        std::vector{makeSession(123, "Aria", {"a", "b", "c"}, 2.7f), makeSession(124, "Aria", {"x", "y", "z"}, 0)}));
    EXPECT_FALSE(detail().performanceDetailActivityIndicator->isAnimating());
    // Row 0 is the header, so two sessions make three rows and the first session, 123, is in row
    // 1. Its rating of 2.7 shows two stars.
    ASSERT_EQ(detail().performanceDetailTable->numberOfRows(), 3);
    PSLPerformanceCellView* row = rowView(*detail().performanceDetailTable, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->topText(), "a, b, c");
    EXPECT_EQ(row->bottomText(), "ID# 123");
    EXPECT_EQ(row->stars(), 2);

    // Held now: the next appearance shows them at once.
    detail().viewWillAppear(false);
    EXPECT_FALSE(detail().performanceDetailActivityIndicator->isAnimating());
    EXPECT_EQ(lists.downloadLog.size(), 1u);
}

TEST_F(Detail, HeaderOnlyDeselectsAndSessionsGoUp)
{
    lists.completeNext(makeList<JudgingSessionList>(std::vector{makeSession(55, "Aria", {"a", "b", "c"}, 1)}));
    chooseRow(*detail().performanceDetailTable, 0);
    chooseRow(*detail().performanceDetailTable, 1);
    // Long enough for both choices to run their course. One recorded session shows that the header
    // led to nothing.
    runFor(0.2);
    EXPECT_EQ(detail().performanceDetailTable->selectedRow(), -1);
    ASSERT_EQ(delegate.sessions.size(), 1u);
    EXPECT_EQ(delegate.sessions[0]->objID, 55u);
}

TEST_F(Detail, LateAnswerForAnotherPerformanceIsIgnored)
{
    // The player went on to another performance before the first answer came.
    auto other = makePerformance(9, "Blues", "Kim", 5.0f);
    detail().setPerformance(other);
    // Sends a second request while the one for performance 7 is still open. Answers are given
    // oldest first, so the next one belongs to the performance no longer shown.
    detail().viewWillAppear(false);
    ASSERT_EQ(lists.pending.size(), 2u);
    lists.completeNext(makeList<JudgingSessionList>(std::vector{makeSession(1, "Aria", {"a", "b", "c"}, 1)}));
    // Taking in the old answer would give two rows, the header and one session. The indicator must
    // keep running too, because the download for performance 9 is still on its way.
    EXPECT_EQ(detail().performanceDetailTable->numberOfRows(), 1) << "the old performance's sessions stay out";
    EXPECT_TRUE(detail().performanceDetailActivityIndicator->isAnimating());
    lists.completeNext(makeList<JudgingSessionList>(std::vector{makeSession(2, "Blues", {"d", "e", "f"}, 1),
                                                                makeSession(3, "Blues", {"g", "h", "i"}, 1)}));
    // The right answer carries two sessions, so 1 + 2 rows cannot be mistaken for the old answer's
    // 1 + 1.
    EXPECT_EQ(detail().performanceDetailTable->numberOfRows(), 3);
    EXPECT_FALSE(detail().performanceDetailActivityIndicator->isAnimating());
}

TEST_F(Detail, FailedDownloadKeepsTheHeader)
{
    lists.failNext();
    // The header does not depend on the sessions, so it is the one row left after a failure.
    EXPECT_EQ(detail().performanceDetailTable->numberOfRows(), 1);
}

TEST_F(Detail, Picture)
{
    lists.completeNext(makeList<JudgingSessionList>(
        std::vector{makeSession(123, "Aria", {"Ann", "Bo", "Cy"}, 2.7f), makeSession(124, "Aria", {"Dee", "Eve", "Flo"}, 4)}));
    runFor(0.5);
    EXPECT_TRUE(matchesGolden(golden("performance_detail.png"), 320, 480, drawScreen()));
}

} // namespace
