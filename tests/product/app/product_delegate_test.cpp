// The product's delegate: the Arena prompts on the main loop's clock, the
// start-up badge, the play and globe messages, the song lists and the main
// user's statistics at termination.
#include "delegate_fixture.h"

#include "PSLAccountManager.h"
#include "PSLDataManager.h"
#include "PSLRuruBridgeDelegateImpl.h"
#include "PSLServerEventBadge.h"
#include "GlobeAppOutlets.h"
#include "PSLServerPrefs.h"
#include "TQPropertyLists.h"
#include "UIAlertView.h"
#include "gl_target.h"

#include <filesystem>
#include <fstream>
#include "set_up_skip.h"

namespace {

UIAlertView* prompt(PSLAppDelegate& d) { return d.arenaPrompt().get(); }

TEST_F(DelegateTest, NoToTheJudgeInvitationSilencesItForFiveMinutes)
{
    PSLAppDelegate& d = make();
    const double start = clock.now();
    d.askUserToBeJudge();
    ASSERT_NE(prompt(d), nullptr);
    EXPECT_EQ(prompt(d)->title(), "Judges needed");
    EXPECT_EQ(prompt(d)->message(), "Would you like to be a judge on the Arena?");
    EXPECT_EQ(prompt(d)->buttonTitleAtIndex(0), "no");
    EXPECT_EQ(prompt(d)->buttonTitleAtIndex(1), "yes");
    EXPECT_EQ(d.alertMode, PSLAppDelegate::kJudgePrompt);
    EXPECT_EQ(d.alertState, TQAppDelegate::kAlertShown);
    tapButton("no");
    EXPECT_EQ(d.alertMode, PSLAppDelegate::kNoPrompt);
    EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
    EXPECT_FALSE(d.alertJudgeActive());

    // Another server event 10 s later: nothing, and no retry either.
    loop.runUntil(start + 10);
    d.askUserToBeJudge();
    EXPECT_EQ(prompt(d), nullptr);
    EXPECT_TRUE(d.alertJudgeActive()) << "the request counts as made";
    loop.runUntil(start + 299);
    EXPECT_TRUE(panels().empty());
    // The performance notice has its own pause.
    d.askUserToWatchPerformance();
    ASSERT_NE(prompt(d), nullptr);
    EXPECT_EQ(prompt(d)->title(), "Performance");
    EXPECT_EQ(prompt(d)->message(), "Your performance has been judged. Go to arena to view?");
    tapButton("no");
    // After 300 s the invitation shows again.
    loop.runUntil(start + 300);
    d.askUserToBeJudge();
    ASSERT_NE(prompt(d), nullptr);
    EXPECT_EQ(prompt(d)->title(), "Judges needed");
    tapButton("yes");
    EXPECT_EQ(ui.judging, 1);
    EXPECT_EQ(ui.observing, 0);
}

// While an alert shows or the user is busy, a prompt waits in 3 s steps.
TEST_F(DelegateTest, PromptsWaitInThreeSecondStepsWhileTheUserIsBusy)
{
    PSLAppDelegate& d = make();
    PSLController& controller = PSLController::getInstance();
    const double start = clock.now();
    controller.judgeRequested = true; // busy
    d.askUserToWatchPerformance();
    d.askUserToWatchPerformance(); // a second event: still one prompt
    EXPECT_EQ(prompt(d), nullptr);
    loop.runUntil(start + 5.9);
    EXPECT_EQ(prompt(d), nullptr);
    controller.judgeRequested = false;
    loop.runUntil(start + 5.99);
    EXPECT_EQ(prompt(d), nullptr) << "shown before its step";
    loop.runUntil(start + 6.0);
    ASSERT_NE(prompt(d), nullptr);
    EXPECT_EQ(prompt(d)->title(), "Performance");
    tapButton("yes");
    EXPECT_EQ(ui.observing, 1);
    loop.runFor(10);
    EXPECT_TRUE(panels().empty()) << "one prompt for both events";

    // An alert up: the invitation waits for it.
    auto other = std::make_shared<UIAlertView>("Other", "", nullptr, "OK");
    d.showAlert(other);
    const double t = clock.now();
    d.askUserToBeJudge();
    EXPECT_EQ(prompt(d), nullptr);
    tapButton("OK");
    loop.runUntil(t + 2.99);
    EXPECT_EQ(prompt(d), nullptr);
    loop.runUntil(t + 3.0);
    EXPECT_NE(prompt(d), nullptr);
}

// The delegate on the main loop is the application the process's mode
// controller reaches: at the instrument its animation makes the user busy,
// its preferences are the ones the Petal reads, and the end of a preview
// reaches its main controller. Gone, it leaves the idle outlets behind.
TEST_F(DelegateTest, TheModeControllerReachesTheProcesssDelegate)
{
    PSLAppDelegate& d = make();
    PSLController& controller = PSLController::getInstance();
    PSLPrefs prefs;
    d.appPrefs = &prefs;
    EXPECT_EQ(controller.playPrefs(), &prefs);
    d.startAnimation();
    EXPECT_TRUE(controller.isUserBusy());
    d.stopAnimation();
    EXPECT_FALSE(controller.isUserBusy());

    controller.afterSplashScreen();
    controller.getBridgeDelegate()->previewEnded();
    EXPECT_EQ(ui.previews, 1);

    delegate.reset();
    EXPECT_EQ(controller.playPrefs(), nullptr);
    controller.getBridgeDelegate()->previewEnded();
    EXPECT_EQ(ui.previews, 1);
}

// The globe's alignment words are those of the server settings the
// application holds (here those a server sent the run before), not the
// built-in ones.
TEST_F(DelegateTest, TheGlobesAlignmentWordsComeFromTheServerSettings)
{
    std::ofstream(PSLServerPrefs().getFilePath())
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>judgeAlign1</key><string>Stern</string><key>judgeAlign2</key><string>Even</string>"
           "<key>judgeAlign3</key><string>Kind</string></dict></plist>\n";
    make();
    GlobeAppOutlets globe;
    EXPECT_EQ(globe.judgeAlign(0) + "/" + globe.judgeAlign(1) + "/" + globe.judgeAlign(2), "Stern/Even/Kind");
}

TEST_F(DelegateTest, TheObserveErrorIsDroppedWhileAnotherAlertShows)
{
    PSLAppDelegate& d = make();
    auto other = std::make_shared<UIAlertView>("Other", "", nullptr, "OK");
    d.showAlert(other);
    d.noPerformanceFoundInObserve();
    EXPECT_EQ(prompt(d), nullptr);
    tapButton("OK");
    loop.runFor(60);
    EXPECT_TRUE(panels().empty()) << "no retry";

    d.noPerformanceFoundInObserve();
    ASSERT_NE(prompt(d), nullptr);
    EXPECT_EQ(prompt(d)->title(), "Observe Error");
    EXPECT_EQ(prompt(d)->message(), "Performance could not be found!");
    EXPECT_EQ(prompt(d)->numberOfButtons(), 1);
    tapButton("ok");
    EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
    EXPECT_EQ(d.alertMode, PSLAppDelegate::kNoPrompt);
}

// Entering the instrument takes an invitation off the screen; later alerts
// are not held back by it.
TEST_F(DelegateTest, KillPopupsTakesTheInvitationAwayAndLeavesNoStateBehind)
{
    PSLAppDelegate& d = make();
    d.killPopups(); // nothing up: nothing happens
    d.askUserToBeJudge();
    std::shared_ptr<UIAlertView> shown = d.arenaPrompt();
    ASSERT_NE(shown, nullptr);
    // Message 1001 while it shows changes the mode, not the prompt.
    d.receiveMsg(1001);
    EXPECT_EQ(prompt(d), shown.get());
    EXPECT_EQ(PSLController::getInstance().getMode(), PSLController::kPlayMode);
    d.killPopups();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_EQ(prompt(d), nullptr);
    EXPECT_EQ(d.currentAlertView, nullptr);
    EXPECT_FALSE(d.alertJudgeActive());
    EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
    EXPECT_EQ(d.alertMode, PSLAppDelegate::kNoPrompt);
    EXPECT_EQ(ui.judging, 0);
    auto next = std::make_shared<UIAlertView>("Next", "", nullptr, "OK");
    d.showAlert(next);
    EXPECT_TRUE(next->isVisible());
}

// The globe loads its drawing on the first switch: a drawing context is current.
TEST_F(DelegateTest, PlayAndGlobeMessagesSwitchModeAndOrientation)
{
    std::string error;
    std::unique_ptr<GLTarget> target = makeHeadlessTarget(320, 480, error);
    if (!target)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << error;
    target->bind();
    PSLAppDelegate& d = make();
    struct Step {
        int msg, orientation, mode;
    } steps[] = {
        {1002, UIInterfaceOrientationLandscapeRight, PSLController::kGlobeMode},
        {1001, UIInterfaceOrientationPortrait, PSLController::kPlayMode},
        {1002, UIInterfaceOrientationLandscapeRight, PSLController::kGlobeMode},
    };
    for (const Step& step : steps) {
        d.receiveMsg(step.msg);
        EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation, step.orientation) << step.msg;
        EXPECT_EQ(PSLController::getInstance().getMode(), step.mode) << step.msg;
    }
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
    PSLController::getInstance().goPlayMode();
}

TEST_F(DelegateTest, TheStartupBadgeIsAsWideAsItsNumberAndNeedsAnAccount)
{
    EXPECT_EQ(PSLAppDelegate::badgeWidth(7), 22);
    EXPECT_EQ(PSLAppDelegate::badgeWidth(12), 30);
    EXPECT_EQ(PSLAppDelegate::badgeWidth(100), 38);

    PSLAppDelegate& d = make();
    PSLAccountManager& accounts = PSLAccountManager::defaultInstance();
    ASSERT_FALSE(accounts.hasCachedAccountCredentials());
    d.showServerStartupEvent(7);
    EXPECT_EQ(d.serverEventImageView, nullptr) << "no account: no badge";
    EXPECT_TRUE(ui.inbox.empty());
}

// The rebuilt list keeps the user's order and takes each song's record from
// the new list when it has one.
TEST_F(DelegateTest, RebuildingMySongsKeepsTheOrderAndReplacesRecordsById)
{
    auto song = [](std::uint32_t id, const std::string& name) {
        auto s = std::make_shared<SongMetaData>();
        s->objID = id;
        s->name = name;
        return s;
    };
    SongsList fresh;
    fresh.objects = {song(1, "one new"), song(3, "three new"), song(4, "four")};
    ASSERT_TRUE(saveObjectPropertiesToFile(fresh, kSongsListFileName));
    PSLAppDelegate& d = make();
    d.mySongs = std::make_shared<SongsList>();
    d.mySongs->objects = {song(3, "three old"), song(2, "two old"), song(1, "one old")};
    d.rebuildMySongsListAfterDownload = true;
    d.reloadSongsList();
    std::vector<std::string> names;
    for (auto& entry : d.mySongs->objects)
        names.push_back(dynamic_cast<SongMetaData&>(*entry).name.value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"three new", "two old", "one new"}));
    EXPECT_FALSE(d.rebuildMySongsListAfterDownload);
    // Saved and read back when no rebuild is asked.
    d.saveMySongs();
    d.mySongs.reset();
    d.reloadSongsList();
    ASSERT_NE(d.mySongs, nullptr);
    ASSERT_EQ(d.mySongs->objects.size(), 3u);
    EXPECT_EQ(dynamic_cast<SongMetaData&>(*d.mySongs->objects[0]).name.value_or(""), "three new");
}

TEST_F(DelegateTest, TerminationSavesTheMainUsersStatistics)
{
    PSLAppDelegate& d = make();
    d.applicationDidFinishLaunching();
    PSLDataManager::defaultInstance().getMainUserStats()->tokens = 17;
    d.applicationWillTerminate();
    ASSERT_TRUE(std::filesystem::exists(home + "/" + MAIN_USER_STATS_FILENAME));
    PSLDataManager::defaultInstance().getMainUserStats()->tokens = 0;
    PSLDataManager::defaultInstance().loadMainUserStats();
    EXPECT_EQ(PSLDataManager::defaultInstance().getMainUserStats()->tokens, 17u);
}

} // namespace
