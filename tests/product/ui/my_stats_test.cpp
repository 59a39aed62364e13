// The statistics screen and the user detail screens: the login gate, which
// lists are fetched when, counts and alignment texts, the tab refresh, the
// player's saved record left alone offline, and the pictures.
#include "PSLDataManager.h"
#include "PSLMyStatsController.h"
#include "PSLHttpClient.h"
#include "PSLServerPrefs.h"
#include "TQHttpSettings.h"
#include "game_server.h"
#include "TQPropertyLists.h"
#include "arena_screens_fixture.h"
#include "png_compare.h"

#include <filesystem>
#include <unistd.h>

namespace {

// Opens the player's statistics screen on a navigation stack, answers its downloads by hand and
// checks what its tabs show and ask for. The Stats fixture fills the player's record, adds three
// achievements, takes the screen out of the main controller and signs in before the test body
// runs. Tests then push the screen with open(), switch with chooseTab() and settle the waiting
// request with lists.completeNext() or lists.failNext(), while lists.downloadLog keeps what was
// asked for. A chosen row reaches this recording delegate after a delay, which runFor() lets pass.
struct RecordingStatsDelegate : PSLMyStatsControllerDelegate {
    std::vector<std::string> calls;
    // The plain root controller lies under the screen, so that popping the screen in close()
    // leaves something to go back to.
    std::shared_ptr<UINavigationController> navigation =
        std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    void myStatsControllerDidSelectPerformance(PSLMyStatsController*, const std::shared_ptr<PerformanceMetaData>& p) override
    {
        calls.push_back("performance " + std::to_string(p->objID));
    }
    void myStatsControllerDidSelectJudgingSession(PSLMyStatsController*,
                                                  const std::shared_ptr<JudgingSessionMetaData>& s) override
    {
        calls.push_back("session " + std::to_string(s->objID));
    }
    UINavigationController* navigationControllerForMyStatsController(PSLMyStatsController*) override
    {
        return navigation.get();
    }
    void homeFromMyStatsController(PSLMyStatsController*) override { calls.push_back("home"); }
};

// Counts the appearances of a tab.
class CountingTab : public UIViewController {
public:
    int appearances = 0;
    void viewWillAppear(bool) override { ++appearances; }
};

// The statistics screen as the main controller makes it; the player signed
// in on the game's server (the account manager's answer is what the screens
// ask), and the server settings the application reads.
class Stats : public ControllerListScreensTest {
protected:
    // signIn() gives this pair both to the server and to the client settings, so the two sides
    // hold the same values; change them in one place only.
    static constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef01234567";
    static constexpr const char* kTarvoSecret = "fedcba9876543210fedcba9876543210fedcba98";

    Stats()
    {
        // These counts differ from the lengths of the lists delivered later (12 judged against a
        // list of 7 or 1, 9 performances against a list of 1), so a label tells whether it was
        // filled from the record or from a list.
        lists.mainUser->performancesJudged = 12;
        lists.mainUser->performancesBailed = 2;
        lists.mainUser->performances = 9;
        lists.mainUser->chickenExits = 1;
        lists.mainUser->alignmentValue = 40;
        lists.mainUser->judgeLevelDescription = "Apprentice Judge";
        lists.mainUser->performerLevelDescription = "Street Busker";
        UserAchievementList& achievements = this->achievements.userAchievementList();
        achievements.objects.clear();
        // Gives ids 1 to 3 and badge ids 0 to 2, with only the first achievement completed, so the
        // achievements picture holds both states.
        for (uint32_t i = 0; i < 3; ++i) {
            auto a = std::make_shared<UserAchievement>();
            a->objID = i + 1;
            a->badgeId = i;
            a->title = "Badge " + std::to_string(i + 1);
            a->description = "Earned by trying";
            a->completed = i == 0;
            achievements.objects.push_back(a);
        }
        screen = controller.screens.myPerformances;
        screen->myStatsDelegate = &delegate; // what the screen hands on, recorded
        showOnScreen(*delegate.navigation);
    }
    ~Stats() override { tqHttpSettings().judgingServerURLSetting.clear(); }
    // The player's account on the game's server, signed in.
    void signIn()
    {
        // The server has to run first, because its base URL is needed for the client settings, and
        // those have to be set before the account is created over HTTP.
        server = std::make_unique<GameServer>(fresh_test_dir("server"), kAppSecret, kTarvoSecret);
        ASSERT_GT(server->port(), 0) << "the game's server did not start";
        TQHttpSettings& settings = tqHttpSettings();
        settings.appURL = server->baseURL();
        settings.deviceIdentifier = "STATS1";
        settings.shaHashSecret = kAppSecret;
        settings.tarvoShaHashSecret = kTarvoSecret;
        ASSERT_EQ(PSLHttpClient::createAccountWithHandle("me", "FR", ""), 0);
        // Logs in by the handle registered on the line above, so the two names must stay equal.
        ASSERT_EQ(accounts.login(std::string("me")), 0);
    }
    void SetUp() override
    {
        // The test's own name decides the login state: a name starting with LoggedOut gets no
        // server and no account, so renaming such a test changes what it runs against. The sign-in
        // is done here and not in the constructor because ASSERT macros need a function returning
        // void, and a fatal failure in SetUp keeps the test body from running.
        if (!std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).starts_with("LoggedOut"))
            signIn();
    }
    void open()
    {
        delegate.navigation->pushViewController(screen, false);
        runFor(0.01);
    }
    void close()
    {
        delegate.navigation->popViewController(false);
        runFor(0.01);
    }
    // Goes the way of a user's tap on the tab bar. Index 1 is the judge detail and index 2 the
    // performer detail.
    void chooseTab(int index)
    {
        screen->tabBarController->userSelectedTab(index);
        runFor(0.01);
    }
    UserAchievementList& achievementList() { return achievements.userAchievementList(); }
    const PSLServerPrefs& serverPrefs() { return *appDelegate.serverPrefs(); }

    // Stays null in the LoggedOut tests, which skip signIn().
    std::unique_ptr<GameServer> server;
    RecordingStatsDelegate delegate;
    std::shared_ptr<PSLMyStatsController> screen;
};

TEST_F(Stats, LoggedOutShowsTheLoginViewForThePlayerOnly)
{
    open();
    chooseTab(1);
    EXPECT_FALSE(screen->judgeDetail->needLoginView->isHidden());
    EXPECT_TRUE(screen->judgeDetail->userStatsTableView->isHidden());
    chooseTab(2);
    EXPECT_FALSE(screen->performerDetail->needLoginView->isHidden());
    // Both detail tabs have appeared by now, so an empty log shows that the login check comes
    // before any list is requested.
    EXPECT_TRUE(lists.downloadLog.empty());

    // Another user's detail still loads.
    PSLUserDetailController& other = *controller.screens.worldRankings->judgeDetailController;
    other.setUser(makeUser(77, "Zed", "FR"));
    // This detail controller is never pushed, so its appearance is called by hand. The user was
    // set first, since the appearance decides by the user whether to ask for a login and which
    // list to fetch.
    other.viewWillAppear(false);
    EXPECT_TRUE(other.needLoginView->isHidden());
    EXPECT_EQ(dynamic_cast<PSLJudgeDetailController&>(other).judgingSessionsLabel()->text, "Judging Sessions");
    EXPECT_EQ(lists.downloadLog, (std::vector<std::string>{"sessions of user 77"}));
}

TEST_F(Stats, PlayersListsAreFetchedOnEveryAppearanceAnothersOnlyWhenNotHeld)
{
    open();
    chooseTab(1);
    EXPECT_EQ(screen->judgeDetail->judgingSessionsLabel()->text, "My Judging Sessions");
    // The first request is answered with success, so the second log entry comes from the new
    // appearance and is not a retry after a failure. The judge tab is still selected when the
    // screen is opened again.
    lists.completeNext(makeList<JudgingSessionList>(std::vector{makeSession(5, "Aria", {"a", "b", "c"}, 2)}));
    close();
    open();
    EXPECT_EQ(lists.downloadLog, (std::vector<std::string>{"sessions of user 1", "sessions of user 1"}));

    auto& other = dynamic_cast<PSLPerformerDetailController&>(*controller.screens.worldRankings->performerDetailController);
    other.setUser(makeUser(77, "Zed", "FR"));
    other.viewWillAppear(false);
    EXPECT_EQ(other.performancesLabel()->text, "Performances");
    // Drops the unanswered requests and then places the list for user 77 directly among the held
    // ones. The next appearance has to find it there and add nothing to the log.
    lists.pending.clear();
    lists.performancesByUser[77] = makeList<PerformanceList>(std::vector{makePerformance(3, "Tide", "Zed", 2)});
    other.viewWillAppear(false);
    EXPECT_EQ(lists.downloadLog.back(), "performances of user 77") << "asked once, while not held";
    EXPECT_EQ(std::count(lists.downloadLog.begin(), lists.downloadLog.end(), "performances of user 77"), 1);
    EXPECT_EQ(other.numPerformancesLabel()->text, "1");
    EXPECT_EQ(other.user()->performances, 1u) << "another user's snapshot takes the list's count";
}

TEST_F(Stats, CountsRowsAndChoices)
{
    open();
    chooseTab(1);
    auto& judge = *screen->judgeDetail;
    EXPECT_TRUE(judge.judgingSessionsLoadingIndicator()->isAnimating());
    EXPECT_EQ(judge.userStatsTableView->numberOfRows(), 1) << "the statistics block alone";
    // Seven sessions against a recorded 12: the label must change to the list's length. Row 0 of
    // the table is the statistics block, so the table grows to 1 + 7 = 8 rows and row n shows
    // session 200 + n - 1.
    std::vector<std::shared_ptr<JudgingSessionMetaData>> seven;
    for (uint32_t i = 0; i < 7; ++i)
        seven.push_back(makeSession(200 + i, "Song " + std::to_string(i), {"a", "b", "c"}, 3.5f));
    lists.completeNext(makeList<JudgingSessionList>(seven));
    EXPECT_FALSE(judge.judgingSessionsLoadingIndicator()->isAnimating());
    EXPECT_EQ(judge.numJudgingSessionsLabel()->text, "7") << "the list's length, whatever the record said";
    EXPECT_EQ(judge.numBailsLabel()->text, "2");
    EXPECT_EQ(judge.userStatsTableView->numberOfRows(), 8);
    PSLPerformanceCellView* row = rowView(*judge.userStatsTableView, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->topText(), "Song 0");
    EXPECT_EQ(row->bottomText(), "ID# 200");
    // The rating of 3.5 is cut to three stars, not rounded to four.
    EXPECT_EQ(row->stars(), 3);

    chooseRow(*judge.userStatsTableView, 0); // the block only deselects
    chooseRow(*judge.userStatsTableView, 2);
    // The hand-over comes later than 0.105 s and no later than 0.115 s after the choice. Row 2 is
    // session 201, and since it is the only call recorded, the choice of row 0 has led to nothing.
    runFor(0.105);
    EXPECT_TRUE(delegate.calls.empty());
    runFor(0.01);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"session 201"}));

    chooseTab(2);
    // The waiting request is now one for performances, so it takes the answer call for that list
    // type. The list of one replaces the recorded 9 in the label, while the chicken exits still
    // come from the record.
    lists.completeNextWithPerformances(makeList<PerformanceList>(std::vector{makePerformance(61, "Tide", "me", 4.2f)}));
    auto& performer = *screen->performerDetail;
    EXPECT_EQ(performer.numPerformancesLabel()->text, "1");
    EXPECT_EQ(performer.numChickenExitsLabel()->text, "1");
    row = rowView(*performer.userStatsTableView, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->topText(), "Tide");
    EXPECT_EQ(row->bottomText(), "");
    EXPECT_EQ(row->stars(), 4);
    chooseRow(*performer.userStatsTableView, 1);
    runFor(0.2);
    EXPECT_EQ(delegate.calls.back(), "performance 61");
}

TEST_F(Stats, AlignmentTexts)
{
    struct Case {
        uint32_t value;
        std::string text;
    };
    // Each pair holds the lowest and highest value of a band: 0 to 32, 33 to 65 and 66 to 100.
    // Moving a limit by one makes a case fail.
    const Case cases[] = {{0, serverPrefs().judgeAlign1()},  {32, serverPrefs().judgeAlign1()},
                          {33, serverPrefs().judgeAlign2()}, {65, serverPrefs().judgeAlign2()},
                          {66, serverPrefs().judgeAlign3()}, {100, serverPrefs().judgeAlign3()}};
    // If neighbouring texts were equal, the cases at the band limits would pass whichever band was
    // picked.
    ASSERT_NE(serverPrefs().judgeAlign1(), serverPrefs().judgeAlign2());
    ASSERT_NE(serverPrefs().judgeAlign2(), serverPrefs().judgeAlign3());
    open();
    for (const Case& c : cases) {
        lists.mainUser->alignmentValue = c.value;
        // The label is filled when the judge tab appears, so the tab is left and chosen again
        // after each change of the value.
        chooseTab(0);
        chooseTab(1);
        EXPECT_EQ(screen->judgeDetail->alignmentLabel->text, c.text) << c.value;
    }
}

TEST_F(Stats, OneAppearancePerTabSwitch)
{
    auto counting = std::make_shared<CountingTab>();
    open();
    auto tabs = screen->tabBarController->viewControllers();
    // The counter takes the place of the tab at index 0. The exact totals below show that putting
    // it there counts as no appearance and that each return to it counts once, not twice.
    tabs[0] = counting;
    screen->tabBarController->setViewControllers(tabs);
    chooseTab(1);
    chooseTab(0);
    EXPECT_EQ(counting->appearances, 1);
    chooseTab(2);
    chooseTab(0);
    EXPECT_EQ(counting->appearances, 2);
    screen->viewWillAppear(false);
    EXPECT_EQ(counting->appearances, 3) << "the screen's appearance reaches the selected tab";
}

TEST_F(Stats, OfflineVisitLeavesTheSavedRecordAlone)
{
    // The record is saved to its file as the application saves it at the
    // end; an offline visit (downloads failing, nothing held) must not
    // change what is saved.
    const auto home = std::filesystem::temp_directory_path() / ("i45_stats_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    // Set before the first save and kept until the record has been read back, so saving and
    // loading work under the same home.
    setenv("PETAL_HOME", home.c_str(), 1);
    ASSERT_TRUE(saveObjectPropertiesToFile(*lists.mainUser, MAIN_USER_STATS_FILENAME));

    open();
    chooseTab(1);
    EXPECT_EQ(screen->judgeDetail->numJudgingSessionsLabel()->text, "12") << "the saved count while nothing is held";
    // Each tab sends its own request on appearing, so each one is failed in turn: first the judged
    // sessions, then the performances.
    lists.failNext();
    chooseTab(2);
    lists.failNext();
    EXPECT_EQ(screen->performerDetail->numPerformancesLabel()->text, "9");
    // Online again, the judged list arrives: shown, still not written.
    chooseTab(1);
    lists.completeNext(makeList<JudgingSessionList>(std::vector{makeSession(5, "Aria", {"a", "b", "c"}, 2)}));
    EXPECT_EQ(screen->judgeDetail->numJudgingSessionsLabel()->text, "1");
    // Saves the player's record as the visit left it. Had the screen written the list's length
    // into it, the file would now say 1 instead of 12. Another user's snapshot does take the
    // list's count, so the two cases must stay apart.
    ASSERT_TRUE(saveObjectPropertiesToFile(*lists.mainUser, MAIN_USER_STATS_FILENAME));

    // A fresh object, so the numbers checked below can only come from the file.
    UserStats saved;
    ASSERT_TRUE(loadObjectPropertiesFromFile(saved, MAIN_USER_STATS_FILENAME));
    EXPECT_EQ(saved.performancesJudged, 12u);
    EXPECT_EQ(saved.performances, 9u);
    unsetenv("PETAL_HOME");
    std::filesystem::remove_all(home);
}

TEST_F(Stats, AchievementsReloadWhenTheyChange)
{
    open();
    EXPECT_EQ(screen->achievementsTableView->numberOfRows(), 3);
    // The list is changed behind the screen's back; the table follows when
    // achievementsListUpdated() is called.
    achievementList().objects.push_back(std::make_shared<UserAchievement>());
    screen->achievementsListUpdated();
    EXPECT_EQ(screen->achievementsTableView->numberOfRows(), 4);
    screen->home();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"home"}));
}

TEST_F(Stats, Pictures)
{
    open();
    runFor(0.1);
    EXPECT_TRUE(matchesGolden(golden("my_stats_achievements.png"), 320, 480, drawScreen()));
    chooseTab(1);
    // Answered before drawing, so the picture shows session rows and not the loading state.
    lists.completeNext(makeList<JudgingSessionList>(
        std::vector{makeSession(5, "Moon River", {"a", "b", "c"}, 2), makeSession(6, "Tide", {"a", "b", "c"}, 4)}));
    runFor(0.1);
    EXPECT_TRUE(matchesGolden(golden("my_stats_judge.png"), 320, 480, drawScreen()));
}

} // namespace
