// The product's delegate: hooks, launch steps, messages, the animation
// switch and termination.
#include "PSLAppDelegate.h"

#include "FlagLoader.h"
#include "PSLAchievementMgr.h"
#include "PSLAppHooks.h"
#include "PSLCommentController.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "LocalUIController.h"
#include "PSLMainUIController.h"
#include "PSLNetworkMgr.h"
#include "PSLPrefs.h"
#include "PSLRuruBridge.h"
#include "PSLServerPrefs.h"
#include "TQBackgroundThread.h"
#include "TQHttpSettings.h"
#include "TQImageSequenceController.h"
#include "TQInfoViewControler.h"
#include "TQLog.h"
#include "TQMainToolbar.h"
#include "TQMediaClock.h"
#include "TQSessionStats.h"
#include "TQUIViewController.h"
#include "UIApplication.h"
#include "app_host.h"

#include <cstdio>

namespace {

// Carries the application from launch to termination by adding the product's own steps around
// those of TQAppDelegate. This pointer names the delegate made on a run loop; its constructor sets
// it and registers the same object with the hooks, the bridge class and the scene, and its
// destructor takes all of that back. Settings and statistics are made when first asked for, while
// the Arena manager is made at launch. The main controller is reached through mainController(),
// which may answer null, so callers test it each time.
PSLAppDelegate* gPSLAppDelegate = nullptr;

} // namespace

PSLAppDelegate* getAppDelegate()
{
    // Callers should ask again rather than keep the result: a pointer taken before the real
    // delegate exists stays on the idle one.
    if (gPSLAppDelegate)
        return gPSLAppDelegate;
    // Built on the first call that finds no real delegate, and then kept until the process exits.
    // It uses the default constructor, which registers nothing.
    static PSLAppDelegate idle;
    return &idle;
}

// The main controller as the delegate reaches it.
class PSLAppDelegate::MainControllerLink final : public PSLMainUIController {
public:
    // Not owned, and set by mainController() before the link is handed out; the methods below use
    // it without a null test.
    LocalUIController* controller = nullptr;
    // None while an OpenGL screen is on top: the drawing shows there alone.
    std::shared_ptr<UIView> view() override
    {
        if (controller->nav && controller->isOpenGLScreen(controller->nav->topViewController()))
            return nullptr;
        // attachViews() lays this view over the main view, so the null above is what keeps it from
        // covering an OpenGL screen.
        return controller->view();
    }
    void applicationDidFinishLaunching() override { controller->applicationDidFinishLaunching(); }
    void postRuru() override { controller->postRuru(); }
    void engineStarting() override { controller->engineStarting(); }
    void previewEnded() override { controller->previewEnded(); }
    void jumpToJudging() override { controller->jumpToJudging(); }
    void jumpToObserving() override { controller->jumpToObserving(); }
    void observedSessionNotFound() override { controller->observedSessionNotFound(); }
    void judgingEnded() override { controller->judgingEnded(); }
    void setShowAlertInbox(bool show) override { controller->setShowAlertInbox(show); }
    UIView* homeView() override
    {
        // The result is a borrowed pointer, null while there is no home screen; it must not be
        // kept beyond the life of that screen's view.
        UIViewController* home = controller->home();
        return home ? home->view().get() : nullptr;
    }
};

PSLMainUIController* PSLAppDelegate::mainController()
{
    if (mainUI)
        return mainUI;
    if (!localUIController)
        return nullptr;
    if (!m_mainLink)
        m_mainLink = std::make_unique<MainControllerLink>();
    // The link is made once but its target is renewed on each call, since localUIController may
    // have been replaced in the meantime. Callers see the same link address either way.
    m_mainLink->controller = localUIController;
    return m_mainLink.get();
}

PSLAppDelegate::PSLAppDelegate() : TQAppDelegate(Unregistered{}), m_hooks(std::make_unique<PSLAppHooks>()) {}

PSLAppDelegate::PSLAppDelegate(RunLoop& mainLoop)
    : TQAppDelegate(mainLoop), m_hooks(std::make_unique<PSLAppHooks>())
{
    // Set first, so that anything below that calls getAppDelegate() gets this object and not the
    // idle one. The registrations that follow hand out raw pointers, which the destructor has to
    // withdraw.
    gPSLAppDelegate = this;
    UIApplication::sharedApplication().setHooks(m_hooks.get());
    TQRuruBridge::setApplicationDelegate(this);
    PSLController& scene = PSLController::getInstance();
    scene.setAppOutlets(this);
    scene.globe.setOutlets(&m_globeOutlets);
    loadInterfaceObjects();
}

// What the main interface file holds beside the main view and the main
// controller: the help pages offered on the first launch, the info screen
// the server's info text goes to, and the maker's settings screen. The
// maker's main toolbar stays out: laid on the main view it would show
// through the Arena menu and over the instrument, and expanded at the
// tutorial's end it would cover the instrument and take every finger; the
// main controller's own screens reach everything it offers.
void PSLAppDelegate::loadInterfaceObjects()
{
    helpController = std::make_shared<TQImageSequenceController>();
    infoControler = std::make_shared<TQInfoViewControler>();
    settingsControler = std::make_shared<TQCommonSettingsViewController>();
}

PSLAppDelegate::~PSLAppDelegate()
{
    // An idle delegate registered nothing, so it must not clear the registrations that belong to
    // the process's delegate.
    if (gPSLAppDelegate != this)
        return;
    // The workers end before what their jobs reach goes (the server
    // settings, the statistics).
    m_networkManager.reset();
    TQBackgroundThread::shutdownSharedBackgroundThread();
    // The shared pointer has to be cleared here, because m_defaultStats is destroyed only after
    // this body ends.
    if (m_defaultStats && m_hooks)
        setSharedStats(nullptr);
    TQRuruBridge::setApplicationDelegate(nullptr);
    UIApplication::sharedApplication().setHooks(nullptr);
    // The alert is shared and may outlive this object, so its pointer back is cut.
    if (m_prompt)
        m_prompt->delegate = nullptr;
    PSLController& scene = PSLController::getInstance();
    scene.setAppOutlets(nullptr);
    scene.globe.setOutlets(nullptr);
    gPSLAppDelegate = nullptr;
}

void PSLAppDelegate::mainControllerGone(const LocalUIController* controller)
{
    // The comparison matters when a new controller is set before the old one reports its end: the
    // late report then leaves the new one in place.
    if (localUIController == controller)
        localUIController = nullptr;
}

TQStatsProtocol* PSLAppDelegate::getStats()
{
    // Made and read from disk on the first request only. The hooks get the pointer in either case,
    // but just the process's delegate publishes it as the shared statistics, so an idle one can't
    // replace them.
    if (!m_defaultStats) {
        m_defaultStats = std::make_unique<TQSessionStats>(mainLoop().clock());
        m_defaultStats->loadFromDisk();
        m_hooks->stats = m_defaultStats.get();
        if (gPSLAppDelegate == this)
            setSharedStats(m_defaultStats.get());
    }
    return m_defaultStats.get();
}

TQServerPrefs* PSLAppDelegate::getPrefs() { return serverPrefs(); }

PSLServerPrefs* PSLAppDelegate::serverPrefs()
{
    // The file is read once, on the first request; later calls return the same object with
    // whatever it holds by then.
    if (!m_serverPrefs) {
        m_serverPrefs = std::make_unique<PSLServerPrefs>();
        m_serverPrefs->initFromFile();
    }
    return m_serverPrefs.get();
}

TQAppPrefs* PSLAppDelegate::getPreferences()
{
    // Preferences set from outside are used as they are and stay owned by their setter. Only when
    // there are none is an owned object made, and it is not loaded here.
    if (!appPrefs) {
        m_ownedPrefs = std::make_unique<PSLPrefs>();
        appPrefs = m_ownedPrefs.get();
    }
    return appPrefs;
}

bool PSLAppDelegate::loadPreferences(TQAppPrefs&)
{
    // An early read that failed also counts: with preferencesRead holding false this returns false
    // and does not try again. The argument is ignored in favour of appPrefs.
    if (preferencesRead)
        return *preferencesRead;
    return appPrefs && appPrefs->load();
}

void PSLAppDelegate::savePreferences(TQAppPrefs&)
{
    // The callback replaces the preferences' own save, so whoever sets it takes over the writing.
    // With neither a callback nor preferences nothing is saved.
    if (onSavePreferences)
        onSavePreferences();
    else if (appPrefs)
        appPrefs->save();
}

uint32_t PSLAppDelegate::timestampLastServerEvent() const
{
    return appPrefs ? appPrefs->timestampLastServerEvent : 0;
}

std::string PSLAppDelegate::accountCountryCode() const
{
    std::shared_ptr<UserStats> stats = PSLDataManager::defaultInstance().getMainUserStats();
    // Empty both when there are no statistics for the main user and when they carry no country
    // code.
    return stats && stats->countryCode ? *stats->countryCode : std::string();
}

std::vector<std::string> PSLAppDelegate::ruruPrograms()
{
    // An empty list tells the base there are no programs to run.
    if (!withEngine)
        return {};
    return {"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr"};
}

std::unique_ptr<TQRuruBridge> PSLAppDelegate::ruruBridge()
{
    auto bridge = std::make_unique<PSLRuruBridge>();
    bridge->adaptiveBufferSize = 256;
    bridge->bufferSize = 256;
    bridge->sampleRate = 16000;
    bridge->channels = 1;
    bridge->setPreferences(appPrefs);
    // The link borrows the bridge while ownership goes to the caller. It is set before
    // engineStarting(), so the controller's call already finds it, and it is cleared at
    // termination.
    m_bridgeLink.bridge = bridge.get();
    // The first screen appeared before there was an engine to rest: its rule
    // is told to the bridge, the process's from here on.
    if (PSLMainUIController* ui = mainController())
        ui->engineStarting();
    return bridge;
}

// Null when there is no bridge or when it is of another type, so callers must test it.
PSLRuruBridge* PSLAppDelegate::pslBridge() const { return dynamic_cast<PSLRuruBridge*>(bridge()); }

void PSLAppDelegate::closeCurrentSubView()
{
    // Only the help pages are closed through the base; for any other sub view the request does
    // nothing.
    if (currentSubView && helpController && currentSubView == helpController->view().get())
        TQAppDelegate::closeCurrentSubView();
}

void PSLAppDelegate::applicationDidFinishLaunching()
{
    // A desktop window has no status bar to hide and no idle timer to hold off.
    dontBugAboutJudgingTimer = now();
    dontBugAboutPerformanceTimer = now();
    animating = false;
    m_helpScreens = 3;
    rebuildMySongsListAfterDownload = false;
    // The fields above are set before the base's launch step, so code it runs already sees them.
    TQAppDelegate::applicationDidFinishLaunching();
    PSLDataManager::defaultInstance().loadMainUserStats();
    // The flag map is loaded before its texture is handed to the globe, and both come before the
    // scene's own set-up. Without a scene no comment controller is made, and showCommentKeyboard()
    // then does nothing.
    if (withScene) {
        FlagLoader::getInstance().loadFlagMap();
        PSLController::getInstance().globe.setFlagTexture(FlagLoader::getInstance().getFlagTexture());
        PSLController::getInstance().initOnLoad();
        commentViewController = PSLCommentController::make(*this);
    }
    PSLArenaServices services;
    // Null without a scene. The other services point at members of this delegate, which is why the
    // manager is reset before they are destroyed.
    services.globe = withScene ? &PSLController::getInstance().globe : nullptr;
    services.bridge = &m_bridgeLink;
    services.appDelegate = this;
    services.uiController = &m_observeChoiceLink;
    services.achievements = &m_achievementsLink;
    services.songs = &m_songsLink;
    // Its worker keeps real time whatever clock the main loop runs on.
    m_networkManager = std::make_unique<PSLNetworkMgr>(services);
    // Told last, so the controller finds the user statistics, the scene and the Arena manager
    // already in place.
    if (PSLMainUIController* ui = mainController())
        ui->applicationDidFinishLaunching();
}

void PSLAppDelegate::afterSplashInit()
{
    TQAppDelegate::afterSplashInit();
    if (withScene)
        PSLController::getInstance().afterSplashScreen();
    if (onEngineStarted)
        onEngineStarted();
}

void PSLAppDelegate::attachViews()
{
    TQAppDelegate::attachViews();
    PSLMainUIController* ui = mainController();
    if (ui && glView) {
        // No view comes back while an OpenGL screen is on top, and then nothing is laid over the
        // main view.
        if (std::shared_ptr<UIView> view = ui->view()) {
            glView->addSubview(view);
            glView->bringSubviewToFront(view.get());
        }
    }
    if (tarvoBar)
        tarvoBar->expandMode = 1;
    if (m_networkManager)
        m_networkManager->startCheckForStartupEvents();
    if (withAchievements)
        PSLAchievementMgr::defaultInstance();
}

void PSLAppDelegate::ruruReady()
{
    // Read before the base's call, which may change the flag, so that onReady runs for the first
    // report and not for repeated ones.
    const bool first = !m_ruruReady;
    TQAppDelegate::ruruReady();
    if (first && onReady)
        onReady();
}

void PSLAppDelegate::ruruFinished()
{
    // An end that was asked for stops here and does not reach the base either. With no bridge at
    // all the call goes on as an unexpected end.
    if (bridge() && !bridge()->finishedUnexpectedly())
        return;
    // The flag limits the callback to one call, while the base is told on each unexpected end.
    if (!m_engineEnded) {
        m_engineEnded = true;
        if (onEngineFinished)
            onEngineFinished();
    }
    TQAppDelegate::ruruFinished();
}

void PSLAppDelegate::tutorialFinished()
{
    if (tarvoBar) {
        // Animation is off for both the expand message and the base's step, and is put back only
        // after they are done.
        tarvoBar->isAnimated = false;
        tarvoBar->receiveMsg(kTQMainToolbarExpand);
    }
    TQAppDelegate::tutorialFinished();
    if (tarvoBar)
        tarvoBar->isAnimated = true;
}

void PSLAppDelegate::receiveMsg(int msg)
{
    UIApplication& app = UIApplication::sharedApplication();
    // The two mode messages are used up here and don't reach the base. The orientation is written
    // before the scene switches: 1001 sets portrait and then enters play mode, 1002 sets landscape
    // right and then enters globe mode.
    switch (msg) {
    case 1001:
        app.statusBarOrientation = UIInterfaceOrientationPortrait;
        PSLController::getInstance().goPlayMode();
        break;
    case 1002:
        app.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
        PSLController::getInstance().goGlobeMode();
        break;
    default:
        TQAppDelegate::receiveMsg(msg);
        break;
    }
}

void PSLAppDelegate::launchBackGroundThreads(int point)
{
    // The product's server work starts at point 2 alone, ahead of the base's own work for that
    // point; other points go straight to the base.
    if (point == 2) {
        if (withAchievements)
            PSLAchievementMgr::defaultInstance().synchWithServer();
        if (m_networkManager)
            m_networkManager->startTimerLater();
        if (PSLMainUIController* ui = mainController())
            ui->postRuru();
        PSLDataManager::defaultInstance().synchronizeMainUserStatsWithServer();
    }
    TQAppDelegate::launchBackGroundThreads(point);
}

void PSLAppDelegate::startAnimation()
{
    // The flag is set even without a host, since the scene reads it through isAnimating().
    animating = true;
    if (host)
        host->startAnimation();
}

void PSLAppDelegate::stopAnimation()
{
    // With framesWhileStill the timer runs on and only the flag drops, so frames are still drawn
    // over a scene that stands still.
    if (host && !framesWhileStill)
        host->stopAnimation();
    animating = false;
}

void PSLAppDelegate::drawView()
{
    if (host)
        host->drawView();
    else if (onDrawView)
        onDrawView();
}

void PSLAppDelegate::applicationWillResignActive()
{
    TQAppDelegate::applicationWillResignActive();
    stopAnimation();
    // Needed besides stopAnimation(), which leaves the timer running when framesWhileStill is set.
    if (host)
        host->stopAnimation();
    pauseCurrentMediaTime();
}

void PSLAppDelegate::applicationDidBecomeActive()
{
    TQAppDelegate::applicationDidBecomeActive();
    // The media clock runs again before frames are asked for, the reverse of the order used when
    // resigning.
    unpauseCurrentMediaTime();
    startAnimation();
}

// The statistics, the preferences and the main user's statistics are
// written before the Arena manager, the engine and the workers are stopped,
// any of which may wait on another thread.
void PSLAppDelegate::applicationWillTerminate()
{
    // When this answers false the whole sequence is skipped, so nothing is saved or stopped a
    // second time.
    if (!beginTerminating())
        return;
    stopAnimation();
    saveBeforeTerminating();
    PSLDataManager::defaultInstance().saveMainUserStats();
    // The manager holds a pointer to the bridge link, so it goes before the link is emptied; the
    // blocking stop comes last, when the saves are done.
    m_networkManager.reset();
    m_bridgeLink.bridge = nullptr;
    stopBlockingWork();
}

void PSLAppDelegate::showCommentKeyboard()
{
    // Both the entry and the main view are needed. The entry's view is added to the main view
    // before its keyboard is asked for.
    if (!commentViewController || !glView)
        return;
    glView->addSubview(commentViewController->view());
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationLandscapeRight;
    commentViewController->showKeyboard();
}

void PSLAppDelegate::hideCommentKeyboard()
{
    // Only takes the view down; the controller is kept for the next showCommentKeyboard(), and the
    // orientation is left as it is.
    if (commentViewController)
        commentViewController->view()->removeFromSuperview();
}

void PSLAppDelegate::playerCommentUpdate(const char* utf8) { PSLController::getInstance().playerCommentUpdate(utf8); }

void PSLAppDelegate::songPreviewEnded()
{
    // The callback runs before the main controller hears of the end, so changes it makes are
    // already in place by then.
    if (onSongPreviewEnded)
        onSongPreviewEnded();
    if (PSLMainUIController* ui = mainController())
        ui->previewEnded();
}

void PSLAppDelegate::stopSong()
{
    // Without a product bridge there is no song to leave, and the call does nothing.
    if (PSLRuruBridge* b = pslBridge())
        b->enterFreeform();
}

void PSLAppDelegate::judgeSessionCompleted()
{
    tqConsoleLog("the judge session is over");
    if (PSLMainUIController* ui = mainController())
        ui->judgingEnded();
}

void PSLAppDelegate::pushedAntennaInGlobeView() { tqConsoleLog("pushedAntennaInGlobeView"); }

void PSLAppDelegate::didReceiveMemoryWarning() { tqConsoleLog("memory warning, start praying!"); }
