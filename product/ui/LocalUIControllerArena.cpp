// The main controller's Arena sessions: judging, observing, the performer's
// globe after an upload, their end and the token alert.
#include "LocalUIController.h"

#include "GlobeModel.h"
#include "PSLAchievementMgr.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLPrefs.h"
#include "TQLog.h"
#include "UIApplication.h"

namespace {

// The alert-settings e-mail field takes the keyboard this long after the
// screen is pushed, once the push has begun to show it.
constexpr double kEmailKeyboardDelay = 0.25;

void setStatusBarOrientation(int orientation)
{
    UIApplication::sharedApplication().statusBarOrientation = orientation;
}

// The session counted as bailed at entry is taken back (never below none).
void takeBackBailedSession(UserStats& stats)
{
    if (stats.performancesBailed > 0)
        --stats.performancesBailed;
}

} // namespace

// Arena menu ---------------------------------------------------------------

void LocalUIController::judge(UIControl*)
{
    ctx.outlets.trackFeature("click_ar_judge");
    // Checked before any state changes, so a failed attempt leaves no judge request behind.
    if (!ctx.outlets.isTarvoReachable()) {
        ctx.appDelegate.alertNetworkRequired();
        return;
    }
    // Stays set while the player signs in or registers; enterArenaInteraction clears it once
    // judging starts.
    ctx.modeController.judgeRequested = true;
    if (ctx.accountManager.loggedIn()) {
        enterArenaInteraction();
        return;
    }
    // The session is entered later, when continueToJudgeOrPerform finds the judge flag this sets.
    startAccountFlow(AccountFlow::judge);
}

void LocalUIController::observe(UIControl*)
{
    ctx.outlets.trackFeature("click_ar_observe");
    if (!ctx.outlets.isTarvoReachable()) {
        ctx.appDelegate.alertNetworkRequired();
        return;
    }
    // No session is entered yet. The player's choice in the browser comes back through the
    // performanceBrowserController methods below.
    nav->pushViewController(screens.performanceBrowser, true);
}

void LocalUIController::worldRankings(UIControl*)
{
    ctx.outlets.trackFeature("click_ar_rankings");
    if (!ctx.outlets.isTarvoReachable()) {
        ctx.appDelegate.alertNetworkRequired();
        return;
    }
    nav->pushViewController(screens.worldRankings, true);
}

void LocalUIController::myPerformances(UIControl*)
{
    ctx.outlets.trackFeature("click_ar_achievements");
    // Opens without the network check that the other Arena menu choices make.
    nav->pushViewController(screens.myPerformances, true);
}

// Observe choices ----------------------------------------------------------

void LocalUIController::observeRandom(UIControl*)
{
    // The choice must be made before entering, because enterObserveInteraction takes no session of
    // its own.
    setSelectedRandomJudgingSession(true);
    enterObserveInteraction();
    TQLog::sharedTQLog().log("observing random session");
}

void LocalUIController::observeJudgingSession(std::uint32_t sessionId)
{
    // As with the random choice, the session is set first and the screen entered after. The
    // observe choices that name a session or performance all end here.
    chooseSession(sessionId);
    enterObserveInteraction();
    TQLog::sharedTQLog().log("observing judging session %u", sessionId);
}

void LocalUIController::observePerformance(const std::shared_ptr<PerformanceMetaData>& performance)
{
    // A performance without judging sessions has no default one to open, so it is refused with an
    // alert, as is a null performance.
    if (!performance || performance->numberOfJudgingSessions == 0) {
        showOneButtonAlert("Unable to Observe Performance",
                           "This Performance has no Judging Sessions, so it cannot be observed.");
        return;
    }
    observeJudgingSession(performance->defaultJudgingSession);
}

void LocalUIController::performanceBrowserControllerDidSelectRandomPerformance(PSLPerformanceBrowserController*)
{
    observeRandom(nullptr);
}

void LocalUIController::performanceBrowserControllerDidSelectPerformance(
    PSLPerformanceBrowserController*, const std::shared_ptr<PerformanceMetaData>& performance)
{
    observePerformance(performance);
}

void LocalUIController::performanceBrowserControllerDidSelectJudgingSession(
    PSLPerformanceBrowserController*, const std::shared_ptr<JudgingSessionMetaData>& session)
{
    // A null session is ignored without an alert, unlike a null performance, which
    // observePerformance reports.
    if (session)
        observeJudgingSession(session->objID);
}

void LocalUIController::performanceBrowserControllerDidSelectJudgingSessionId(PSLPerformanceBrowserController*,
                                                                              std::uint32_t sessionId)
{
    // The browser gives a bare id here, so there is no object to check; it is passed on as it
    // comes.
    observeJudgingSession(sessionId);
}

void LocalUIController::myStatsControllerDidSelectPerformance(PSLMyStatsController*,
                                                              const std::shared_ptr<PerformanceMetaData>& performance)
{
    observePerformance(performance);
}

void LocalUIController::myStatsControllerDidSelectJudgingSession(
    PSLMyStatsController*, const std::shared_ptr<JudgingSessionMetaData>& session)
{
    if (session)
        observeJudgingSession(session->objID);
}

void LocalUIController::worldRankingsControllerDidSelectPerformance(
    PSLWorldRankingsController*, const std::shared_ptr<PerformanceMetaData>& performance)
{
    observePerformance(performance);
}

void LocalUIController::worldRankingsControllerDidSelectJudgingSession(
    PSLWorldRankingsController*, const std::shared_ptr<JudgingSessionMetaData>& session)
{
    if (session)
        observeJudgingSession(session->objID);
}

void LocalUIController::notificationViewControllerDidSelectPerformance(
    PSLNotificationsViewController*, const std::shared_ptr<PerformanceMetaData>& performance)
{
    observePerformance(performance);
}

void LocalUIController::notificationViewControllerDidSelectJudgingSession(
    PSLNotificationsViewController*, const std::shared_ptr<JudgingSessionMetaData>& session)
{
    if (session)
        observeJudgingSession(session->objID);
}

// Entering -----------------------------------------------------------------

void LocalUIController::enterArenaInteraction()
{
    // Popups go first so that none is left over the globe screen.
    ctx.appDelegate.killPopups();
    ctx.modeController.judgeRequested = false;
    // Tells judgingEnded that this session counts in the player's statistics. An observed session
    // sets inObserving instead and changes no counts.
    inJudging = true;
    enterGlobeScreen(screens.arenaInteraction);
    // Counted as bailed until it ends normally or is cancelled.
    ++ctx.dataManager.getMainUserStats()->performancesBailed;
}

void LocalUIController::enterObserveInteraction()
{
    ctx.appDelegate.killPopups();
    inObserving = true;
    enterGlobeScreen(screens.observeInteraction);
}

void LocalUIController::enterPerformerObserveInteraction()
{
    ctx.appDelegate.killPopups();
    // Shares the flag with ordinary observing, so judgingEnded leaves both in the same way; only
    // the screen differs.
    inObserving = true;
    enterGlobeScreen(screens.performerObserveInteraction);
}

void LocalUIController::enterGlobeScreen(const std::shared_ptr<UIViewController>& screen)
{
    // leaveGlobeScreen undoes the push, the landscape status bar and the turned bottom bar, so a
    // change to one of the two methods needs its match in the other.
    nav->pushViewController(screen, true);
    setStatusBarOrientation(UIInterfaceOrientationLandscapeRight);
    rotateBottomNavBar(true);
    // Each session starts as not cancelled; a flag left from an earlier one would cost the player
    // the credit for finishing this one.
    cancelledInteraction = false;
}

void LocalUIController::jumpToJudging()
{
    // Rebuilds the stack as root and Arena menu, so that leaving the session lands on the menu.
    // judge then makes its usual network and account checks.
    nav->popToRootViewController(false);
    nav->pushViewController(screens.arena, false);
    judge(nullptr);
}

void LocalUIController::jumpToObserving()
{
    nav->popToRootViewController(false);
    nav->pushViewController(screens.arena, false);
    // Nothing is chosen here, so the session to observe must have been set before this call.
    enterObserveInteraction();
}

void LocalUIController::observedSessionNotFound()
{
    // The browser may not exist, as observing can also start from other screens.
    if (screens.performanceBrowser)
        screens.performanceBrowser->forgetEnteredId();
}

// Leaving ------------------------------------------------------------------

void LocalUIController::stopArenaSession()
{
    // Stopping while the results show counts as a finished session.
    if (ctx.outlets.globeSessionState() != GLOBE_RESULTS)
        cancelledInteraction = true;
    leaveAudioOn = true;
    ctx.outlets.enterFreeform();
    ctx.outlets.terminateArenaSession();
    // Comes last because it reads cancelledInteraction to decide whether the session counts as
    // judged.
    judgingEnded();
}

void LocalUIController::judgingEnded()
{
    ctx.outlets.systemLog("judgingEnded");
    pingJudgingMenuButton(false);
    // With neither flag set, nothing below runs. A repeated call, or one after
    // cancelJudgingWithAlert, therefore pops no second screen and counts nothing twice.
    if (inJudging) {
        leaveGlobeScreen(true);
        // A finished session moves from bailed to judged. If bailed stood at 3, entry made it 4;
        // it goes back to 3 and judged rises by one. A cancelled session skips this and stays
        // counted as bailed.
        if (!cancelledInteraction) {
            std::shared_ptr<UserStats> stats = ctx.dataManager.getMainUserStats();
            takeBackBailedSession(*stats);
            ++stats->performancesJudged;
            // The token alert appears only when the achievements report that this session earned
            // one.
            if (ctx.achievements.playerDidJudgeSession())
                gotToken();
        }
        inJudging = false;
        cancelledInteraction = false;
    } else if (inObserving) {
        leaveGlobeScreen(true);
        inObserving = false;
        cancelledInteraction = false;
    }
}

// The counterpart of enterGlobeScreen. The session flags are left to the caller.
void LocalUIController::leaveGlobeScreen(bool animated)
{
    nav->popViewController(animated);
    setStatusBarOrientation(UIInterfaceOrientationPortrait);
    rotateBottomNavBar(false);
}

void LocalUIController::cancelJudgingWithAlert(bool alert)
{
    ctx.outlets.systemLog("cancelJudging");
    if (!alert)
        ctx.outlets.trackFeature("judge_quit_waiting");
    // With both flags cleared, a judgingEnded that follows finds no session to leave.
    inObserving = false;
    inJudging = false;
    // Giving up during the wait is not held against the player, so the count made on entry is
    // undone.
    takeBackBailedSession(*ctx.dataManager.getMainUserStats());
    setStatusBarOrientation(UIInterfaceOrientationPortrait);
    // An address that was never set and one that was set to empty both count as unknown.
    const bool emailKnown = ctx.prefs.userEmail && !ctx.prefs.userEmail->empty();
    if (alert && !emailKnown) {
        // Asks for the address the alert goes to; returning from the field
        // pops the alert settings again.
        nav->popViewController(false);
        askingEmailAfterPerform = true;
        // Must come before the next call, which sets the e-mail switch from this preference.
        ctx.prefs.autoMail = 1;
        // Only the e-mail group shows, so the text field methods skip the scrolling they do when
        // both groups are up.
        configureAlertSettingsWithTwitter(false, true);
        nav->pushViewController(screens.alertSettings, true);
        // Held weakly so that a field destroyed during the delay is left alone. The controller
        // itself is not captured.
        std::weak_ptr<UITextField> field = asEmailaddress;
        RunLoop::main().afterDelay(kEmailKeyboardDelay, [field] {
            if (auto email = field.lock())
                email->becomeFirstResponder();
        });
    } else {
        nav->popViewController(true);
    }
    // On OS 2.1 alone the navigation view's frame is set by hand. Starting at -44 with a height of
    // 524, it ends at y 480, the bottom of the screen.
    if (ctx.outlets.osVersion()[0] == 2 && ctx.outlets.osVersion()[1] == 1) {
        const std::shared_ptr<UIView>& navView = nav->view();
        CGRect frame = navView->frame();
        frame.origin.y = -44;
        frame.size.height = 524;
        navView->setFrame(frame);
    }
    // The pop and status bar are handled separately above, since the two branches animate
    // differently, so the bottom bar has to be turned back here rather than by leaveGlobeScreen.
    rotateBottomNavBar(false);
}

// The token alert ----------------------------------------------------------

void LocalUIController::gotToken()
{
    TQLog::sharedTQLog().log("gotToken");
    // Read once, so the label and the alert show the same number.
    const std::uint32_t n = ctx.achievements.currentTokens();
    performTokenCountLabel->text = "x" + std::to_string(n);
    showOneButtonAlert("You got a Petal Token!", tokenMessage(n, ctx.outlets.tokensToPerform()));
}

// n is the number of tokens held and k the number a performance needs. Below k the message states
// the need, at exactly k it says there are now enough, and above k it only reminds the player of
// their use.
std::string LocalUIController::tokenMessage(std::uint32_t n, std::uint32_t k)
{
    // Each number picks its own plural. With n = 1 and k = 3 the text says "1 Petal Token" and "3
    // Petal Tokens are needed".
    const std::string have = std::to_string(n) + " Petal Token" + (n == 1 ? "" : "s");
    if (n < k)
        return "Congratulations! You have received a new Petal Token. You now have " + have + ".\n\n" +
               std::to_string(k) + " Petal Token" + (k == 1 ? " is" : "s are") + " needed to perform on the Arena.";
    if (n == k)
        return "Congratulations!  You have received a new Petal Token.  You now have " + have +
               ".\n\nYou now have enough Petal Tokens to perform on the Arena.";
    return "Congratulations! You have received a new Petal Token. You now have " + have +
           ".\n\nYou can use Petal Tokens to perform on the Arena.";
}
