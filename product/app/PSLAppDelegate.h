// The product's application delegate: the base's hooks (main view,
// statistics, preferences, server settings, application id 6, the engine
// programs and the product bridge), the product's launch steps (main user
// statistics, flags, the mode controller, the Arena network manager, the
// main controller), the play and globe messages, the animation switch of
// the main loop, the Arena prompts (become a judge, watch your judged
// performance, observe error), the start-up badge and the cached song
// lists.
//
// The delegate made on the main loop is the process's: it hands itself to
// the process's mode controller (SceneOutlets: the animation switch, the
// end of a preview, the preferences) and the globe's application outlets to
// that controller's globe, and the main controller reaches it as its
// LocalUIAppDelegate. Until it is made, getAppDelegate() answers an idle
// one. A delegate made without a run loop is such an idle one too (the
// screens' tests record its calls).
#pragma once

#include "GlobeAppOutlets.h"
#include "LocalUIAppDelegate.h"
#include "PSLArenaLinks.h"
#include "PSLCommentController.h"
#include "PSLNetworkMgrDelegates.h"
#include "SceneOutlets.h"
#include "SongMetaData.h"
#include "TQAppDelegate.h"

#include <functional>
#include <optional>
#include <memory>

class AppHost;
class LocalUIController;
class PSLAppHooks;
class PSLMainUIController;
class PSLNetworkMgr;
class PSLPrefs;
class PSLServerPrefs;
class TQSessionStats;
class UIImageView;
class UIWindow;

inline constexpr const char* kSongsListFileName = "songsList.plist";
inline constexpr const char* kMySongsListFileName = "mySongsList.plist";
inline constexpr const char* kGenresListFileName = "genresList.plist";
inline constexpr const char* kCreatorsListFileName = "creatorsList.plist";

class PSLAppDelegate : public TQAppDelegate,
                       public PSLArenaAppDelegate,
                       public SceneOutlets,
                       public LocalUIAppDelegate,
                       public PSLCommentControllerDelegate {
public:
    enum AlertMode { kNoPrompt = 0, kJudgePrompt = 1, kPerformancePrompt = 2, kObservePrompt = 3 };
    static constexpr int kAppID = 6;
    static constexpr double kPromptRetryDelay = 3.0;
    static constexpr double kPromptPause = 300.0;

    // The application's delegate on the main loop (its clock times the
    // prompts and retries); there is one at a time.
    explicit PSLAppDelegate(RunLoop& mainLoop);
    // Not the process's delegate: the current main loop serves it.
    PSLAppDelegate();
    ~PSLAppDelegate() override;

    // From the interface file and the host.
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> glView;                 // the main view
    LocalUIController* localUIController = nullptr; // not owned
    // What the delegate asks of the main controller: `localUIController`
    // unless a stand-in is set here (tests).
    PSLMainUIController* mainUI = nullptr; // not owned
    PSLMainUIController* mainController();
    // The observe selection the Arena network manager reads (null: none).
    void attachObserveChoice(PSLArenaUIController* choice) { m_observeChoiceLink.choice = choice; }
    std::shared_ptr<PSLCommentController> commentViewController;
    AppHost* host = nullptr; // the frame timer; not owned
    // A frame drawn at once where there is no host.
    std::function<void()> onDrawView;
    // The frame timer keeps running when the animation stops (the screens
    // over the scene are drawn by it); the scene then only stands still.
    // Deactivation stops the timer all the same.
    bool framesWhileStill = false;

    // What this run has: the engine (else no sound, the views attach at
    // once), a drawing context for the flags and the mode controller's
    // scene, and the achievements manager (its files and uploads).
    bool withEngine = true;
    bool withScene = true;
    bool withAchievements = true;
    // Once, when the engine is ready or has ended without sound.
    std::function<void()> onReady;
    // Saves the preferences at termination in place of their own save.
    std::function<void()> onSavePreferences;
    // Set when the preferences were read before the launch (whether they
    // read): the launch does not read them again.
    std::optional<bool> preferencesRead;
    // After the engine start (the bridge exists), and when the engine ended
    // without being asked to (once).
    std::function<void()> onEngineStarted;
    std::function<void()> onEngineFinished;
    // Whether this run hears a microphone (unset: it does), and where a
    // notice goes (unset: nowhere).
    std::function<bool()> hearsMicrophone;
    std::function<void(const std::string& text)> onNotice;

    // Read by the play view; null: touch mode 0, pitch radius 10.
    PSLPrefs* appPrefs = nullptr;
    bool animating = false;
    std::function<void()> onSongPreviewEnded;
    // The mode controller's outlets.
    bool isAnimating() const override { return animating; }
    void songPreviewEnded() override;
    const PSLPrefs* playPrefs() const override { return appPrefs; }

    // The base's hooks.
    UIView* getMainView() override { return glView.get(); }
    int getAppID() override { return kAppID; }
    TQStatsProtocol* getStats() override;
    TQServerPrefs* getPrefs() override;
    TQAppPrefs* getPreferences() override;
    std::vector<std::string> ruruPrograms() override;
    std::unique_ptr<TQRuruBridge> ruruBridge() override;
    bool shouldPauseRuruWhileAsleep() override { return true; }
    bool loadPreferences(TQAppPrefs& prefs) override;
    void savePreferences(TQAppPrefs& prefs) override;
    void openSubView(const std::shared_ptr<UIView>&, int) override {}
    void closeCurrentSubView() override;
    using TQAppDelegate::openSubView;

    // Lifecycle.
    void applicationDidFinishLaunching() override;
    void afterSplashInit() override;
    void attachViews() override;
    void tutorialFinished() override;
    void receiveMsg(int msg) override;
    void launchBackGroundThreads(int point) override;
    void applicationWillResignActive() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
    void ruruReady() override;
    void ruruFinished() override;

    // The main loop's switch and a single frame (glView's drawView).
    void startAnimation() override;
    void stopAnimation() override;
    void drawView() override;
    // The screens' requests of the base.
    void showAlert(std::shared_ptr<UIAlertView> alert) override { TQAppDelegate::showAlert(alert); }
    void reportIssue() override { TQAppDelegate::reportIssue(); }
    void alertNetworkRequired() override { TQAppDelegate::alertNetworkRequired(); }
    void mainControllerGone(const LocalUIController* controller) override;
    bool canHearBreath() override { return !hearsMicrophone || hearsMicrophone(); }
    void showNotice(const std::string& text) override
    {
        if (onNotice)
            onNotice(text);
    }

    // Arena prompts (PSLArenaAppDelegate).
    bool alertJudgeActive() const override { return m_alertJudgeActive; }
    bool alertPerformerActive() const override { return m_alertPerformerActive; }
    void askUserToBeJudge() override;
    void askUserToWatchPerformance() override;
    void noPerformanceFoundInObserve() override;
    void showServerStartupEvent(int count) override;
    void showAlert(const PSLArenaAlert& alert, PSLArenaAlertDelegate* delegate) override;
    uint32_t timestampLastServerEvent() const override;
    PSLServerPrefs* serverPrefs() override;
    // The country of the player's account as the server last told it.
    std::string accountCountryCode() const override;
    void clickedButtonAtIndex(UIAlertView* alert, int index) override;
    void alertViewCancel(UIAlertView* alert) override;
    using TQAppDelegate::clickedButtonAtIndex;
    void killPopups() override;
    void hideServerEvent() override;
    int alertMode = kNoPrompt;
    UIAlertView* currentAlertView = nullptr; // not owned
    double dontBugAboutJudgingTimer = 0;     // the main loop's clock
    double dontBugAboutPerformanceTimer = 0;
    int serverEventNr = 0;
    std::shared_ptr<UIView> serverEventImageView;
    // The badge's width for a number: 14 + 8 per decimal digit.
    static double badgeWidth(int number);

    // Comment entry and forwards. The entry is made at launch with the mode
    // controller; the globe asks for it on the judge's comment bubble and
    // after the final score, and the typed text goes to the globe.
    void showCommentKeyboard();
    void hideCommentKeyboard() override;
    void playerCommentUpdate(const char* utf8) override;
    void stopSong();
    void judgeSessionCompleted();
    void pushedAntennaInGlobeView();
    void didReceiveMemoryWarning();
    void pauseSong() {}
    void resumeSong() {}
    void aboutToShowView(UIView*) {}
    void aboutToCloseView(UIView*) {}

    // Song lists.
    std::shared_ptr<SongsList> songsList, mySongs;
    std::shared_ptr<GenresList> genresList;
    std::shared_ptr<CreatorsList> creatorsList;
    bool rebuildMySongsListAfterDownload = false;
    void checkForNewSongsList(); // on a worker thread
    void reloadSongsList();
    void saveMySongs();

    PSLNetworkMgr* networkManager() const { return m_networkManager.get(); }
    PSLRuruBridge* pslBridge() const;
    PSLAppHooks& appHooks() { return *m_hooks; }
    // Tests: the Arena prompt on screen.
    const std::shared_ptr<UIAlertView>& arenaPrompt() const { return m_prompt; }

private:
    class MainControllerLink;
    void loadInterfaceObjects();
    bool promptMayShow(bool& activeFlag, double dontBugUntil, void (PSLAppDelegate::*retry)());
    void showPrompt(int mode, const std::string& title, const std::string& message,
                    const std::string& cancel, const std::vector<std::string>& others);
    void resetPrompt();

    bool m_alertJudgeActive = false;
    bool m_alertPerformerActive = false;
    bool m_engineEnded = false;
    bool m_judgeRetryPending = false;
    bool m_performanceRetryPending = false;
    std::unique_ptr<TQSessionStats> m_defaultStats;
    std::unique_ptr<PSLPrefs> m_ownedPrefs;
    std::unique_ptr<PSLServerPrefs> m_serverPrefs;
    std::unique_ptr<PSLAppHooks> m_hooks;
    PSLArenaBridgeLink m_bridgeLink;
    PSLArenaObserveChoiceLink m_observeChoiceLink;
    PSLArenaAchievementsLink m_achievementsLink;
    PSLArenaSongsLink m_songsLink;
    std::unique_ptr<PSLNetworkMgr> m_networkManager;
    std::shared_ptr<UIAlertView> m_prompt;
    class ArenaAlertLink;
    std::vector<std::shared_ptr<UIAlertViewDelegate>> m_arenaAlertLinks; // kept while the run lasts
    std::unique_ptr<MainControllerLink> m_mainLink;
    GlobeAppOutlets m_globeOutlets;
};

// The process's application delegate (never null): the real one once made,
// else the idle stand-in.
PSLAppDelegate* getAppDelegate();
