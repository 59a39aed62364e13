// The main controller's navigation rules for every kind of screen, its
// bars, the bottom bar's glow, the navigation actions, the more-products
// screen and the way back.
#include "GlobeAppOutlets.h"
#include "PSLAchievementCellView.h"
#include "UIAlertView.h"
#include "main_controller_fixture.h"

#include <cmath>
#include <functional>
#include <optional>

namespace {

using Screens = LocalUIScreens;

// One row of the rules table: which screen is shown, in what state, and what should be seen
// afterwards. The flags describe the settled state, once fades have ended, while modeCalls is
// compared straight after the push.
struct ScreenCase {
    const char* name;
    // A pointer to a member, so the table names a screen without holding one; it is resolved
    // against the controller's own screens inside the loop.
    std::shared_ptr<UIViewController> Screens::*screen;
    bool inPerformance;
    std::vector<std::string> modeCalls; // mode switches and drawn frames, in order
    bool topBar;
    bool drawBar; // read only when the top bar shows
    bool bottomBar;
    bool openGL; // the navigation view comes off, animation and audio run
    bool accountScreen;
};

} // namespace

// Each kind of screen pushed over another screen: the mode controller's
// switch and the frame drawn with it, the top bar and its background, the
// bottom bar, the navigation view, the animation, the audio, the Arena
// timer, the busy flag and the status bar orientation.
TEST_F(MainControllerTest, NavigationRulesForEveryKindOfScreen)
{
    // The instrument appears twice because inPerformance alone changes its mode call, and no frame
    // is then expected. The judge and observe rows expect the globe mode and one frame first and
    // their own mode after that, so the order within each list matters.
    const std::vector<ScreenCase> cases = {
        {"home", &Screens::home, false, {"goPlayMode", "drawView"}, false, false, false, false, false},
        {"play song", &Screens::playSong, false, {"goPlayMode", "drawView"}, true, true, false, false, false},
        {"instrument", &Screens::instrument, false, {"goPlayMode", "drawView"}, false, false, true, true, false},
        {"instrument performing", &Screens::instrument, true, {"goPerformSongMode"}, false, false, true, true, false},
        {"arena", &Screens::arena, false, {"goGlobeMode", "drawView"}, true, false, false, false, false},
        {"perform", &Screens::perform, false, {"goGlobeMode", "drawView"}, true, true, false, false, false},
        {"judge", &Screens::arenaInteraction, false, {"goGlobeMode", "drawView", "goJudgeSongMode"}, false, false,
         false, true, false},
        {"observe", &Screens::observeInteraction, false, {"goGlobeMode", "drawView", "goObserveJudgeSongMode"}, false,
         false, false, true, false},
        {"performer observe", &Screens::performerObserveInteraction, false,
         {"goGlobeMode", "drawView", "goPerformerObserveSongMode"}, false, false, false, true, false},
        {"account", &Screens::registerScreen, false, {}, true, true, false, false, true},
        {"plain", &Screens::help, false, {}, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From a screen with the top bar shown, so both fades are seen.
        controller.nav->pushViewController(controller.screens.settings, false);
        settle();
        // Set before the screen changes, because the mode is chosen during the push.
        controller.inPerformance = c.inPerformance;
        // Starts as the opposite of the expected value, so the check below passes only if the push
        // itself changes it: false before an account screen, true before the others.
        modeController.screenShown = !c.accountScreen;
        log.clear();

        auto screen = controller.screens.*c.screen;
        // Home is the root of the stack, so it is reached by popping the settings screen rather
        // than by pushing home a second time.
        if (screen == controller.screens.home)
            controller.nav->popToRootViewController(false);
        else
            controller.nav->pushViewController(screen, false);
        // Checked before settling: the mode switches and the frame belong to the push itself and
        // mustn't wait for the transition to end.
        EXPECT_EQ(calls({"go", "drawView"}), c.modeCalls);
        EXPECT_EQ(modeController.screenShown, c.accountScreen);
        settle();

        // From here on the settled state is read, since the bars fade in and out over time.
        EXPECT_EQ(controller.navBar->alpha(), c.topBar ? 1.0 : 0.0);
        if (c.topBar) {
            EXPECT_EQ(controller.navBar->drawBar(), c.drawBar);
        }
        EXPECT_EQ(bottomBarOnGLView(), c.bottomBar);
        if (c.bottomBar) {
            EXPECT_EQ(controller.fakeNavBar->alpha(), 1.0);
        }
        EXPECT_EQ(navOnGLView(), !c.openGL);
        EXPECT_EQ(appDelegate.animating, c.openGL);
        EXPECT_EQ(calls({"soft"}), std::vector<std::string>{c.openGL ? "softResumeRuru" : "softPauseRuru"});
        // The instrument stops the Arena timer, whether performing or not. The judge and observe
        // screens also run OpenGL and audio, yet they start it, so the timer doesn't follow the
        // openGL column.
        EXPECT_EQ(calls({"startArenaTimer", "stopArenaTimer"}),
                  std::vector<std::string>{screen == controller.screens.instrument ? "stopArenaTimer"
                                                                                    : "startArenaTimer"});
        EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation, UIInterfaceOrientationPortrait);

        // Cleared before going back, so that the return home and the next case run under the
        // ordinary rules.
        controller.inPerformance = false;
        controller.nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(MainControllerTest, StartScreenHasNoBarsAndTheNavigationViewOverTheDrawing)
{
    EXPECT_EQ(controller.nav->topViewController(), controller.home());
    EXPECT_EQ(controller.navBar->alpha(), 0.0);
    EXPECT_TRUE(navOnGLView());
    EXPECT_FALSE(bottomBarOnGLView());
    // The screens fill the window; the top bar lies over their top.
    EXPECT_EQ(navView()->frame(), CGRectMake(0, -44, 320, 524));
    // The navigation view starts 44 points above the window and is 524 high, so it ends at -44 +
    // 524 = 480, the window's bottom edge. A bar at y 44 inside it therefore lies at window y 0.
    EXPECT_EQ(controller.navBar->frame().origin.y, 44);
    EXPECT_EQ(controller.home()->view()->frame(), CGRectMake(0, 44, 320, 480));
}

TEST_F(MainControllerTest, ArenaMenuShowsTheGlobeThroughItsBarAndOtherScreensDoNot)
{
    controller.arena(nullptr);
    settle();
    EXPECT_EQ(controller.navBar->alpha(), 1.0);
    // The bar is shown (alpha 1) but without its background; the two are separate settings, and
    // alpha alone wouldn't tell the Arena menu from the notifications screen.
    EXPECT_FALSE(controller.navBar->drawBar());
    controller.notifications(nullptr);
    settle();
    EXPECT_TRUE(controller.navBar->drawBar());
}

TEST_F(MainControllerTest, ReturningFromTheInstrumentToTheLobbyDrawsOneFrameWithoutAnimating)
{
    // The stack becomes home, playSong, instrument, so the pop below uncovers playSong and not the
    // start screen.
    controller.nav->pushViewController(controller.screens.playSong, false);
    controller.nav->pushViewController(controller.screens.instrument, false);
    settle();
    ASSERT_TRUE(appDelegate.animating);
    log.clear();
    controller.nav->popViewController(true);
    settle();
    // No startAnimation may appear: the single drawView after goPlayMode supplies the picture, and
    // the animation stops after that frame has been drawn.
    EXPECT_EQ(calls({"go", "drawView", "startAnimation", "stopAnimation"}),
              (std::vector<std::string>{"goPlayMode", "drawView", "stopAnimation"}));
    EXPECT_FALSE(appDelegate.animating);
    EXPECT_FALSE(bottomBarOnGLView());
}

TEST_F(MainControllerTest, AudioStaysOnAfterACancelUntilTheScreenRulesAreToldOtherwise)
{
    // Without this flag, showing help pauses the audio, as the "plain" row of the rules table
    // expects. With it, neither a pause nor a resume may be logged.
    controller.leaveAudioOn = true;
    controller.help(nullptr);
    settle();
    EXPECT_TRUE(calls({"soft"}).empty());
}

// ---- the bottom bar ----

TEST_F(MainControllerTest, BottomBarShowsTheBackButtonOverTheInstrument)
{
    controller.nav->pushViewController(controller.screens.instrument, false);
    settle();
    // The bar is 150 by 44 points in the window's bottom left corner: 480 - 44 = 436.
    EXPECT_EQ(controller.fakeNavBar->frame(), CGRectMake(0, 436, 150, 44));
    // The back button comes from having the second item on top of the bar's stack, so this and the
    // title check below go together.
    EXPECT_EQ(controller.fakeNavBar->topItem(), controller.secondFakeItem.get());
    EXPECT_FALSE(controller.fakeNavBar->backButtonTitle().empty());
    EXPECT_FALSE(controller.fakeNavBar->drawBar());
}

TEST_F(MainControllerTest, BottomBarBackStopsFreePlay)
{
    // Set by hand, since pushing the screen directly skips whatever normally starts free play. The
    // back action has to clear the flag and stop the time count that goes with it.
    controller.inFreePlay = true;
    controller.nav->pushViewController(controller.screens.instrument, false);
    settle();
    log.clear();
    EXPECT_TRUE(controller.goBack());
    EXPECT_FALSE(controller.inFreePlay);
    EXPECT_EQ(calls({"stopCounting"}), std::vector<std::string>{"stopCounting freeplay_time"});
    // Shown again, the bar has its back button again.
    controller.showBottomNavBar();
    EXPECT_EQ(controller.fakeNavBar->topItem(), controller.secondFakeItem.get());
}

TEST_F(MainControllerTest, BottomBarTurnsForTheLandscapeGlobeAndBack)
{
    controller.fakeNavBar->setFrame(CGRectMake(0, 436, 150, 44));
    controller.rotateBottomNavBar(true);
    // The centre is half the height and half the width: 44 / 2 = 22 and 150 / 2 = 75. After a
    // quarter turn the bar covers x 0 to 44 and y 0 to 150.
    EXPECT_EQ(controller.fakeNavBar->center(), CGPointMake(22, 75));
    EXPECT_EQ(controller.fakeNavBar->transform(), CGAffineTransform::rotation(M_PI / 2));
    controller.rotateBottomNavBar(false);
    // Turned back, the centre is that of the original frame again: 0 + 75 and 436 + 22 = 458.
    EXPECT_EQ(controller.fakeNavBar->center(), CGPointMake(75, 458));
    EXPECT_TRUE(controller.fakeNavBar->transform().isIdentity());
}

TEST_F(MainControllerTest, JudgingMenuButtonFollowsTheGlobeExceptOnTheInstrumentsOwnUses)
{
    struct Case {
        const char* name;
        bool LocalUIController::*flag;
        bool shown;
    };
    // Of the four flags, inJudging alone lets the button show. The other three stand for uses of
    // the instrument in which the request is ignored.
    const std::vector<Case> cases = {{"judging", &LocalUIController::inJudging, true},
                                     {"preview", &LocalUIController::inPreview, false},
                                     {"practice", &LocalUIController::inPractice, false},
                                     {"performance", &LocalUIController::inPerformance, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar is taken off and made transparent before each case, so a bar left by the case
        // before can't pass for one shown by this call.
        controller.fakeNavBar->removeFromSuperview();
        controller.fakeNavBar->setAlpha(0);
        controller.*c.flag = true;
        log.clear();
        controller.showJudgingMenuButton(true);
        // The request is logged even in the cases where the bar then stays hidden, so the log line
        // doesn't show that the button appeared.
        EXPECT_EQ(calls({"log"}), std::vector<std::string>{"log showJudgingMenuButton: yes"});
        EXPECT_EQ(bottomBarOnGLView(), c.shown);
        EXPECT_EQ(controller.fakeNavBar->alpha(), c.shown ? 1.0 : 0.0);
        controller.*c.flag = false;
    }
    controller.inJudging = true;
    controller.showJudgingMenuButton(false);
    EXPECT_EQ(controller.fakeNavBar->alpha(), 0.0);
}

// ---- the glow ----

class GlowTest : public MainControllerTest {
protected:
    // The glow's alpha after each of n ticks.
    std::vector<double> ticks(int n)
    {
        // Each sample is taken after a thirtieth of a second has passed, so seen[0] is the value
        // after the first tick, not the value before it.
        std::vector<double> seen;
        for (int i = 0; i < n; ++i) {
            runFor(1.0 / 30);
            seen.push_back(controller.fakeNavBarGlow->alpha());
        }
        return seen;
    }
};

TEST_F(GlowTest, PulsesFromDarkToLitAndRestsAtEachEnd)
{
    controller.pingJudgingMenuButton(true);
    const std::vector<double> seen = ticks(80);
    // The first tick still shows 0, which shifts the series by one: seen[i] is 0.04 * i on the way
    // up, so seen[10] is 0.40 and full light comes at seen[25].
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_NEAR(seen[10], 0.40, 1e-4); // 0.04 a tick
    const auto lit = std::count_if(seen.begin(), seen.end(), [](double a) { return a == 1.0; });
    EXPECT_GE(lit, 4); // held lit a few ticks
    EXPECT_LT(seen.back(), 1.0); // and on its way down again
}

TEST_F(GlowTest, ASecondPingNeitherRestartsNorSpeedsUpThePulse)
{
    controller.pingJudgingMenuButton(true);
    // The two runs together cover 24 ticks, the last expected value being 0.04 * 23 = 0.92. That
    // stays below full light, so one straight line describes the whole series.
    std::vector<double> once = ticks(12);
    controller.pingJudgingMenuButton(true);
    const std::vector<double> more = ticks(12);
    once.insert(once.end(), more.begin(), more.end());
    // One step of 0.04 a tick all the way, from where the first ping began.
    for (size_t i = 0; i < once.size(); ++i)
        EXPECT_NEAR(once[i], 0.04 * double(i), 1e-4) << "tick " << i;
}

TEST_F(GlowTest, NoLeavesItDark)
{
    controller.pingJudgingMenuButton(true);
    ticks(20);
    // Makes sure that the glow is lit at this point (about 0.76 after 20 ticks); otherwise the
    // zero checked below would prove nothing.
    ASSERT_GT(controller.fakeNavBarGlow->alpha(), 0.0);
    controller.pingJudgingMenuButton(false);
    EXPECT_EQ(controller.fakeNavBarGlow->alpha(), 0.0);
    // Zero means that no timer is held. The ten further ticks confirm that nothing is left running
    // that could light the glow again.
    EXPECT_EQ(controller.fakeNavBarGlowTimer, 0u);
    EXPECT_EQ(ticks(10), std::vector<double>(10, 0.0));
    // And twice is harmless.
    controller.pingJudgingMenuButton(false);
    EXPECT_EQ(controller.fakeNavBarGlow->alpha(), 0.0);
}

// ---- navigation actions ----

TEST_F(MainControllerTest, NavigationActionsRecordTheirKeyAndPushTheirScreen)
{
    struct Case {
        void (LocalUIController::*action)(UIControl*);
        const char* key; // null: none recorded
        // A function rather than a pointer, so the screen is looked up when the result is checked,
        // after the action has run.
        std::function<UIViewController*()> screen;
    };
    auto& s = controller.screens;
    const std::vector<Case> cases = {
        {&LocalUIController::arena, "click_arena", [&] { return s.arena.get(); }},
        {&LocalUIController::help, "click_help", [&] { return s.help.get(); }},
        {&LocalUIController::settings, "click_settings", [&] { return s.settings.get(); }},
        {&LocalUIController::helpHowToPlay, "click_hlp_play", [&] { return s.helpHowToPlay.get(); }},
        {&LocalUIController::helpPlayASong, "click_hlp_song", [&] { return s.helpPlayASong.get(); }},
        {&LocalUIController::helpJudging, "click_hlp_judge", [&] { return s.helpJudging.get(); }},
        {&LocalUIController::helpPerforming, "click_hlp_perform", [&] { return s.helpPerforming.get(); }},
        {&LocalUIController::helpObserving, "click_hlp_observe", [&] { return s.helpObserving.get(); }},
        {&LocalUIController::helpEmoticon, "click_hlp_emoticon", [&] { return s.helpEmoticon.get(); }},
        {&LocalUIController::helpAbout, "click_hlp_about", [&] { return s.helpAbout.get(); }},
        {&LocalUIController::helpComposing, "click_hlp_composing", [&] { return s.helpComposing.get(); }},
        {&LocalUIController::moreTarvo, "click_hlp_moretarvo", [&] { return s.moreTarvo.get(); }},
        {&LocalUIController::tarvoLogo, "click_tarvo", [&] { return s.moreTarvo.get(); }},
        {&LocalUIController::notifications, nullptr, [&] { return s.notifications.get(); }},
    };
    for (const auto& c : cases) {
        // The key may be null, and a null pointer isn't a usable trace message, so the one case
        // without a key gets a name here.
        SCOPED_TRACE(c.key ? c.key : "notifications");
        log.clear();
        (controller.*c.action)(nullptr);
        // Checked without settling: the stack changes as soon as the action returns, and just the
        // transition is still to come.
        EXPECT_EQ(controller.nav->topViewController(), c.screen());
        // The whole list of tracked keys is compared, so a key recorded twice fails as well as a
        // missing one.
        EXPECT_EQ(calls({"track"}), c.key ? std::vector<std::string>{std::string("track ") + c.key}
                                          : std::vector<std::string>{});
        controller.nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(MainControllerTest, HomeLeavesFreePlayAndClearsTheAccountFlags)
{
    controller.nav->pushViewController(controller.screens.instrument, false);
    settle();
    // These flags are set after the instrument has settled, so that the push can't change them and
    // the call to home has to clear all three.
    controller.inFreePlay = true;
    controller.askingEmailAfterPerform = true;
    modeController.screenShown = true;
    log.clear();
    controller.home(nullptr);
    settle();
    // The key is recorded before the time count is stopped; the combined list fixes that order.
    EXPECT_EQ(calls({"track", "stopCounting"}),
              (std::vector<std::string>{"track click_home", "stopCounting freeplay_time"}));
    EXPECT_FALSE(controller.inFreePlay);
    EXPECT_FALSE(controller.askingEmailAfterPerform);
    EXPECT_FALSE(modeController.screenShown);
    EXPECT_EQ(controller.nav->topViewController(), controller.home());
}

TEST_F(MainControllerTest, SmallActions)
{
    controller.help(nullptr);
    controller.helpAbout(nullptr);
    settle();
    // With home, help and helpAbout on the stack, this goes back one screen, to help. experienceOk
    // does the same below, after helpAbout has been pushed again.
    controller.radioButton(nullptr);
    EXPECT_EQ(controller.nav->topViewController(), controller.screens.help.get());
    controller.helpAbout(nullptr);
    controller.experienceOk(nullptr);
    EXPECT_EQ(controller.nav->topViewController(), controller.screens.help.get());
    log.clear();
    controller.reportFeedback(nullptr);
    controller.judgingMenu();
    // The whole log is compared here, not a selection by prefix, so the two actions may cause no
    // other call. judgingMenu adds one log line and nothing else.
    EXPECT_EQ(log, (std::vector<std::string>{"track click_hlp_report", "reportIssue", "log judging menu"}));
}

TEST_F(MainControllerTest, ListScreensPushOnTheSameStackAndGoHomeThroughTheController)
{
    // The list screens ask for a navigation controller when they want to push something. Each gets
    // the same one, so the way back works alike from wherever a screen was opened.
    EXPECT_EQ(controller.navigationControllerForSongBrowserController(nullptr), controller.nav.get());
    EXPECT_EQ(controller.navigationControllerForPerformanceBrowserController(nullptr), controller.nav.get());
    EXPECT_EQ(controller.navigationControllerForMyStatsController(nullptr), controller.nav.get());
    EXPECT_EQ(controller.navigationControllerForWorldRankingsController(nullptr), controller.nav.get());
    EXPECT_EQ(controller.navigationControllerForNotificationViewController(nullptr), controller.nav.get());
    const std::vector<std::function<void()>> homes = {
        [&] { controller.homeFromSongBrowserController(nullptr); },
        [&] { controller.homeFromPerformanceBrowserController(nullptr); },
        [&] { controller.homeFromMyStatsController(nullptr); },
        [&] { controller.homeFromWorldRankingsController(nullptr); },
        [&] { controller.homeFromNotificationViewController(nullptr); },
        [&] { controller.homeFromCountryPicker(nullptr); },
    };
    for (const auto& goHome : homes) {
        controller.arena(nullptr);
        settle();
        // Cleared after opening the Arena, which records "click_arena" itself; the list below
        // would otherwise hold two keys.
        log.clear();
        goHome();
        EXPECT_EQ(calls({"track"}), std::vector<std::string>{"track click_home"});
        EXPECT_EQ(controller.nav->topViewController(), controller.home());
        settle();
    }
}

TEST_F(MainControllerTest, PerformanceBrowserKeyboardHoldsTheArenaPromptsBack)
{
    // keyboardActive is a pointer that the launch has to set up, so the test stops here rather
    // than write through null.
    ASSERT_TRUE(controller.screens.performanceBrowser->keyboardActive);
    *controller.screens.performanceBrowser->keyboardActive = true;
    // Writing through the browser's pointer changes the mode controller's own flag: both refer to
    // one bool, with no call between them. That flag alone is enough to make the user count as
    // busy.
    EXPECT_TRUE(modeController.idEntryActive);
    EXPECT_TRUE(modeController.isUserBusy());
}

TEST_F(MainControllerTest, InboxIndicatorFadesInAndOut)
{
    EXPECT_FALSE(controller.showAlertInbox());
    controller.setShowAlertInbox(true);
    EXPECT_TRUE(controller.showAlertInbox());
    // Read straight after the call, without settling: the new alpha is expected at once.
    EXPECT_EQ(controller.notificationsButtonView->alpha(), 1.0);
    controller.setShowAlertInbox(false);
    EXPECT_EQ(controller.notificationsButtonView->alpha(), 0.0);
}

TEST_F(MainControllerTest, LaunchSizesTheHelpScrollViews)
{
    // The emoticon page has a fixed content height, taller than the 480 point window. The main and
    // about pages instead take theirs from the bounds of their content views, so they follow a
    // change of content.
    EXPECT_EQ(controller.helpEmoticonScroll->contentSize(), CGSizeMake(320, 764));
    EXPECT_EQ(controller.helpMainScroll->contentSize(), controller.helpMainScrollContent->bounds().size);
    EXPECT_EQ(controller.helpAboutScroll->contentSize(), controller.helpAboutScrollContent->bounds().size);
}

// ---- the more-products screen ----

TEST_F(MainControllerTest, ProductButtonsOutsideTheTableDoNothing)
{
    // With the settings in place a product link could be built, so an empty log means that the tag
    // was turned down, not that the address was missing. Tags 1 to 5 are valid; 0 and 6 lie just
    // outside.
    UIHooksWithRedirect hooks;
    for (int tag : {0, 6, -1}) {
        UIButton button;
        button.tag = tag;
        log.clear();
        controller.addbutton(&button);
        EXPECT_TRUE(log.empty()) << "tag " << tag;
    }
}

TEST_F(MainControllerTest, ProductButtonsOpenTheStoreBeforeSystem22AndTheReferralFrom22)
{
    UIHooksWithRedirect hooks;
    struct Case {
        std::array<int, 6> version;
        const char* kind;
    };
    // The versions show that major is compared before minor. 1.9 goes to the store although 9 is
    // above 2, and 3.0 goes to the referral although 0 is below 2; 2.1 and 2.2 stand on either
    // side of the limit.
    for (const Case& c : {Case{{2, 1, 0, 0, 0, 0}, "/psl/store/"}, Case{{2, 2, 0, 0, 0, 0}, "/psl/referral/"},
                          Case{{3, 0, 0, 0, 0, 0}, "/psl/referral/"}, Case{{1, 9, 0, 0, 0, 0}, "/psl/store/"}}) {
        outlets.version = c.version;
        for (int tag = 1; tag <= 5; ++tag) {
            UIButton button;
            button.tag = tag;
            log.clear();
            controller.addbutton(&button);
            // Stops the test if a line is missing, because both entries are indexed next. The key
            // is recorded before the link is opened.
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[0].rfind("track click_prod_", 0), 0u) << log[0];
            // Just the start of the address is compared; what follows depends on the product
            // button.
            EXPECT_EQ(log[1].rfind(std::string("open https://tarvo.test/redirect") + c.kind, 0), 0u) << log[1];
        }
    }
}

TEST_F(MainControllerTest, ProductFontsAreSetOnTheFirstVisitOnly)
{
    // The flag is true while the fonts are still to be set, and the first visit clears it.
    EXPECT_TRUE(controller.setMoreTarvoFonts);
    UIView* view = controller.screens.moreTarvo->view().get();
    // One title and one description get a font that neither group uses, so the checks below can't
    // pass merely because the screen was built with the right ones.
    for (int tag : {11, 25}) // the screen as built may say otherwise
        dynamic_cast<UILabel&>(*view->viewWithTag(tag)).font = UIFont::systemFontOfSize(30);
    controller.moreTarvo(nullptr);
    EXPECT_FALSE(controller.setMoreTarvoFonts);
    // Tags 11 to 15 are the titles and 21 to 25 the descriptions, one of each for the five
    // products.
    for (int tag = 11; tag <= 15; ++tag) {
        auto* title = dynamic_cast<UILabel*>(view->viewWithTag(tag));
        ASSERT_TRUE(title) << tag;
        EXPECT_EQ(title->font, UIFont::boldSystemFontOfSize(16));
    }
    for (int tag = 21; tag <= 25; ++tag) {
        auto* label = dynamic_cast<UILabel*>(view->viewWithTag(tag));
        ASSERT_TRUE(label) << tag;
        EXPECT_EQ(label->font, UIFont::systemFontOfSize(14));
    }
    // A font changed since stays: the second visit sets nothing.
    auto* first = dynamic_cast<UILabel*>(view->viewWithTag(11));
    first->font = UIFont::systemFontOfSize(9);
    controller.nav->popToRootViewController(false);
    // The second visit goes through the other action that leads to this screen, which shows that
    // both share the one flag.
    controller.tarvoLogo(nullptr);
    EXPECT_EQ(first->font, UIFont::systemFontOfSize(9));
    EXPECT_EQ(controller.nav->topViewController(), controller.screens.moreTarvo.get());
}

// ---- the way back and the screens by name ----

TEST_F(MainControllerTest, BackGoesWhereThePhonesBackButtonWould)
{
    EXPECT_FALSE(controller.goBack()); // the start screen has none
    controller.help(nullptr);
    controller.helpJudging(nullptr);
    // Both pushes are allowed to finish before the way back is tried; the stack is then home,
    // help, helpJudging.
    settle();
    EXPECT_TRUE(controller.goBack());
    settle();
    EXPECT_EQ(controller.nav->topViewController(), controller.screens.help.get());
    // A screen that hides its back button keeps the user there.
    controller.screens.help->navigationItem().hidesBackButton = true;
    // False means that nothing was popped, the same answer as on the start screen, so a caller
    // can't tell the two cases apart by the result.
    EXPECT_FALSE(controller.goBack());
    controller.screens.help->navigationItem().hidesBackButton = false;
    EXPECT_TRUE(controller.goBack());
    settle();
    EXPECT_EQ(controller.nav->topViewController(), controller.home());
}

TEST_F(MainControllerTest, EveryNamedScreenCanBeShownWithItsRules)
{
    for (const std::string& name : LocalUIController::screenNames()) {
        SCOPED_TRACE(name);
        UIViewController* screen = controller.screenNamed(name);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(controller.showScreenNamed(name));
        settle();
        // The loop doesn't go home between names, so each screen is shown over whatever the one
        // before it left.
        EXPECT_EQ(controller.nav->topViewController(), screen);
        // OpenGL screens take the navigation view off the window and other screens put it back.
        // Switching between the two kinds in one run checks both directions.
        EXPECT_EQ(navOnGLView(), !controller.isOpenGLScreen(screen));
    }
    // An unknown name isn't an error: the first call answers false and the second null.
    EXPECT_FALSE(controller.showScreenNamed("nowhere"));
    EXPECT_EQ(controller.screenNamed("nowhere"), nullptr);
}

// ---- reaching the screens with the finger ----

namespace {

// The shown button with the title, depth first; null when none shows.
UIButton* findButton(UIView& root, const std::string& title)
{
    // A hidden or nearly transparent view ends the search for its whole subtree, since a button
    // inside it couldn't be seen or tapped, whatever its own alpha.
    if (root.isHidden() || root.alpha() < 0.01)
        return nullptr;
    // A button with another title isn't the end of the search; its own subviews are still looked
    // through below.
    if (auto* button = dynamic_cast<UIButton*>(&root); button && button->currentTitle() == title)
        return button;
    for (const auto& child : root.subviews())
        if (UIButton* found = findButton(*child, title))
            return found;
    return nullptr;
}

} // namespace

// In the host the window is the view the screens go into: an alert shown
// before a screen comes on top (the arena among them) stays over it and
// takes the tap on its button.
TEST_F(MainControllerTest, AnAlertStaysOverEveryScreenThatComesAfterIt)
{
    for (const std::string& name : LocalUIController::screenNames()) {
        SCOPED_TRACE(name);
        auto alert =
            std::make_shared<UIAlertView>("Network Error", "This feature requires network access.", nullptr, "OK");
        // Shown before the screen, as the order is the point of the test: a screen that comes
        // later must not cover it.
        alert->show();
        ASSERT_TRUE(controller.showScreenNamed(name));
        settle();
        // Subviews are ordered from back to front, so the last one is on top.
        EXPECT_EQ(glView->subviews().back(), alert);
        UIButton* ok = findButton(*alert, "OK");
        ASSERT_NE(ok, nullptr);
        const CGPoint at = ok->convertPointToWindow({ok->bounds().midX(), ok->bounds().midY()});
        // Being on top isn't enough: the window's hit test at the button's middle has to find this
        // very button, so no other view may take the touch first.
        EXPECT_EQ(glView->hitTest(at), ok);
        // Began and Ended carry the same touch number and the same point, which makes them one
        // tap.
        glView->sendTouch(1, UITouchPhase::Began, at);
        glView->sendTouch(1, UITouchPhase::Ended, at);
        // The tap takes the alert away at once, so the next name starts with no alert left on the
        // window.
        EXPECT_FALSE(alert->isVisible());
    }
}

// From the start screen, each screen is reached by tapping the buttons a
// player would, through the window's hit testing; the way back (Escape in
// the window, the phone's back button) returns along the same path.
TEST_F(MainControllerTest, EveryMenuScreenIsReachedByTapsFromTheStartScreenAndLeftByBack)
{
    struct Case {
        std::vector<const char*> taps;
        std::function<UIViewController*()> screen;
    };
    auto& s = controller.screens;
    const std::vector<Case> cases = {
        {{"Arena"}, [&] { return s.arena.get(); }},
        {{"Arena", "Inbox"}, [&] { return s.notifications.get(); }},
        {{"Settings"}, [&] { return s.settings.get(); }},
        {{"Help"}, [&] { return s.help.get(); }},
        {{"Help", "How to Play"}, [&] { return s.helpHowToPlay.get(); }},
        {{"Help", "Play a Song"}, [&] { return s.helpPlayASong.get(); }},
        {{"Help", "Judging"}, [&] { return s.helpJudging.get(); }},
        {{"Help", "Performing"}, [&] { return s.helpPerforming.get(); }},
        {{"Help", "Observing"}, [&] { return s.helpObserving.get(); }},
        {{"Help", "Emoticons"}, [&] { return s.helpEmoticon.get(); }},
        {{"Help", "Composing"}, [&] { return s.helpComposing.get(); }},
        {{"Help", "About"}, [&] { return s.helpAbout.get(); }},
        {{"Help", "More from Tarvo"}, [&] { return s.moreTarvo.get(); }},
        {{"Tarvo"}, [&] { return s.moreTarvo.get(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taps.back());
        for (const char* title : c.taps) {
            // Looked up afresh for each tap, after the screen before it has settled, because a
            // button such as "Inbox" belongs to a screen that the previous tap opened.
            UIButton* button = findButton(*glView, title);
            ASSERT_TRUE(button) << "no button " << title;
            tap(*glView, button->convertPointToWindow(CGPointMake(button->bounds().size.width / 2,
                                                                  button->bounds().size.height / 2)));
            settle();
        }
        EXPECT_EQ(controller.nav->topViewController(), c.screen());
        // One step back for each tap: the path "Arena", "Inbox" needs two, and the start screen
        // must then refuse a third.
        for (size_t i = 0; i < c.taps.size(); ++i) {
            EXPECT_TRUE(controller.goBack());
            settle();
        }
        EXPECT_EQ(controller.nav->topViewController(), controller.home());
        EXPECT_FALSE(controller.goBack());
    }
}

// The globe reaches the controller through the application delegate.
TEST_F(MainControllerTest, GlobeCallsReachTheMainController)
{
    GlobeAppOutlets globe;
    // The application delegate has no controller to pass the call to at this point, so it has to
    // be dropped without a crash and without starting the timer.
    globe.pingJudgingMenuButton(true); // no controller yet: nothing
    EXPECT_EQ(controller.fakeNavBarGlowTimer, 0u);
    getAppDelegate()->localUIController = &controller;
    globe.showJudgingMenuButton(true);
    // None of the four flags is set here, so the request isn't ignored and the bar is on the
    // window as soon as the call returns.
    EXPECT_TRUE(bottomBarOnGLView());
    globe.pingJudgingMenuButton(true);
    EXPECT_NE(controller.fakeNavBarGlowTimer, 0u);
    globe.pingJudgingMenuButton(false);
    EXPECT_EQ(controller.fakeNavBarGlowTimer, 0u);
    // The delegate holds a plain pointer to the fixture's controller, so it is cleared before that
    // controller is destroyed.
    getAppDelegate()->localUIController = nullptr;
}

// The statistics screen, while it shows, takes a new achievement at once
// (here from the server's answer) without being shown again.
TEST_F(MainControllerTest, TheOpenStatisticsScreenShowsANewAchievementAtOnce)
{
    // The row is made unearned by hand, so the result doesn't depend on what the achievement list
    // starts with.
    static_cast<UserAchievement&>(*achievements.userAchievementList().objects[3]).completed = 0; // not yet earned
    controller.myPerformances(nullptr);
    settle();
    PSLMyStatsController* stats = controller.myPerformances();
    ASSERT_EQ(controller.nav->topViewController(), stats);
    constexpr int kFirstTimeJudge = 3;
    // Gives an empty optional when the table has no such cell or the cell holds no achievement
    // view. A missing row therefore fails both comparisons below instead of passing for one not
    // yet earned.
    const auto judgeRowCompleted = [&] {
        UITableViewCell* cell = stats->achievementsTableView->cellForRow(kFirstTimeJudge);
        // The branches of the conditional need one type, so a missing cell is replaced by an empty
        // list of views and the loop simply doesn't run.
        for (const auto& view : cell ? cell->contentView().subviews() : std::vector<std::shared_ptr<UIView>>{})
            if (auto* row = dynamic_cast<PSLAchievementCellView*>(view.get()))
                return std::optional<bool>(row->completed());
        return std::optional<bool>();
    };
    // Reading the row before the update proves that it is on display and unearned, so the change
    // seen below can come from nothing but the server's answer.
    ASSERT_EQ(judgeRowCompleted(), std::optional<bool>(false));
    // The answer's entry for number 4 completes the row at index 3. Nothing is settled or shown
    // again before the next check, so the open screen has to update during this call.
    achievements.updateFromServer("4:1\n");
    EXPECT_EQ(judgeRowCompleted(), std::optional<bool>(true));
}
