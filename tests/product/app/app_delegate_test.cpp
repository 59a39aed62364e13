// The delegate's launch, the engine being ready or ending early, the
// tutorial question, one alert at a time and the numeric messages.
#include "delegate_fixture.h"

#include "TQImageSequenceController.h"
#include "TQInfoViewControler.h"
#include "TQSessionStats.h"
#include "UIAlertView.h"

#include <fstream>

namespace {

// Looks at direct children only and compares addresses without following `child`, so it also
// serves to show that a view has been taken out.
bool hasSubview(const UIView& parent, const UIView* child)
{
    for (auto& sub : parent.subviews())
        if (sub.get() == child)
            return true;
    return false;
}

TEST_F(DelegateTest, LaunchCountsLoadsPreferencesShowsTheSplashAndGoesOnAMillisecondLater)
{
    // The preferences must be on disk before the launch reads them. The temporary stream closes at
    // the end of the statement, and the 62 is looked for again in `appPrefs->root` below.
    std::ofstream(home + "/appPrefs.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>root</key><integer>62</integer></dict></plist>";
    PSLAppDelegate& d = make();
    // The test supplies the splash view itself and follows it into `glView` and out again.
    d.splashView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    d.applicationDidFinishLaunching();

    // Compares the whole list, so the order counts as well: the launch is counted first, then the
    // preferences are loaded, then the splash goes up.
    EXPECT_EQ(logLines("launch: "),
              (std::vector<std::string>{"launch: app_launches", "launch: preferences loaded", "launch: splash"}));
    EXPECT_EQ(d.getStats()->getUsageForSession("app_launches"), 1);
    ASSERT_NE(d.appPrefs, nullptr);
    EXPECT_EQ(d.appPrefs->root, 62u);
    EXPECT_EQ(d.m_helpScreens, 3);
    EXPECT_NE(d.networkManager(), nullptr);
    EXPECT_EQ(ui.launches, 1);
    EXPECT_TRUE(hasSubview(*d.glView, d.splashView.get()));

    // Without programs the views attach at once after the splash step.
    loop.runFor(0.0009);
    EXPECT_TRUE(hasSubview(*d.glView, d.splashView.get())) << "too early";
    EXPECT_FALSE(hasSubview(*d.glView, ui.navigationView.get()));
    // 0.9 ms and 0.2 ms make 1.1 ms, just past the one-millisecond step. The same run must both
    // take the splash out and put the navigation view in.
    loop.runFor(0.0002);
    EXPECT_FALSE(hasSubview(*d.glView, d.splashView.get()));
    EXPECT_TRUE(d.splashView->isHidden());
    EXPECT_TRUE(hasSubview(*d.glView, ui.navigationView.get()));
    EXPECT_EQ(ui.postRurus, 0) << "no background job starts without the engine";
}

// The tutorial is offered once the engine is ready, only to a user who has
// not watched it and has seen the globe at most twice.
TEST_F(DelegateTest, ReadyOffersTheTutorialOnlyToANewUser)
{
    // The second and fourth rows sit on either side of the limit: two globe views still get the
    // offer, three do not. The third shows that one watched tutorial is enough to drop it.
    struct Case {
        int watched, globeViews;
        bool offered;
    } cases[] = {{0, 0, true}, {0, 2, true}, {1, 0, false}, {0, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "watched " << c.watched << " globe views " << c.globeViews);
        PSLAppDelegate& d = make();
        // The counters are set before `ruruReady`, which decides on the question from them.
        d.getStats()->trackDelta("tutorialsWatched", c.watched);
        d.getStats()->trackDelta("globeViews", c.globeViews);
        d.ruruReady();
        const std::vector<UIModalButtonsView*> shown = panels();
        if (c.offered) {
            // Fatal, since `shown[0]` is read next.
            ASSERT_EQ(shown.size(), 1u);
            auto* sheet = dynamic_cast<UIActionSheet*>(shown[0]);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->title(), "Would you like to see a tutorial?\n(you can also access it from the info screen)");
            EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Yes");
            EXPECT_EQ(sheet->buttonTitleAtIndex(1), "No");
            EXPECT_EQ(d.alertState, TQAppDelegate::kAlertTutorial);
            // Location is held back while the question is open. Tapping "No" releases it; without
            // a question it must be released by the time `ruruReady` returns, so the check after
            // the branches covers both ways.
            EXPECT_TRUE(d.needsGpsInit);
            tapButton("No");
            EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        EXPECT_FALSE(d.needsGpsInit) << "the tutorial is over: location starts";
        EXPECT_EQ(ui.postRurus, 1);
        // The recorder is shared by the four rows, so its count goes back to zero for the next.
        ui.postRurus = 0;
        // The old delegate goes first, then the shared background thread, and the next row's
        // `make` starts with neither.
        delegate.reset();
        TQBackgroundThread::shutdownSharedBackgroundThread();
    }
}

// "Yes" opens the help; the next start does not ask again.
TEST_F(DelegateTest, TheTutorialQuestionComesOnlyOnTheFirstRun)
{
    {
        // The first run has its own block, so its delegate is not touched once the second has been
        // made.
        PSLAppDelegate& d = make();
        d.applicationDidFinishLaunching();
        d.ruruReady();
        ASSERT_EQ(panels().size(), 1u);
        tapButton("Yes");
        // The help becomes the current subview and hangs in `glView`. Message 300 must clear the
        // pointer again.
        EXPECT_EQ(d.currentSubView, d.helpController->view().get());
        EXPECT_TRUE(hasSubview(*d.glView, d.currentSubView));
        d.receiveMsg(300); // the help's end
        EXPECT_EQ(d.currentSubView, nullptr);
        // Ends the first run properly before the second delegate is made.
        d.applicationWillTerminate();
    }
    PSLAppDelegate& again = make();
    // The same launch and ready calls as in the first run, so the missing question can come only
    // from what that run left behind.
    again.applicationDidFinishLaunching();
    again.ruruReady();
    EXPECT_TRUE(panels().empty());
    EXPECT_EQ(again.alertState, TQAppDelegate::kAlertNone);
}

// The engine ending before it was ready: the audio alert (its text by the
// orientation), and the application goes on as if ready, once.
TEST_F(DelegateTest, TheEngineEndingBeforeReadyShowsTheAudioAlertAndStillAttaches)
{
    // The landscape text is the shorter one: it leaves out the sentence explaining the cause and
    // keeps the request to restart.
    struct Case {
        int orientation;
        const char* message;
    } cases[] = {
        {UIInterfaceOrientationPortrait,
         "Petal Slidehorn is unable to work correctly while music is playing or a phone call is active. Please "
         "restart Petal Slidehorn after pausing the current track or finishing the current phone call. "},
        {UIInterfaceOrientationLandscapeRight,
         "Please restart Petal Slidehorn after pausing the current track or finishing the current phone call. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // A fresh recorder for each orientation, so its counts start from zero.
        ui = RecordingMainController();
        PSLAppDelegate& d = make();
        // Set before `ruruFinished`, which picks the text by the orientation it finds.
        UIApplication::sharedApplication().statusBarOrientation = c.orientation;
        d.ruruFinished();
        // The captured log is not emptied between the rows. The pointer difference is the row's
        // index, so one line is expected in the first row and two in the second.
        EXPECT_EQ(logLines("ruru finished prematurely").size(), 1u + (&c - cases));
        const std::vector<UIModalButtonsView*> shown = panels();
        ASSERT_EQ(shown.size(), 1u);
        auto* alert = dynamic_cast<UIAlertView*>(shown[0]);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Unable to initialize audio");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Continue");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Quit");
        // Set although the engine has ended: the application counts as ready from here on, and the
        // `ruruReady` below must not start the background jobs a second time.
        EXPECT_TRUE(d.m_ruruReady);
        // No launch was run in this test, so it is `ruruFinished` itself that attaches the
        // navigation view.
        EXPECT_TRUE(hasSubview(*d.glView, ui.navigationView.get()));
        EXPECT_EQ(ui.postRurus, 1) << "the background jobs start";
        // A later ready does nothing more.
        d.ruruReady();
        EXPECT_EQ(ui.postRurus, 1);
        tapButton("Continue");
        EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
        EXPECT_TRUE(panels().empty());
        // The application object is shared, so the orientation is put back for whatever runs next.
        UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
    }
}

// Alerts requested while one shows wait, polling every second.
TEST_F(DelegateTest, TwoAlertsInARowShowOneAtATimeASecondApart)
{
    // The second alert looks again at 1, 2 and 3 seconds after its request. Dismissing the first
    // at 0.5 lets it in at 1.0, and at 2.5 at 3.0. In the middle row the look at 1.0 comes just
    // before the tap and still finds the first alert, so the second waits until 2.0.
    struct Case {
        double dismissFirstAt, secondShownAt;
    } cases[] = {{0.5, 1.0}, {1.0, 2.0}, {2.5, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dismissFirstAt);
        PSLAppDelegate& d = make();
        // Times are taken from here because the clock runs on from one row to the next.
        const double start = clock.now();
        auto first = std::make_shared<UIAlertView>("First", "", nullptr, "OK");
        auto second = std::make_shared<UIAlertView>("Second", "", nullptr, "OK");
        d.showAlert(first);
        d.showAlert(second);
        EXPECT_TRUE(first->isVisible());
        EXPECT_FALSE(second->isVisible());
        EXPECT_EQ(d.alertState, TQAppDelegate::kAlertShown);
        loop.runUntil(start + c.dismissFirstAt);
        tapButton("OK");
        EXPECT_FALSE(first->isVisible());
        // A waiting alert does not count as shown: between the two the state is back to none.
        EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
        // Ten milliseconds short of the expected look, so an alert that came up right after the
        // dismissal would be caught.
        loop.runUntil(start + c.secondShownAt - 0.01);
        EXPECT_FALSE(second->isVisible()) << "shown too early";
        loop.runUntil(start + c.secondShownAt);
        EXPECT_TRUE(second->isVisible());
        tapButton("OK");
        EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
    }
}

// The alert's own delegate still hears the answer through the interceptor.
TEST_F(DelegateTest, AnAlertsOwnDelegateHearsItsAnswer)
{
    // Keeps every index it is told, so comparing with a list of one also shows that each call came
    // exactly once.
    struct Recorder : UIAlertViewDelegate {
        std::vector<int> clicked, dismissed;
        void clickedButtonAtIndex(UIAlertView*, int index) override { clicked.push_back(index); }
        void didDismissWithButtonIndex(UIAlertView*, int index) override { dismissed.push_back(index); }
    } recorder;
    PSLAppDelegate& d = make();
    auto alert = std::make_shared<UIAlertView>("Question", "", &recorder, "no", std::vector<std::string>{"yes"});
    d.showAlert(alert);
    // "no" is the cancel button with index 0, so "yes" has index 1.
    tapButton("yes");
    EXPECT_EQ(recorder.clicked, std::vector<int>{1});
    EXPECT_EQ(recorder.dismissed, std::vector<int>{1});
    EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
}

TEST_F(DelegateTest, UnknownMessagesAndTheInfoAndSettingsMessagesOpenNothing)
{
    PSLAppDelegate& d = make();
    d.applicationDidFinishLaunching();
    // Lets the one-millisecond splash step finish first; otherwise the number of subviews could
    // change for reasons unrelated to the messages.
    loop.runFor(0.01);
    const size_t views = d.glView->subviews().size();
    const int mode = PSLController::getInstance().getMode();
    // The messages go to the same delegate one after another and are compared with the state
    // before the first, so a leftover from one would also show up in the next.
    for (int msg : {1003, 99, 0, -1, 50, 1004, 1007}) {
        SCOPED_TRACE(msg);
        d.receiveMsg(msg);
        EXPECT_EQ(d.glView->subviews().size(), views);
        EXPECT_EQ(d.currentSubView, nullptr);
        EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation, UIInterfaceOrientationPortrait);
        EXPECT_EQ(PSLController::getInstance().getMode(), mode);
        EXPECT_TRUE(panels().empty());
    }
}

} // namespace
