// The main controller's screens and navigation: set-up, the rules applied
// before and after each screen shows, the top and bottom bars, the glow of
// the bottom bar, the simple navigation actions and the delegate hubs.
#include "LocalUIController.h"

#include "PSLAchievementMgr.h"
#include "PSLController.h"
#include "PSLPrefs.h"
#include "TQLog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNavBarFade = 0.5;
constexpr double kBottomBarFade = 0.25;
constexpr double kGlowTick = 1.0 / 30;
// At 30 ticks a second, 0.04 a tick takes the glow from dark to full in 25 ticks, about 0.8 s.
constexpr float kGlowStep = 0.04f;

// The alpha must be set between begin and commit for the change to be animated; set outside them
// it would jump.
void fadeAlpha(UIView& view, const char* name, double seconds, double alpha)
{
    UIView::beginAnimations(name);
    UIView::setAnimationDuration(seconds);
    UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
    view.setAlpha(alpha);
    UIView::commitAnimations();
}

// Empties the label as well as setting its font, so it must run before any text is filled in. Long
// text shrinks to no less than 10 points, and a null label is skipped.
void fitLabel(UILabel* label, UIFont font)
{
    if (!label)
        return;
    label->text.clear();
    label->font = font;
    label->adjustsFontSizeToFitWidth = true;
    label->minimumFontSize = 10;
}

} // namespace

// The achievements manager tells the controller of every change, so that
// the statistics screen shows a new achievement while it is open.
LocalUIController::LocalUIController(LocalUIContext context) : ctx(context) { ctx.achievements.setVisuals(this); }

LocalUIController::~LocalUIController()
{
    // The glow timer's callback holds a plain this, so it must not outlive the controller.
    if (fakeNavBarGlowTimer)
        RunLoop::main().invalidate(fakeNavBarGlowTimer);
    // The navigation controller and the bar are shared objects that may live on, so their pointers
    // back to this controller are cut.
    if (nav)
        nav->delegate = nullptr;
    if (fakeNavBar)
        fakeNavBar->delegate = nullptr;
    ctx.achievements.clearVisuals(this);
    ctx.appDelegate.mainControllerGone(this);
}

void LocalUIController::awakeFromNib()
{
    // The screens come first: the navigation controller needs the home screen as its root, and the
    // labels fitted below must exist.
    buildMainScreens();
    buildPlayScreens();
    buildAccountScreens();
    auto bar = std::make_shared<PSLNavigationBar>();
    nav = std::make_shared<UINavigationController>(screens.home);
    nav->setNavigationBar(bar);
    navBar = bar;
    nav->delegate = this;

    // The screens fill the whole 480 points: the navigation controller
    // believes its bar sits above the screen, and the bar is then laid over
    // the top of each screen.
    navBar->barStyle = UIBarStyle::Black;
    const CGRect frame = nav->view()->frame();
    // The view starts 44 points above the screen and is 480 + 44 = 524 high, so the area under its
    // bar covers the screen from 0 to 480.
    nav->view()->setFrame(CGRectMake(frame.origin.x, -44, frame.size.width, 524));
    nav->keepsBarFrame = true;
    const CGRect barFrame = navBar->frame();
    // Within a view that starts at -44, a bar at 44 lands at 0, the top edge of the screen.
    navBar->setFrame(CGRectMake(barFrame.origin.x, 44, barFrame.size.width, barFrame.size.height));
    nav->setNavigationBarHidden(false); // lays the start screen out in the new frame

    for (UILabel* label : {selectedSongLabel.get(), performCurrentSongLabel.get(), handleLabel.get(),
                           downloadTitleLabel.get()})
        fitLabel(label, UIFont::boldSystemFontOfSize(32));
    for (UILabel* label :
         {selectedSongCreatorLabel.get(), performCurrentSongCreatorLabel.get(), downloadSubtitleLabel.get()})
        fitLabel(label, UIFont::systemFontOfSize(20));
    if (performTokenCountLabel) {
        fitLabel(performTokenCountLabel.get(), UIFont::boldSystemFontOfSize(24));
        performTokenCountLabel->text = "x" + std::to_string(ctx.achievements.currentTokens());
    }

    // Restores the last choice from the preferences. It has to follow fitLabel, which would wipe
    // the titles it fills in.
    setSelectedSong(std::make_shared<SongMetaData>(ctx.prefs.selectedSong));

    // Without a back button these screens are left through their own controls, whose actions also
    // update the upload or account state.
    for (auto* screen : {screens.registerProgress.get(), screens.performSubmit.get(),
                         screens.performSubmitProgress.get(), screens.signingInScreen.get()})
        if (screen)
            screen->navigationItem().hidesBackButton = true;

    fakeNavBar->setDrawBar(false);
    const CGRect bottom = fakeNavBar->frame();
    // At 436 the bar starts 44 points above the bottom of the 480 point screen, and its width of
    // 150 leaves the rest of that edge free.
    fakeNavBar->setFrame(CGRectMake(bottom.origin.x, 436, 150, bottom.size.height));
    fakeNavBarGlow->setAlpha(0);

    selectedSongData.clear();
    inFreePlay = false;
    askingEmailAfterPerform = false;
    nextStepAfterTouchModeSettings = nullptr;
    setMoreTarvoFonts = true;
}

// Null until awakeFromNib has created the navigation controller.
std::shared_ptr<UIView> LocalUIController::view()
{
    return nav ? nav->view() : nullptr;
}

void LocalUIController::applicationDidFinishLaunching()
{
    if (helpEmoticonScroll)
        helpEmoticonScroll->setContentSize(CGSizeMake(320, 764));
    if (helpMainScroll && helpMainScrollContent)
        helpMainScroll->setContentSize(helpMainScrollContent->bounds().size);
    if (helpAboutScroll && helpAboutScrollContent)
        helpAboutScroll->setContentSize(helpAboutScrollContent->bounds().size);
    // The start screen is home, which shows no top bar.
    hideNavBar();
    if (registerCountryTextField && screens.countryPicker)
        registerCountryTextField->setText(screens.countryPicker->selectedCountry());
}

void LocalUIController::setShowAlertInbox(bool show)
{
    if (notificationsButtonView)
        fadeAlpha(*notificationsButtonView, "notificationsButtonView show/hide", 0.25, show ? 1.0 : 0.0);
}

// Reads the state from the view itself, so a hidden view and one faded out to 0 both count as not
// shown.
bool LocalUIController::showAlertInbox() const
{
    return notificationsButtonView && !notificationsButtonView->isHidden() && notificationsButtonView->alpha() > 0;
}

// These screens are shown by the GL view itself. The answer decides whether the top bar shows,
// whether the navigation view covers the GL view, and whether animation and sound run. Null counts
// as no.
bool LocalUIController::isOpenGLScreen(const UIViewController* screen) const
{
    return screen && (screen == screens.instrument.get() || screen == screens.arenaInteraction.get() ||
                      screen == screens.observeInteraction.get() ||
                      screen == screens.performerObserveInteraction.get());
}

bool LocalUIController::isAccountScreen(const UIViewController* screen) const
{
    return screen && (screen == screens.registerScreen.get() || screen == screens.registerProgress.get() ||
                      screen == screens.signingInScreen.get() || screen == screens.loggedInAccountSettings.get() ||
                      screen == screens.createPassword.get() || screen == screens.alertSettingsNoAccount.get() ||
                      screen == screens.alertSettings.get());
}

// ---- navigation rules ----

void LocalUIController::willShowViewController(UINavigationController*, UIViewController* screen, bool)
{
    TQ_logf("current screen: %s\n", screen->title().c_str());

    // The alpha tests avoid starting a new fade when the bar is already in the wanted state.
    if (screen == screens.home.get() || isOpenGLScreen(screen)) {
        if (navBar->alpha() > 0)
            hideNavBar();
    } else {
        if (navBar->alpha() < 1)
            showNavBar();
        // The Arena menu shows the globe through its bar.
        navBar->setDrawBar(screen != screens.arena.get());
    }

    LocalUIOutlets& out = ctx.outlets;
    // The instrument serves free play, preview, practice and performing, and inPerformance alone
    // tells the last apart, so it must be set before the instrument is pushed.
    if (screen == screens.home.get() || screen == screens.playSong.get() ||
        (screen == screens.instrument.get() && !inPerformance)) {
        out.goPlayMode();
        ctx.appDelegate.drawView();
    } else if (screen == screens.instrument.get()) {
        out.goPerformSongMode();
    } else if (screen == screens.arena.get() || screen == screens.perform.get()) {
        out.goGlobeMode();
        ctx.appDelegate.drawView();
    } else if (screen == screens.arenaInteraction.get()) {
        // The three interaction screens enter globe mode and draw before they switch to their own
        // mode.
        out.goGlobeMode();
        ctx.appDelegate.drawView();
        out.goJudgeSongMode();
    } else if (screen == screens.observeInteraction.get()) {
        out.goGlobeMode();
        ctx.appDelegate.drawView();
        out.goObserveJudgeSongMode();
    } else if (screen == screens.performerObserveInteraction.get()) {
        out.goGlobeMode();
        ctx.appDelegate.drawView();
        out.goPerformerObserveSongMode();
    }

    if (screen == screens.instrument.get())
        showBottomNavBar();
    else
        hideBottomNavBar();

    UIView* glView = ctx.appDelegate.getMainView();
    // didShowViewController takes the navigation view off for GL screens, so it must be put back
    // before an ordinary screen slides in. When a GL screen is coming, the view stays until the
    // transition is over.
    if (!isOpenGLScreen(screen) && glView) {
        glView->addSubview(nav->view());
        glView->bringSubviewToFront(nav->view().get());
    }

    ctx.modeController.screenShown = isAccountScreen(screen);
}

void LocalUIController::didShowViewController(UINavigationController*, UIViewController* screen, bool)
{
    if (isOpenGLScreen(screen)) {
        // Done after the transition, as removing the view earlier would cut the animation short.
        // The GL view is then uncovered and its animation can start.
        nav->view()->removeFromSuperview();
        ctx.appDelegate.startAnimation();
    } else {
        ctx.appDelegate.stopAnimation();
    }
    soundForScreen(screen);

    // The arena timer rests while the instrument is open and runs on every other screen.
    if (screen == screens.instrument.get())
        ctx.outlets.stopArenaTimer();
    else
        ctx.outlets.startArenaTimer();

    // The fade out began before the transition, so the bar is detached here and not when it is
    // told to hide.
    if (screen != screens.instrument.get())
        fakeNavBar->removeFromSuperview();

    // The question belongs to the alert settings screen, so reaching any other screen drops it.
    if (screen != screens.alertSettings.get())
        askingEmailAfterPerform = false;
}

// GL screens resume the engine. Other screens, and null, pause it unless stop has set
// leaveAudioOn, which lets the sound go on until previewEnded.
void LocalUIController::soundForScreen(const UIViewController* screen)
{
    if (isOpenGLScreen(screen))
        ctx.outlets.softResumeRuru();
    else if (!leaveAudioOn)
        ctx.outlets.softPauseRuru();
}

// The first screen appeared before there was an engine to pause.
void LocalUIController::engineStarting()
{
    soundForScreen(nav ? nav->topViewController() : nullptr);
}

// ---- the bars ----

void LocalUIController::showNavBar()
{
    fadeAlpha(*navBar, "PSL Show NavBar", kNavBarFade, 1.0);
}

void LocalUIController::hideNavBar()
{
    fadeAlpha(*navBar, "PSL Hide NavBar", kNavBarFade, 0.0);
}

void LocalUIController::showBottomNavBar()
{
    if (UIView* glView = ctx.appDelegate.getMainView()) {
        glView->addSubview(fakeNavBar);
        glView->bringSubviewToFront(fakeNavBar.get());
    }
    // The second item gives the bar something to go back from. A tap on back pops it, so it is
    // pushed again on the next showing, and the test prevents stacking it twice.
    if (fakeNavBar->topItem() != secondFakeItem.get())
        fakeNavBar->pushNavigationItem(secondFakeItem, false);
    fadeAlpha(*fakeNavBar, "fakeNavBar fade in", kBottomBarFade, 1.0);
}

// Fades the bar but leaves it attached; didShowViewController detaches it on screens other than
// the instrument.
void LocalUIController::hideBottomNavBar()
{
    fadeAlpha(*fakeNavBar, "fakeNavBar fade out", kBottomBarFade, 0.0);
}

// Going back on the bottom bar means leaving the current use, which stop works out from the flags.
// The free play clock is ended first, and the flag is cleared so that home does not stop it again.
bool LocalUIController::navigationBarShouldPopItem(UINavigationBar*, UINavigationItem* item)
{
    if (item == secondFakeItem.get()) {
        if (inFreePlay) {
            ctx.outlets.stopCountingTime("freeplay_time");
            inFreePlay = false;
        }
        stop(nullptr);
    }
    return true;
}

void LocalUIController::rotateBottomNavBar(bool landscape)
{
    // The bounds are not changed by the rotation, so the method gives the same result however
    // often it is called.
    const CGRect bounds = fakeNavBar->bounds();
    if (landscape) {
        // Width and height swap because the bar is turned about its centre. A bar of 150 by 44
        // gets the centre (22, 75) and fills the top left corner, 44 wide and 150 high. Upright,
        // its centre is (75, 458), at the bottom left.
        fakeNavBar->setCenter(CGPointMake(bounds.size.height / 2, bounds.size.width / 2));
        fakeNavBar->setTransform(CGAffineTransform::rotation(M_PI / 2));
    } else {
        fakeNavBar->setCenter(CGPointMake(bounds.size.width / 2, 480 - bounds.size.height / 2));
        fakeNavBar->setTransform(CGAffineTransform::identity());
    }
}

void LocalUIController::showJudgingMenuButton(bool show)
{
    ctx.outlets.systemLog(std::string("showJudgingMenuButton: ") + (show ? "yes" : "no"));
    // During a song the bar is governed by the navigation rules, so requests from the arena are
    // ignored.
    if (inPreview || inPractice || inPerformance)
        return;
    if (show)
        showBottomNavBar();
    else
        hideBottomNavBar();
}

void LocalUIController::pingJudgingMenuButton(bool ping)
{
    if (ping) {
        // A repeated request leaves the running glow alone; a second timer would double its speed
        // and lose the first one's handle.
        if (fakeNavBarGlowTimer)
            return;
        fakeNavBarGlowFactor = kGlowStep;
        fakeNavBarGlowAlpha = 0;
        fakeNavBarGlowTimer =
            RunLoop::main().scheduleTimer(kGlowTick, true, [this] { _modulateJudgingMenuButton(); });
    } else {
        if (fakeNavBarGlowTimer)
            RunLoop::main().invalidate(fakeNavBarGlowTimer);
        // Zero stands for no timer, which the next ping and the destructor rely on.
        fakeNavBarGlowTimer = 0;
        fakeNavBarGlow->setAlpha(0);
    }
}

// One tick of the glow. Rising from 0 by 0.04, the alpha reaches 1.2 after about 30 ticks and
// turns, then needs about 35 ticks down to -0.2. The step after a turn brings it back inside the
// limits, so the direction does not flip twice.
void LocalUIController::_modulateJudgingMenuButton()
{
    // The alpha overshoots 0..1 on both sides, so the glow rests fully lit
    // or dark for a few ticks at each end.
    if (fakeNavBarGlowAlpha >= 1.2f || fakeNavBarGlowAlpha <= -0.2f)
        fakeNavBarGlowFactor = -fakeNavBarGlowFactor;
    // The overshoot is cut off here, for the view alone; the stored value keeps it. From 1.0 up to
    // 1.2 and back takes about 10 ticks, a third of a second at full light.
    fakeNavBarGlow->setAlpha(std::clamp(fakeNavBarGlowAlpha, 0.0f, 1.0f));
    fakeNavBarGlowAlpha += fakeNavBarGlowFactor;
}

// ---- navigation actions ----

void LocalUIController::pushScreen(const std::shared_ptr<UIViewController>& screen, const char* key)
{
    // A null key records no use. A null screen still has its key recorded but leads nowhere.
    if (key)
        ctx.outlets.trackFeature(key);
    if (screen)
        nav->pushViewController(screen, true);
}

void LocalUIController::home(UIControl*)
{
    ctx.outlets.trackFeature("click_home");
    ctx.modeController.screenShown = false;
    askingEmailAfterPerform = false;
    // Tested so that the clock is stopped once, whether free play ends here or through the bottom
    // bar.
    if (inFreePlay) {
        ctx.outlets.stopCountingTime("freeplay_time");
        inFreePlay = false;
    }
    nav->popToRootViewController(true);
}

void LocalUIController::arena(UIControl*)
{
    pushScreen(screens.arena, "click_arena");
}

void LocalUIController::help(UIControl*)
{
    pushScreen(screens.help, "click_help");
}

void LocalUIController::settings(UIControl*)
{
    pushScreen(screens.settings, "click_settings");
}

void LocalUIController::helpHowToPlay(UIControl*)
{
    pushScreen(screens.helpHowToPlay, "click_hlp_play");
}

void LocalUIController::helpPlayASong(UIControl*)
{
    pushScreen(screens.helpPlayASong, "click_hlp_song");
}

void LocalUIController::helpJudging(UIControl*)
{
    pushScreen(screens.helpJudging, "click_hlp_judge");
}

void LocalUIController::helpPerforming(UIControl*)
{
    pushScreen(screens.helpPerforming, "click_hlp_perform");
}

void LocalUIController::helpObserving(UIControl*)
{
    pushScreen(screens.helpObserving, "click_hlp_observe");
}

void LocalUIController::helpEmoticon(UIControl*)
{
    pushScreen(screens.helpEmoticon, "click_hlp_emoticon");
}

void LocalUIController::helpAbout(UIControl*)
{
    pushScreen(screens.helpAbout, "click_hlp_about");
}

void LocalUIController::helpComposing(UIControl*)
{
    pushScreen(screens.helpComposing, "click_hlp_composing");
}

void LocalUIController::helpVideoTutorial(UIControl*)
{
    // The tutorial is a web page, so it is opened by address and nothing is pushed on the stack.
    ctx.outlets.trackFeature("click_video_tutorial");
    ctx.outlets.openURL(makerPageAddress("/tutorialvideo"));
}

void LocalUIController::moreTarvo(UIControl*)
{
    ctx.outlets.trackFeature("click_hlp_moretarvo");
    showProducts();
}

void LocalUIController::tarvoLogo(UIControl*)
{
    ctx.outlets.trackFeature("click_tarvo");
    showProducts();
}

void LocalUIController::reportFeedback(UIControl*)
{
    ctx.outlets.trackFeature("click_hlp_report");
    ctx.appDelegate.reportIssue();
}

void LocalUIController::notifications(UIControl*)
{
    // Passes no key, so opening the notifications is not recorded as a use.
    pushScreen(screens.notifications, nullptr);
}

void LocalUIController::radioButton(UIControl*)
{
    nav->popViewController(true);
}

void LocalUIController::experienceOk(UIControl*)
{
    nav->popViewController(true);
}

void LocalUIController::judgingMenu()
{
    ctx.outlets.systemLog("judging menu");
}

// ---- delegate hubs ----

UINavigationController* LocalUIController::navigationControllerForSongBrowserController(PSLSongBrowserController*)
{
    // Lends the browser a plain pointer to push its own screens with; the controller stays the
    // owner.
    return nav.get();
}

void LocalUIController::homeFromSongBrowserController(PSLSongBrowserController*)
{
    // The sender may be null because home does not look at it. The other hubs rely on this too.
    home(nullptr);
}

UINavigationController* LocalUIController::navigationControllerForPerformanceBrowserController(
    PSLPerformanceBrowserController*)
{
    return nav.get();
}

void LocalUIController::homeFromPerformanceBrowserController(PSLPerformanceBrowserController*)
{
    home(nullptr);
}

UINavigationController* LocalUIController::navigationControllerForMyStatsController(PSLMyStatsController*)
{
    return nav.get();
}

void LocalUIController::homeFromMyStatsController(PSLMyStatsController*)
{
    home(nullptr);
}

void LocalUIController::achievementsListUpdated()
{
    // The constructor registers for these calls before awakeFromNib builds the screens, so the
    // statistics screen may not exist yet.
    if (screens.myPerformances)
        screens.myPerformances->achievementsListUpdated();
}

UINavigationController* LocalUIController::navigationControllerForWorldRankingsController(
    PSLWorldRankingsController*)
{
    return nav.get();
}

void LocalUIController::homeFromWorldRankingsController(PSLWorldRankingsController*)
{
    home(nullptr);
}

UINavigationController* LocalUIController::navigationControllerForNotificationViewController(
    PSLNotificationsViewController*)
{
    return nav.get();
}

void LocalUIController::homeFromNotificationViewController(PSLNotificationsViewController*)
{
    home(nullptr);
}

void LocalUIController::homeFromCountryPicker(PSLCountryPicker*)
{
    home(nullptr);
}
