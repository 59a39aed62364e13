// The delegate base: launch order, engine lifecycle, messages, sub-views,
// one alert at a time, and termination.
#include "TQAppDelegate.h"

#include "LocalUIPlayAlerts.h"
#include "TQAppPrefs.h"
#include "TQBackgroundThread.h"
#include "TQHttpSettings.h"
#include "TQImageSequenceController.h"
#include "TQInfoViewControler.h"
#include "TQLog.h"
#include "TQMainToolbar.h"
#include "TQMainView.h"
#include "TQPropertyLists.h"
#include "TQServerPrefs.h"
#include "TQSessionStats.h"
#include "TQUIUtils.h"
#include "TQUIViewController.h"
#include "TQUserFeedback.h"
#include "UIApplication.h"
#include "UIImage.h"
#include "documents_dir.h"
#include "tarvoLocation.h"
#include "user_defaults.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace {

// Set by the registering constructor and cleared by the destructor of the same object; null
// outside that span. Delegates made with the Unregistered tag do not touch it.
TQAppDelegate* gAppDelegate = nullptr;

// Logs and aborts in every build, unlike the standard assert, which NDEBUG removes.
[[noreturn]] void fatalAssertion(const char* expression, const char* function, int line)
{
    TQ_tell("Assertion failed: (%s), function %s, file tvo/TQAppDelegate, line %d.", expression, function, line);
    std::abort();
}

} // namespace

TQAppDelegate* getTQAppDelegate() { return gAppDelegate; }

std::string splashScreenFilePath() { return documents_dir() + "/splash.png"; }

// Bytes whose PNG size cannot be read are refused. Both limits are inclusive: a side of exactly
// kSplashMaxPixelsEachWay passes.
bool isUsableSplashImage(std::string_view bytes)
{
    int width = 0, height = 0;
    return UIImage::pngPixelSize(bytes, width, height) && width <= kSplashMaxPixelsEachWay &&
           height <= kSplashMaxPixelsEachWay;
}

// Sits between an alert and its own delegate: passes every call on, and
// tells the application delegate when the alert is answered or gone, so
// that the next alert may show.
class TQAppDelegate::AlertInterceptor final : public UIAlertViewDelegate {
public:
    // Holds the alert strongly while the alert points back at the interceptor with a plain
    // pointer. The pair lives until alertDismissed takes the interceptor out of the delegate's
    // list.
    AlertInterceptor(TQAppDelegate& app, UIAlertViewDelegate* real, std::shared_ptr<UIAlertView> alert)
        : realDelegate(real), appDelegate(&app), m_alert(std::move(alert))
    {
    }
    // Null for alerts without a delegate, and set to null when the application delegate is
    // destroyed.
    UIAlertViewDelegate* realDelegate; // not owned
    TQAppDelegate* appDelegate;        // not owned

    void clickedButtonAtIndex(UIAlertView* alert, int index) override
    {
        // The real delegate comes first because it may be the application delegate itself, whose
        // handler chooses by alertState; clearing the state earlier would lose the answer.
        if (realDelegate)
            realDelegate->clickedButtonAtIndex(alert, index);
        appDelegate->clearAlertState();
    }
    void alertViewCancel(UIAlertView* alert) override
    {
        if (realDelegate)
            realDelegate->alertViewCancel(alert);
        appDelegate->clearAlertState();
    }
    void willPresentAlertView(UIAlertView* alert) override
    {
        if (realDelegate)
            realDelegate->willPresentAlertView(alert);
    }
    void didPresentAlertView(UIAlertView* alert) override
    {
        if (realDelegate)
            realDelegate->didPresentAlertView(alert);
    }
    void willDismissWithButtonIndex(UIAlertView* alert, int index) override
    {
        if (realDelegate)
            realDelegate->willDismissWithButtonIndex(alert, index);
    }
    void didDismissWithButtonIndex(UIAlertView* alert, int index) override
    {
        if (realDelegate)
            realDelegate->didDismissWithButtonIndex(alert, index);
        // Covers an alert that goes without a button or cancel call; otherwise later alerts would
        // wait for ever.
        appDelegate->clearAlertState();
        appDelegate->alertDismissed(this); // the last thing: this goes
    }

private:
    std::shared_ptr<UIAlertView> m_alert; // kept until dismissed
};

// Has no run loop and does not become the process-wide delegate, so it can exist beside a
// registered one.
TQAppDelegate::TQAppDelegate(Unregistered)
    : m_loop(nullptr), m_registered(false), m_alive(std::make_shared<std::atomic<bool>>(true))
{
}

// A second registered delegate ends the process, since getTQAppDelegate can name only one.
TQAppDelegate::TQAppDelegate(RunLoop& mainLoop)
    : m_loop(&mainLoop), m_registered(true), m_alive(std::make_shared<std::atomic<bool>>(true))
{
    if (gAppDelegate != nullptr)
        fatalAssertion("gAppDelegate == nil", "-[TQAppDelegate init]", 144);
    gAppDelegate = this;
}

TQAppDelegate::~TQAppDelegate()
{
    // Goes first: calls already posted to the loop test this flag and return without touching the
    // object.
    m_alive->store(false);
    if (m_loop)
        for (RunLoop::TimerId id : m_timers)
            m_loop->invalidate(id);
    if (m_bridge) {
        // The delegate is cut before the shutdown, so that events raised while the engine stops do
        // not reach an object being destroyed.
        m_bridge->delegate = nullptr;
        m_bridge->shutdownRuru();
    }
    for (auto& interceptor : m_interceptors)
        interceptor->realDelegate = nullptr;
    if (m_registered && gAppDelegate == this)
        gAppDelegate = nullptr;
}

// Runs the call once after the delay and records the timer, so the destructor can cancel it. Use
// this for delayed work that needs the object.
void TQAppDelegate::later(double delay, std::function<void()> call)
{
    // The timer's own id is known only after afterDelay returns, so the callback reads it through
    // this shared slot.
    auto id = std::make_shared<RunLoop::TimerId>(0);
    *id = mainLoop().afterDelay(delay, [this, id, call = std::move(call)] {
        // Removed before the call, as the call may book a new timer through later().
        m_timers.erase(*id);
        call();
    });
    m_timers.insert(*id);
}

int TQAppDelegate::getAppID()
{
    // A product must override this; -1 stands for no id.
    TQ_logf("getAppID is not implemented!!\n");
    return -1;
}

bool TQAppDelegate::loadPreferences(TQAppPrefs& prefs) { return loadObjectPropertiesFromFile(prefs, gAppPrefsFile); }

void TQAppDelegate::savePreferences(TQAppPrefs& prefs) { saveObjectPropertiesToFile(prefs, gAppPrefsFile); }

std::unique_ptr<TQRuruBridge> TQAppDelegate::ruruBridge() { return std::make_unique<TQRuruBridge>(); }

std::string TQAppDelegate::deviceId() { return tqHttpSettings().deviceIdentifier; }

std::string TQAppDelegate::infoAddFilesPath() { return documents_dir() + "/" + "infoAdd"; }

// Sets the launch state, loads the preferences and puts up the splash. The reset comes first
// because later steps read alertState and needsGpsInit. Without a main view the launch stops after
// the preferences and help pages, and no engine is started.
void TQAppDelegate::applicationDidFinishLaunching()
{
    alertState = kAlertNone;
    currentServerMessage.reset();
    currentSubView = nullptr;
    currentSubViewFadeMode = 3;
    ruruActive = false;
    needsGpsInit = true;
    m_alertNoNetworkShown = false;
    if (TQStatsProtocol* stats = getStats()) {
        stats->track("app_launches");
        TQ_logf("launch: app_launches\n");
    }
    if (TQAppPrefs* prefs = getPreferences())
        if (loadPreferences(*prefs)) {
            // Called only when the file was loaded; otherwise the preferences keep the values they
            // had.
            prefs->prefsLoaded();
            TQ_logf("launch: preferences loaded\n");
        }
    if (helpController && m_helpScreens > 0) {
        helpController->msgDelegate = this;
        helpController->setImages("help", ".png", m_helpScreens);
    }
    UIView* mainView = getMainView();
    if (!mainView)
        return;
    if (hasSplash()) {
        mainView->addSubview(splashView);
        splashView->setHidden(false);
        TQ_logf("launch: splash\n");
        // Control returns to the run loop for a moment, so the splash can be drawn before the
        // engine start takes over.
        later(0.001, [this] { afterSplashInit(); });
    } else {
        afterSplashInit();
    }
}

// With engine programs, the views wait for ruruReady. With none, they are attached here directly,
// and the tutorial question and background threads of ruruReady are not reached on this path.
void TQAppDelegate::afterSplashInit()
{
    const std::vector<std::string> programs = ruruPrograms();
    if (!programs.empty()) {
        ruruActive = true;
        TQ_logf("launch: engine start\n");
        m_bridge = ruruBridge();
        // Set before the start, so that even the engine's first event has a receiver.
        m_bridge->delegate = this;
        m_bridge->startRuruWithFiles(programs);
    } else {
        ruruActive = false;
        attachViews();
    }
}

// Takes down the splash and joins up the message paths: the main view, info and settings screens
// report to this delegate, while the toolbar reports to the main view. A main view of another type
// gives a null cast, and its part is left out.
void TQAppDelegate::attachViews()
{
    UIView* mainView = getMainView();
    if (!mainView)
        return;
    if (hasSplash()) {
        splashView->removeFromSuperview();
        splashView->setHidden(true);
    }
    if (auto* main = dynamic_cast<TQMainView*>(mainView))
        main->msgDelegate = this;
    if (tarvoBar) {
        mainView->addSubview(tarvoBar);
        tarvoBar->msgDelegate = dynamic_cast<MessageHandlerDelegate*>(mainView);
        tarvoBar->nameForStats = "mainTB";
        tarvoBar->receiveMsg(kTQMainToolbarShow);
    }
    if (infoControler)
        infoControler->msgDelegate = this;
    if (settingsControler)
        settingsControler->msgDelegate = this;
}

void TQAppDelegate::ruruReady()
{
    // Both a normal engine start and a failed one lead here, so the second arrival must not attach
    // the views or start the threads again.
    if (m_ruruReady)
        return;
    m_ruruReady = true;
    TQ_logf("ruru ready...\n");
    attachViews();
    // The tutorial question gives way to an alert already up. When it is shown, the location start
    // waits for the answer; otherwise it goes ahead now.
    if (alertState != kAlertNone || !askUserToWatchTutorial()) {
        tutorialFinished();
    } else {
        alertState = kAlertTutorial;
        auto sheet = std::make_shared<UIActionSheet>(
            "Would you like to see a tutorial?\n(you can also access it from the info screen)", this, "No", "",
            std::vector<std::string>{"Yes"});
        m_panel = sheet;
        sheet->showInView(getTutorialParentView());
    }
    launchBackGroundThreads(2);
}

// Asked only of new users: no tutorial watched and at most 2 globe views, so a count of 3 ends the
// question. Without statistics or help pages it is not asked.
bool TQAppDelegate::askUserToWatchTutorial()
{
    TQStatsProtocol* stats = getStats();
    return helpController && stats && stats->getUsage("tutorialsWatched") == 0 &&
           stats->getUsage("globeViews") <= 2;
}

void TQAppDelegate::tutorialFinished() { initGpsIfNeeded(); }

// Several paths end in tutorialFinished; the flag makes location updates start once per launch.
void TQAppDelegate::initGpsIfNeeded()
{
    if (!needsGpsInit)
        return;
    tarvoLocation::sharedInstance().startUpdatingLocation();
    needsGpsInit = false;
    tqConsoleLog("gps initialized");
}

void TQAppDelegate::showHelp()
{
    // Counted on request, even if the pages cannot be opened, and this count stops ruruReady from
    // offering the tutorial again.
    if (TQStatsProtocol* stats = getStats())
        stats->track("tutorialsWatched");
    if (!helpController)
        return;
    UIView* parent = getTutorialParentView();
    if (!parent)
        return;
    // Opened as a sub view, the pages are told they appear here: their bar
    // takes its place at the top, upright and open, on the first page.
    helpController->viewWillAppear(true);
    const std::shared_ptr<UIView>& view = helpController->view();
    ::openSubView(view, parent, nullptr, true);
    // Recorded so that message 300 can close the pages through closeCurrentSubView.
    currentSubView = view.get();
}

void TQAppDelegate::ruruFinished()
{
    if (m_bridge && !m_bridge->finishedUnexpectedly())
        return; // a shutdown that was asked for
    TQ_logf("ruru finished prematurely\n");
    if (alertState != kAlertNone) {
        // Tries again each second until the alert in the way is gone, and only then goes on to
        // ruruReady.
        later(1.0, [this] { ruruFinished(); });
        return;
    }
    // Must be set before ruruReady below, which then skips the tutorial question instead of laying
    // it over this alert.
    alertState = kAlertAudio;
    const std::string product = UIApplication::sharedApplication().hooks().productName();
    const int orientation = UIApplication::sharedApplication().statusBarOrientation;
    const std::string message =
        orientation == 3 || orientation == 4
            ? "Please restart " + product + " after pausing the current track or finishing the current phone call. "
            : product + " is unable to work correctly while music is playing or a phone call is active. Please "
                        "restart " +
                  product + " after pausing the current track or finishing the current phone call. ";
    auto alert = std::make_shared<UIAlertView>("Unable to initialize audio", message, this, "Continue",
                                               std::vector<std::string>{"Quit"});
    m_panel = alert;
    m_audioAlert = alert;
    alert->show();
    // The application goes on without sound.
    ruruReady();
}

// Saves and stops the worker threads before leaving the loop. A further applicationWillTerminate
// does nothing.
void TQAppDelegate::quitAfterAudioAlert()
{
    applicationWillTerminate();
    mainLoop().stop();
}

void TQAppDelegate::applicationWillResignActive()
{
    if (TQStatsProtocol* stats = getStats())
        stats->stopCountingTime("app_time");
    if (ruruActive && m_bridge && shouldPauseRuruWhileAsleep())
        m_bridge->pauseRuru();
}

void TQAppDelegate::applicationDidBecomeActive()
{
    if (TQStatsProtocol* stats = getStats())
        stats->startCountingTime("app_time");
    // Does not ask shouldPauseRuruWhileAsleep, so the bridge can get a resume with no pause before
    // it.
    if (ruruActive && m_bridge)
        m_bridge->resumeRuru();
}

// What is worth keeping is written first (statistics, preferences, the
// defaults); only then come the steps that wait on other threads. A
// statistics upload in flight is told to end by the save and aborted with
// the worker's stop, so a stalled server cannot hold termination.
void TQAppDelegate::applicationWillTerminate()
{
    if (!beginTerminating())
        return;
    saveBeforeTerminating();
    stopBlockingWork();
}

// Lets only the first caller through, so that saving and shutdown happen once.
bool TQAppDelegate::beginTerminating()
{
    if (m_terminated)
        return false;
    m_terminated = true;
    m_terminating = true;
    TQ_logf("application will terminate\n");
    return true;
}

void TQAppDelegate::saveBeforeTerminating()
{
    TQAppPrefs* prefs = getPreferences();
    if (TQStatsProtocol* stats = getStats()) {
        // The running stretch is closed and the preferences' extra data added before the save, or
        // neither would reach the disk.
        stats->stopCountingTime("app_time");
        if (prefs)
            if (std::optional<TQStatsRecord> addendum = prefs->getStatsAddendum())
                stats->addExtraData(*addendum);
        stats->saveToDisk();
    }
    if (prefs)
        savePreferences(*prefs);
    UIApplication::sharedApplication().hooks().userDefaults().synchronize();
}

void TQAppDelegate::stopBlockingWork()
{
    if (m_bridge) {
        // Nothing the engine raises reaches the delegate from here on, and
        // its thread has ended before the run loop it posts to goes.
        m_bridge->delegate = nullptr;
        m_bridge->shutdownRuru();
        // With the bridge gone, the destructor will not shut it down a second time.
        m_bridge.reset();
    }
    TQBackgroundThread::shutdownSharedBackgroundThread();
}

// Routes the numbered messages of the toolbar and screens. 100 to 103 go straight to the toolbar,
// unknown numbers are ignored, and without a main view nothing is handled.
void TQAppDelegate::receiveMsg(int msg)
{
    if (!getMainView())
        return;
    if (msg >= 100 && msg <= 103) {
        if (tarvoBar)
            tarvoBar->receiveMsg(msg);
        return;
    }
    switch (msg) {
    case 300:
        // The pages are closed first, then the location start that was waiting for the tutorial
        // goes ahead.
        closeCurrentSubView();
        tutorialFinished();
        break;
    case 1001:
        stopCountingTime("globe_time");
        // Leaving or entering the globe also collapses the toolbar and closes the open screen, by
        // way of message 1005.
        receiveMsg(1005);
        break;
    case 1002:
        startCountingTime("globe_time");
        receiveMsg(1005);
        break;
    case 1004:
        stopCountingTime("globe_time");
        if (hasAddInInfoScreen() && infoControler) {
            const std::string url = infoAddDefaultURL();
            // A product that turns the add-in on must supply an address; an empty one ends the
            // process.
            if (url.empty())
                fatalAssertion("url", "-[TQAppDelegate receiveMsg:]", 597);
            infoControler->loadAdd(infoAddFilesPath(), kTQUseServerInfoAddKey, url);
        }
        if (infoControler)
            openSubView(infoControler->view());
        break;
    case 1005:
    case 3001:
        if (tarvoBar)
            tarvoBar->receiveMsg(kTQMainToolbarCollapse);
        closeCurrentSubView();
        break;
    case 1006:
        showHelp();
        break;
    case 1007:
        stopCountingTime("globe_time");
        if (settingsControler)
            openSubView(settingsControler->view());
        break;
    default:
        break;
    }
}

// Bit 1 of fadeMode is handed on for the opening and bit 2 decides the closing: 3 does both, while
// 1 opens the same way but is later removed at once. Asking for the view already open does
// nothing.
void TQAppDelegate::openSubView(const std::shared_ptr<UIView>& view, int fadeMode)
{
    UIView* mainView = getMainView();
    if (!mainView || !view || view.get() == currentSubView)
        return;
    // Must come before the two assignments below, because closing sets the current view to null
    // and the fade mode back to 3.
    closeCurrentSubView();
    currentSubView = view.get();
    currentSubViewFadeMode = fadeMode;
    ::openSubView(view, mainView, tarvoBar.get(), (fadeMode & 1) != 0);
}

void TQAppDelegate::closeCurrentSubView()
{
    if (!currentSubView)
        return;
    UIView* view = currentSubView;
    if (currentSubViewFadeMode & 2)
        closeSubView(view, [](const std::string&, bool, void* context) {
            // The view is taken out by this callback, which gets it as its context.
            static_cast<UIView*>(context)->removeFromSuperview();
        });
    else
        view->removeFromSuperview();
    // Does not wait for the callback, so the next screen can be recorded straight away.
    resetCurrentSubView();
}

void TQAppDelegate::resetCurrentSubView()
{
    currentSubView = nullptr;
    currentSubViewFadeMode = 3;
}

void TQAppDelegate::hideMenubar(bool hide)
{
    if (tarvoBar)
        tarvoBar->setHidden(hide);
}

// Shows the alert now or tries again each second while another is up. The waiting call holds the
// shared pointer, so the caller need not keep the alert.
void TQAppDelegate::showAlert(const std::shared_ptr<UIAlertView>& alert)
{
    if (!alert)
        return;
    if (alertState != kAlertNone) {
        later(1.0, [this, alert] { showAlert(alert); });
        return;
    }
    // Takes the alert's own delegate before the next line replaces it; a null one is allowed.
    auto interceptor = std::make_unique<AlertInterceptor>(*this, alert->delegate, alert);
    alert->delegate = interceptor.get();
    // The alert has only a plain pointer to the interceptor, so this list must own it until the
    // dismissal.
    m_interceptors.push_back(std::move(interceptor));
    alertState = kAlertShown;
    alert->show();
}

// The caller is a method of the very interceptor to be freed, and that interceptor also owns the
// alert, so the removal is posted to the loop instead of being done here.
void TQAppDelegate::alertDismissed(AlertInterceptor* interceptor)
{
    // Freed after the alert's call has returned.
    mainLoop().post([this, alive = m_alive, interceptor] {
        if (!alive->load())
            return;
        // The pointer is only compared, so it does no harm if the entry has already gone.
        std::erase_if(m_interceptors, [interceptor](const auto& held) { return held.get() == interceptor; });
    });
}

void TQAppDelegate::reportIssue()
{
    auto alert = std::make_shared<UIAlertView>("Report Issue",
                                               "Launch Mail to email Tarvo and include debug information?", this,
                                               "Cancel", std::vector<std::string>{"Yes"});
    // Tag 0 together with kAlertShown is what makes clickedButtonAtIndex prepare the feedback mail
    // on "Yes".
    alert->tag = 0;
    showAlert(alert);
}

void TQAppDelegate::alertNetworkRequired()
{
    auto alert = std::make_shared<UIAlertView>(
        "Network Error", "This feature requires network access. " + LocalUIPlayAlerts::contactSupport(), nullptr, "OK");
    showAlert(alert);
}

// Shown once per launch, however often the connection fails. While another alert is up it waits in
// 1 s steps, and the flag is set only when the message really appears.
void TQAppDelegate::alertNoNetwork()
{
    if (m_alertNoNetworkShown)
        return;
    if (alertState != kAlertNone) {
        later(1.0, [this] { alertNoNetwork(); });
        return;
    }
    m_alertNoNetworkShown = true;
    alertState = kAlertNoNetwork;
    auto alert = std::make_shared<UIAlertView>("Network Error",
                                               "Unable to connect to Tarvo. Please check your network settings.",
                                               this, "Ok");
    m_panel = alert;
    alert->show();
}

// Reads the answer by the kind of alert in alertState, then frees the state for the next one. The
// no-network alert has nothing to do and takes the default branch.
void TQAppDelegate::clickedButtonAtIndex(UIAlertView* alert, int index)
{
    switch (alertState) {
    case kAlertServerMessage:
        handleServerMessageAlertResult(index != alert->cancelButtonIndex());
        break;
    case kAlertShown:
        if (alert->tag == 0 && index != alert->cancelButtonIndex())
            TQUserFeedback::generateFeedbackEmailWithType(0);
        break;
    case kAlertAudio:
        if (index != alert->cancelButtonIndex()) {
            // Cleared before quitting, so that termination does not run with the alert still
            // marked as up.
            alertState = kAlertNone;
            quitAfterAudioAlert();
        }
        break;
    default:
        break;
    }
    alertState = kAlertNone;
}

void TQAppDelegate::clickedButtonAtIndex(UIActionSheet* sheet, int index)
{
    switch (alertState) {
    case kAlertTutorial:
        // Cleared before the help pages open or the location starts, as the question is already
        // answered.
        alertState = kAlertNone;
        // Index 0 is "Yes" unless the sheet counts it as its cancel button; all else goes on
        // without the tutorial.
        if (index == 0 && index != sheet->cancelButtonIndex())
            showHelp();
        else
            tutorialFinished();
        break;
    case kAlertServerMessage:
        handleServerMessageAlertResult(index != sheet->cancelButtonIndex());
        break;
    default:
        // Only the tutorial and server message use sheets, so an answer in another state means the
        // state was lost, and the process ends.
        fatalAssertion("0", "-[TQAppDelegate actionSheet:clickedButtonAtIndex:]", 546);
    }
    alertState = kAlertNone;
}
