// The maker library's application delegate: the order of start-up
// (statistics, preferences, splash, the engine after the splash), the
// engine's lifecycle across activation and termination, the engine being
// ready or ending early, the numeric messages of the toolbar and the shared
// screens, one alert at a time, and the start-up content jobs that fetch
// the info text, the server message, the splash image and the info add-in
// once the engine is ready. The product's delegate supplies the hooks.
//
// Everything here runs on the main thread (the given run loop) except the
// content jobs and the statistics upload, which run on the shared
// background thread and post what they show back to the main loop.
#pragma once

#include "MessageHandlerDelegate.h"
#include "TQRuruBridge.h"
#include "TQServerContent.h"
#include "UIAlertView.h"
#include "run_loop.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TQAppPrefs;
class TQImageSequenceController;
class TQInfoViewControler;
class TQMainToolbar;
class TQServerPrefs;
class TQStatsProtocol;
class TQUIViewController;
class UIView;

inline constexpr const char* gAppPrefsFile = "appPrefs.plist";
inline constexpr const char* kTQLastServerMessageIdKey = "TQPreferencesLastServerMessageId";
inline constexpr const char* kTQSplashScreenDateKey = "TQPreferencesSplashScreenDate";
inline constexpr const char* kTQUseServerSplashScreenKey = "TQPreferencesUseServerSplashScreen";
inline constexpr const char* kTQInfoAddDateKey = "TQPreferencesInfoAddDate";
inline constexpr const char* kTQUseServerInfoAddKey = "TQPreferencesUseServerInfoAdd";

// The splash shown until the views are attached, and where a newer splash
// image from the server is kept for the next start.
std::string splashScreenFilePath();
// Whether image bytes can be the splash: a PNG of at most
// kSplashMaxPixelsEachWay pixels each way (a 320 x 480 point screen at up
// to four pixels a point), told by its header alone. Anything else would be
// decoded at every start before the first frame, whatever its size.
inline constexpr int kSplashMaxPixelsEachWay = 2048;
bool isUsableSplashImage(std::string_view bytes);

class TQAppDelegate : public TQRuruBridgeDelegate,
                      public MessageHandlerDelegate,
                      public UIAlertViewDelegate,
                      public UIActionSheetDelegate {
public:
    // Which alert or sheet is visible.
    enum AlertState {
        kAlertNone = 0,
        kAlertAudio = 1,
        kAlertServerMessage = 2,
        kAlertNoNetwork = 3,
        kAlertTutorial = 4,
        kAlertShown = 5,
    };

    // A second delegate while one exists is a fatal assertion. Timers and
    // posted calls go to `mainLoop`, whose clock is the delegate's clock.
    explicit TQAppDelegate(RunLoop& mainLoop);
    ~TQAppDelegate() override;
    TQAppDelegate(const TQAppDelegate&) = delete;
    TQAppDelegate& operator=(const TQAppDelegate&) = delete;

    // From the interface file (any may stay null).
    std::shared_ptr<UIView> splashView;
    std::shared_ptr<TQMainToolbar> tarvoBar;
    std::shared_ptr<TQUIViewController> settingsControler;
    std::shared_ptr<TQInfoViewControler> infoControler;
    std::shared_ptr<TQImageSequenceController> helpController;

    bool m_ruruReady = false;
    bool m_alertNoNetworkShown = false;
    int m_helpScreens = 0;
    UIView* currentSubView = nullptr; // not owned
    int currentSubViewFadeMode = 3;   // bit 0 fade in, bit 1 fade out
    int alertState = kAlertNone;
    std::unique_ptr<TQServerMessage> currentServerMessage;
    bool ruruActive = false;
    bool needsGpsInit = true;

    // Hooks the product answers.
    virtual UIView* getMainView() { return nullptr; }
    virtual UIView* getTutorialParentView() { return getMainView(); }
    virtual TQStatsProtocol* getStats() { return nullptr; }
    virtual TQServerPrefs* getPrefs() { return nullptr; }
    virtual TQAppPrefs* getPreferences() { return nullptr; }
    virtual int getAppID();
    virtual std::string infoAddDefaultURL() { return {}; }
    virtual bool hasAddInInfoScreen() { return !infoAddDefaultURL().empty(); }
    virtual bool hasSplash() { return splashView != nullptr; }
    virtual std::vector<std::string> ruruPrograms() { return {}; }
    virtual std::unique_ptr<TQRuruBridge> ruruBridge();
    virtual bool shouldPauseRuruWhileAsleep() { return true; }
    virtual void attachViews();
    // The preferences file's load and save ("appPrefs.plist").
    virtual bool loadPreferences(TQAppPrefs& prefs);
    virtual void savePreferences(TQAppPrefs& prefs);
    virtual void tutorialFinished();
    virtual void launchBackGroundThreads(int point);
    void receiveMsg(int msg) override;

    // Lifecycle.
    virtual void applicationDidFinishLaunching();
    virtual void afterSplashInit();
    virtual void applicationWillResignActive();
    virtual void applicationDidBecomeActive();
    virtual void applicationWillTerminate();
    void ruruReady() override;
    void ruruFinished() override;
    TQRuruBridge* bridge() const { return m_bridge.get(); }

    // One alert at a time: shown now when nothing else is, else tried again
    // every second. Its own delegate still hears every call.
    void showAlert(const std::shared_ptr<UIAlertView>& alert);
    void clearAlertState() { alertState = kAlertNone; }
    void reportIssue();
    void alertNoNetwork();
    void alertNetworkRequired();
    bool askUserToWatchTutorial();
    void initGpsIfNeeded();
    void showHelp();
    void openSubView(const std::shared_ptr<UIView>& view) { openSubView(view, 3); }
    virtual void openSubView(const std::shared_ptr<UIView>& view, int fadeMode);
    virtual void closeCurrentSubView();
    void resetCurrentSubView();
    void hideMenubar(bool hide);
    static std::string infoAddFilesPath();
    // The last sheet or alert the delegate itself put up, and the audio
    // alert once shown (kept after they are dismissed).
    const std::shared_ptr<UIModalButtonsView>& lastPanel() const { return m_panel; }
    const std::shared_ptr<UIAlertView>& audioAlert() const { return m_audioAlert; }

    // Start-up content (background jobs and the server message).
    virtual int getUpdateInfoTextLaunchPoint() { return 2; }
    virtual int getCheckForTarvoMessageLaunchPoint() { return 2; }
    virtual int getUpdateSplashScreenImageLaunchPoint() { return hasSplash() ? 2 : 0; }
    virtual int getUpdateInfoAddLaunchPoint() { return hasAddInInfoScreen() ? 2 : 0; }
    void updateInfoText();
    void checkForTarvoMessage();
    void showTarvoMessage(std::unique_ptr<TQServerMessage> message);
    int getWaitTimeBeforeTarvoMessage() const { return alertState != kAlertNone ? 1 : 0; }
    void handleServerMessageAlertResult(bool accepted);
    void updateSplashScreenImage();
    void updateInfoAdd();
    void updateRichContent(const std::string& contentName, const std::string& datePrefKey,
                           const std::string& readyPrefKey, const std::string& filePath);

    // Alert and sheet answers.
    void clickedButtonAtIndex(UIAlertView* alert, int index) override;
    void clickedButtonAtIndex(UIActionSheet* sheet, int index) override;

    // True once termination has begun: background work that could block
    // checks it and ends.
    bool isTerminating() const { return m_terminating.load(); }

protected:
    // Runs `call` on the main loop after `delay` seconds, unless the
    // delegate has gone by then.
    void later(double delay, std::function<void()> call);
    RunLoop& mainLoop() const { return m_loop ? *m_loop : RunLoop::main(); }
    double now() const { return mainLoop().now(); }
    // An idle delegate: no loop of its own (the current main loop serves),
    // and not the process's delegate.
    struct Unregistered {};
    explicit TQAppDelegate(Unregistered);
    // The steps of termination that can block (engine shutdown, waiting for
    // workers), after everything worth keeping is saved.
    // False when termination has already begun; else marks it and logs.
    bool beginTerminating();
    void saveBeforeTerminating();
    void stopBlockingWork();
    // Cleared when the delegate goes: calls posted from a worker check it.
    const std::shared_ptr<std::atomic<bool>>& aliveFlag() const { return m_alive; }
    // The device identifier sent with every request.
    static std::string deviceId();

private:
    class AlertInterceptor;
    void quitAfterAudioAlert();
    void alertDismissed(AlertInterceptor* interceptor);

    RunLoop* m_loop;
    bool m_registered;
    std::unique_ptr<TQRuruBridge> m_bridge;
    std::shared_ptr<UIModalButtonsView> m_panel;
    std::shared_ptr<UIAlertView> m_audioAlert;
    std::vector<std::unique_ptr<AlertInterceptor>> m_interceptors;
    std::set<RunLoop::TimerId> m_timers;
    std::shared_ptr<std::atomic<bool>> m_alive; // read by calls posted from the worker
    std::atomic<bool> m_terminating{false};
    bool m_terminated = false;
};

TQAppDelegate* getTQAppDelegate();
