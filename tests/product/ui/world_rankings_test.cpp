// The world rankings: numbered rows, country lines, what a tap and a
// disclosure button do in each ranking, and the screen's picture.
#include "PSLJudgeDetailController.h"
#include "PSLPerformerDetailController.h"
#include "PSLPrefs.h"
#include "PSLWorldRankingsController.h"
#include "arena_screens_fixture.h"
#include "png_compare.h"

namespace {

// Shows the world rankings screen with fixed lists on a hand-driven clock and checks what its four
// tables display and pass on. The Rankings fixture fills the lists, sets a recording delegate and
// pushes the screen on that delegate's own navigation controller. The tests then switch tabs,
// choose rows or press disclosure buttons, and read the outcome from the recorded vectors, the
// home count or the top of the navigation stack. Delayed steps need runFor, so a check made too
// early sees the state before them.
struct RecordingRankingsDelegate : PSLWorldRankingsControllerDelegate {
    std::vector<std::shared_ptr<PerformanceMetaData>> observed;
    std::vector<std::shared_ptr<JudgingSessionMetaData>> sessions;
    int homes = 0;
    std::shared_ptr<UINavigationController> navigation = std::make_shared<UINavigationController>();

    void worldRankingsControllerDidSelectPerformance(PSLWorldRankingsController*,
                                                     const std::shared_ptr<PerformanceMetaData>& p) override
    {
        observed.push_back(p);
    }
    void worldRankingsControllerDidSelectJudgingSession(PSLWorldRankingsController*,
                                                        const std::shared_ptr<JudgingSessionMetaData>& s) override
    {
        sessions.push_back(s);
    }
    // Lends the controller that the fixture puts on screen, so a detail screen opened by a button
    // can be found as its topViewController(). The delegate keeps ownership.
    UINavigationController* navigationControllerForWorldRankingsController(PSLWorldRankingsController*) override
    {
        return navigation.get();
    }
    void homeFromWorldRankingsController(PSLWorldRankingsController*) override { ++homes; }
};

class Rankings : public ControllerListScreensTest {
protected:
    // The lists are filled before viewWillAppear, which reads them into the tables. The delegate
    // is set before the screen is pushed, so nothing the screen reports goes unrecorded.
    Rankings()
    {
        std::vector<std::shared_ptr<UserStats>> judges;
        // Ids start at 1 while rows start at 0, so row r holds id r + 1 and an off-by-one shows up
        // in both name and id. Twelve judges give a two-digit number and rows to scroll to.
        for (uint32_t i = 1; i <= 12; ++i)
            judges.push_back(makeUser(i, "judge" + std::to_string(i), i == 2 ? "ZZ" : "FR"));
        lists.judges = makeList<UserStatsList>(judges);
        lists.performers = makeList<UserStatsList>(std::vector{makeUser(40, "Pia", "JP"), makeUser(41, "Noa", nullptr)});
        lists.rankedPerformances = makeList<PerformanceList>(
            std::vector{makePerformance(70, "Moon River", "Pia", 4.6f), makePerformance(71, "Tide", "Noa", 3.9f)});
        // These ids differ from those of the ranked performances, so a row handed on from the
        // wrong list is noticed.
        lists.debacles = makeList<PerformanceList>(
            std::vector{makePerformance(80, "Crash", "Bo", 0.4f), makePerformance(81, "Clang", "Ed", 1.2f)});

        screen = controller.screens.worldRankings;
        screen->worldRankingsDelegate = &delegate; // what the rankings hand on, recorded
        showOnScreen(*delegate.navigation);
        delegate.navigation->pushViewController(screen, false);
        screen->viewWillAppear(false);
        runFor(0.05);
    }

    // Selects the tab, then moves the clock a little so that steps the switch has put off can run
    // before a test reads the rows.
    void showTab(int index)
    {
        screen->tabBarController->setSelectedIndex(index);
        runFor(0.01);
    }

    RecordingRankingsDelegate delegate;
    std::shared_ptr<PSLWorldRankingsController> screen;
};

TEST_F(Rankings, RowsAreNumberedFromOneInServerOrder)
{
    // One visible row and its expected texts. The value -1 for stars marks rows about people,
    // which carry no rating.
    struct Case {
        int tab;
        UITableView* table;
        int row;
        const char* top;
        const char* bottom;
        int stars;
    };
    // A rating loses its fraction: 3.9 shows 3 stars, not 4, and 0.4 shows 0, which still differs
    // from the -1 of a row without a rating.
    const Case cases[] = {
        {0, screen->judgesTable.get(), 0, "1. judge1", "France", -1},
        {0, screen->judgesTable.get(), 1, "2. judge2", "", -1}, // a code not in the flag table
        {1, screen->performersTable.get(), 0, "1. Pia", "Japan", -1},
        {1, screen->performersTable.get(), 1, "2. Noa", "", -1}, // no code at all
        {2, screen->performancesTable.get(), 1, "2. Tide", "Performer: Noa", 3},
        {3, screen->debaclesTable.get(), 0, "1. Crash", "Performer: Bo", 0},
    };
    for (const Case& c : cases) {
        showTab(c.tab);
        PSLPerformanceCellView* row = rowView(*c.table, c.row);
        // The assertion stops the test before a missing row is dereferenced below.
        ASSERT_NE(row, nullptr) << c.top;
        EXPECT_EQ(row->topText(), c.top);
        EXPECT_EQ(row->bottomText(), c.bottom) << c.top;
        EXPECT_EQ(row->dateText(), "") << c.top;
        EXPECT_EQ(row->stars(), c.stars) << c.top;
        EXPECT_TRUE(row->enableDisclosureButton()) << c.top;
    }
    // Row 9 is the first with a two-digit number.
    screen->judgesTable->scrollToRow(9);
    showTab(0);
    ASSERT_NE(rowView(*screen->judgesTable, 9), nullptr);
    EXPECT_EQ(rowView(*screen->judgesTable, 9)->topText(), "10. judge10");
}

TEST_F(Rankings, JudgeRowsOnlyFlashWhileDebacleRowsObserve)
{
    // Both rows are chosen at the same clock time, so the checks below share one time line: 0.095
    // s, 0.105 s and 0.115 s after the taps.
    chooseRow(*screen->judgesTable, 1);
    chooseRow(*screen->debaclesTable, 1);
    // The steps bracket the two delays: at 0.095 s the row is still selected, at 0.105 s it is
    // deselected but nothing is handed on, and at 0.115 s the one debacle has arrived.
    runFor(0.095);
    EXPECT_EQ(screen->judgesTable->selectedRow(), 1) << "deselected 0.1 s after the tap";
    runFor(0.01);
    EXPECT_EQ(screen->judgesTable->selectedRow(), -1);
    EXPECT_EQ(screen->debaclesTable->selectedRow(), -1);
    EXPECT_TRUE(delegate.observed.empty()) << "handed on 0.11 s after the tap";
    runFor(0.01);
    ASSERT_EQ(delegate.observed.size(), 1u) << "the judge row observes nothing";
    EXPECT_EQ(delegate.observed[0]->objID, 81u);
}

TEST_F(Rankings, DisclosureButtonsOpenTheirOwnRowAfterReuse)
{
    // Each tab's cells come from one pool: the button of a reused cell must
    // carry the row it now shows.
    showTab(0);
    // Scrolling to the last row makes the table show judges other than those it first laid out.
    // Row 11 must then open id 12.
    screen->judgesTable->scrollToRow(11);
    runFor(0.01);
    PSLPerformanceCellView* row = rowView(*screen->judgesTable, 11);
    ASSERT_NE(row, nullptr);
    row->disclosureButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_NE(screen->judgeDetailController->user(), nullptr);
    EXPECT_EQ(screen->judgeDetailController->user()->objID, 12u);
    EXPECT_EQ(delegate.navigation->topViewController(), screen->judgeDetailController.get());
    EXPECT_FALSE(screen->judgeDetailController->isLocalUser);

    // The judge's screen is popped first, so the later check on the top controller concerns only
    // the debacle's button.
    delegate.navigation->popViewController(false);
    showTab(3);
    rowView(*screen->debaclesTable, 0)->disclosureButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(screen->performanceDetailController->performance()->objID, 80u);
    EXPECT_EQ(delegate.navigation->topViewController(), screen->performanceDetailController.get());
}

TEST_F(Rankings, DetailScreensReportThroughTheRankings)
{
    // The session is passed to the detail screen's own delegate, as if chosen there. The same
    // pointer must come out at the recording delegate.
    auto session = makeSession(5, "Tide", {"a", "b", "c"}, 2);
    screen->performanceDetailController->performanceDetailDelegate->performanceDetailControllerDidSelectJudgingSession(
        screen->performanceDetailController.get(), session);
    screen->judgeDetailController->home();
    ASSERT_EQ(delegate.sessions.size(), 1u);
    EXPECT_EQ(delegate.sessions[0], session);
    EXPECT_EQ(delegate.homes, 1);
}

TEST_F(Rankings, MissingListsShowEmptyTables)
{
    // Only two of the four lists are removed, so the performances table, still at 2 rows, shows
    // that a missing list empties its own table alone.
    lists.judges = nullptr;
    lists.debacles = nullptr;
    screen->viewWillAppear(false);
    EXPECT_EQ(screen->judgesTable->numberOfRows(), 0);
    EXPECT_EQ(screen->debaclesTable->numberOfRows(), 0);
    EXPECT_EQ(screen->performancesTable->numberOfRows(), 2);
    // A table the screen does not know gets zero rows and a null cell instead of falling through
    // to one of the four rankings.
    UITableView stranger;
    EXPECT_EQ(screen->numberOfRows(&stranger), 0);
    EXPECT_EQ(screen->cellForRow(&stranger, {0, 0}), nullptr);
}

TEST_F(Rankings, Picture)
{
    showTab(2);
    EXPECT_TRUE(matchesGolden(golden("world_rankings.png"), 320, 480, drawScreen()));
}

} // namespace
