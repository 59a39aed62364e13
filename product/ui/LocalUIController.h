// The main controller: the one owner of every screen, the navigation stack
// they are pushed on and popped from, the top and bottom bars, and the flows
// that run across screens. Its methods come in four groups, each in its own
// source file: screens and navigation (LocalUIControllerNavigation.cpp, the
// screens in LocalUIScreensMain.cpp), song choice and instrument flows
// (LocalUIControllerFlows.cpp, LocalUIScreensPlay.cpp), judging and
// observing (LocalUIControllerArena.cpp), and account
// (LocalUIControllerAccount.cpp, LocalUIScreensAccount.cpp).
// Everything runs on the main thread, except that the network manager reads
// selectedRandomJudgingSession and selectedJudgingSessionId from its worker.
#pragma once

#include "LocalUIAppDelegate.h"
#include "LocalUIOutlets.h"
#include "LocalUIScreens.h"
#include "PSLAccountManager.h"
#include "PSLAchievementMgr.h"
#include "PSLCheckbox.h"
#include "PSLCountryPicker.h"
#include "PSLDataManagerDelegate.h"
#include "PSLMyStatsController.h"
#include "PSLNavigationBar.h"
#include "PSLNotificationsViewController.h"
#include "PSLObserveChoice.h"
#include "PSLPerformanceBrowserController.h"
#include "PSLSettingsController.h"
#include "PSLSongBrowserController.h"
#include "PSLWorldRankingsController.h"
#include "SongDetailViewController.h"
#include "TarvoVCRUploader.h"
#include "UIAlertView.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScrollView.h"
#include "UISwitch.h"
#include "UITextField.h"
#include "run_loop.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PSLAchievementMgr;
class PSLArenaListSource;
class PSLController;
class PSLDataManager;
class PSLPrefs;
struct LocalUIAlertText;

// What the controller works with; every object outlives it.
struct LocalUIContext {
    PSLController& modeController;
    LocalUIAppDelegate& appDelegate;
    LocalUIOutlets& outlets;
    PSLPrefs& prefs;
    PSLDataManager& dataManager;
    PSLAccountManager& accountManager;
    PSLAchievementMgr& achievements;
    PSLArenaListSource& lists;
};

class LocalUIController : public UINavigationControllerDelegate,
                          public UINavigationBarDelegate,
                          public PSLSongBrowserControllerDelegate,
                          public PSLPerformanceBrowserControllerDelegate,
                          public PSLMyStatsControllerDelegate,
                          public PSLWorldRankingsControllerDelegate,
                          public PSLNotificationsViewControllerDelegate,
                          public PSLCountryPickerDelegate,
                          public SongDetailViewControllerDelegate,
                          public PSLDataManagerDelegate,
                          public PSLAccountManagerDelegate,
                          public TarvoVCRUploaderDelegate,
                          public UIAlertViewDelegate,
                          public UITextFieldDelegate,
                          public PSLObserveChoice,
                          public PSLAchievementVisuals {
public:
    // A step run later by name (the touch-mode screen's next step).
    using Step = void (LocalUIController::*)();

    explicit LocalUIController(LocalUIContext context);
    ~LocalUIController() override;
    LocalUIController(const LocalUIController&) = delete;
    LocalUIController& operator=(const LocalUIController&) = delete;

    // ======== screens and navigation ========

    // Builds every screen and the bars, then the set-up of a freshly loaded
    // interface (bar styles and frames, label fonts, the selected song, the
    // hidden back buttons, the bottom bar, the flags).
    void awakeFromNib();
    // The screens of each group; awakeFromNib calls them in this order.
    void buildMainScreens();
    void buildPlayScreens();
    void buildAccountScreens();
    // Parts of buildMainScreens.
    void buildHomeScreen();
    void buildArenaMenu();
    void buildHelpScreens();
    void buildMoreProducts();
    // The list screens (browsers, rankings, statistics, notifications,
    // settings, country picker), with the controller as their delegate.
    void buildListScreens();
    // A screen with a title and nothing else yet, on the screens' background.
    static std::shared_ptr<UIViewController> makePlainScreen(const std::string& title);

    // The navigation controller's view, added over the OpenGL view.
    std::shared_ptr<UIView> view();
    // The rules of a screen coming up, for the start screen, which is on the
    // stack from the beginning: the navigation view over the OpenGL view.
    void showStartScreen();
    // What the phone's back button would do here: the top bar's back
    // button, or the bottom bar's over the instrument and the globe. False
    // where neither shows (the start screen, screens without a way back).
    bool goBack();
    // The screens by their field names ("home", "helpJudging", ...), for
    // scripts; null for an unknown name.
    UIViewController* screenNamed(const std::string& name) const;
    static const std::vector<std::string>& screenNames();
    // The name of a screen (empty for one without a name, such as a detail
    // screen made on the way).
    std::string nameOfScreen(const UIViewController* screen) const;
    // Puts the named screen on top the way the user reaches it, without
    // animation; false for an unknown name.
    bool showScreenNamed(const std::string& name);
    void applicationDidFinishLaunching();
    void setShowAlertInbox(bool show);
    bool showAlertInbox() const;
    UIViewController* home() const { return screens.home.get(); }
    UIViewController* arena() const { return screens.arena.get(); }
    PSLMyStatsController* myPerformances() const { return screens.myPerformances.get(); }

    // Navigation actions (the argument is the sender).
    void home(UIControl* sender);
    void arena(UIControl* sender);
    void help(UIControl* sender);
    void settings(UIControl* sender);
    void helpHowToPlay(UIControl* sender);
    void helpPlayASong(UIControl* sender);
    void helpJudging(UIControl* sender);
    void helpPerforming(UIControl* sender);
    void helpObserving(UIControl* sender);
    void helpEmoticon(UIControl* sender);
    void helpAbout(UIControl* sender);
    void helpComposing(UIControl* sender);
    void helpVideoTutorial(UIControl* sender);
    void moreTarvo(UIControl* sender);
    void tarvoLogo(UIControl* sender);
    void addbutton(UIControl* sender);
    void reportFeedback(UIControl* sender);
    void notifications(UIControl* sender);
    void radioButton(UIControl* sender);
    void experienceOk(UIControl* sender);
    void judgingMenu();
    void showProducts();
    // An address of the maker's pages: the redirect base, the application
    // server's location and `path`.
    static std::string makerPageAddress(const std::string& path);

    // The bars.
    void showNavBar();
    void hideNavBar();
    void showBottomNavBar();
    void hideBottomNavBar();
    void rotateBottomNavBar(bool landscape);
    // From the globe.
    void showJudgingMenuButton(bool show);
    void pingJudgingMenuButton(bool ping);
    void _modulateJudgingMenuButton();

    // Records the analytics key (none: null) and pushes the screen, animated.
    void pushScreen(const std::shared_ptr<UIViewController>& screen, const char* key);

    // Which group a screen belongs to.
    bool isOpenGLScreen(const UIViewController* screen) const;
    bool isAccountScreen(const UIViewController* screen) const;
    // The engine sounds on the OpenGL screens and rests on the others
    // (unless leaveAudioOn keeps it on): after a screen has appeared, and
    // when the engine starts under the screen already shown.
    void soundForScreen(const UIViewController* screen);
    void engineStarting();

    // UINavigationControllerDelegate.
    void willShowViewController(UINavigationController*, UIViewController* screen, bool animated) override;
    void didShowViewController(UINavigationController*, UIViewController* screen, bool animated) override;
    // The bottom bar's back button.
    bool navigationBarShouldPopItem(UINavigationBar*, UINavigationItem* item) override;

    // Delegate hubs: the list screens push on nav and go home through home:.
    UINavigationController* navigationControllerForSongBrowserController(PSLSongBrowserController*) override;
    void homeFromSongBrowserController(PSLSongBrowserController*) override;
    UINavigationController* navigationControllerForPerformanceBrowserController(
        PSLPerformanceBrowserController*) override;
    void homeFromPerformanceBrowserController(PSLPerformanceBrowserController*) override;
    UINavigationController* navigationControllerForMyStatsController(PSLMyStatsController*) override;
    void homeFromMyStatsController(PSLMyStatsController*) override;
    // The achievements manager's notice of a change, for the statistics screen.
    void achievementsListUpdated() override;
    UINavigationController* navigationControllerForWorldRankingsController(PSLWorldRankingsController*) override;
    void homeFromWorldRankingsController(PSLWorldRankingsController*) override;
    UINavigationController* navigationControllerForNotificationViewController(PSLNotificationsViewController*);
    void homeFromNotificationViewController(PSLNotificationsViewController*) override;
    void homeFromCountryPicker(PSLCountryPicker*) override;

    // ======== song choice and instrument flows ========

    void setSelectedSong(std::shared_ptr<SongMetaData> song);
    std::shared_ptr<SongMetaData> selectedSong() const;
    void playSong(UIControl* sender);
    void perform(UIControl* sender);
    void goToPerform(UIControl* sender);
    void changeSong(UIControl* sender);
    void performChangeSong(UIControl* sender);
    void performSongInfo(UIControl* sender);
    void favoriteSong(UIControl* sender);
    void songDetailViewControllerHome(SongDetailViewController*, UIControl* sender) override;
    void songDetailViewControllerChoose(SongDetailViewController*, UIControl* sender) override;
    void songDetailViewControllerFavorite(SongDetailViewController*, UIControl* sender) override;
    bool songDetailViewControllerIsFavorite(SongDetailViewController*, const SongMetaData& song) override;
    void songBrowserControllerDidSelectSong(PSLSongBrowserController*, std::shared_ptr<SongMetaData> song) override;

    void downloadSong(std::shared_ptr<SongMetaData> song, bool saveToFile);
    void downloadCancel(UIControl* sender);
    void dataManagerCompletedSongDownload(PSLDataManager*, std::uint32_t songId) override;
    void dataManagerCompletedSongDownloadWithData(PSLDataManager*, std::uint32_t songId,
                                                  const std::string& songData) override;
    void dataManagerSongDownloadFailed(PSLDataManager*, std::uint32_t songId) override;
    void stupidApple();

    void freeplay(UIControl* sender);
    void enterFreePlay();
    void practice(UIControl* sender);
    void practiceSong();
    void preview(UIControl* sender);
    void performGo(UIControl* sender);
    void windTouchThenPerformance();
    void enterPerformance();
    void enterInstrument();
    void showTouchModeSettingsAndExecute(Step next);
    void altSettingsContinue(UIControl* sender);
    void stop(UIControl* sender);
    void previewEnded();

    void performSubmit(UIControl* sender);
    void uploadCancel(UIControl* sender);
    void performCancel(UIControl* sender);
    void uploadSucceeded() override;
    void uploadFailed() override;
    void _uploadSucceeded();
    void _uploadFailed();

    // The flows' own steps: the screens' parts, the lobby opening, the
    // song's loading into the engine, the alerts and the delayed steps.
    void buildSongLobby();
    void buildPerformLobby();
    void buildSubmitScreens();
    void buildTouchModeScreen();
    void buildDownloadScreen();
    std::shared_ptr<UIButton> addPlayButton(UIView& root, CGRect frame, const std::string& title,
                                            void (LocalUIController::*action)(UIControl*), int tag = 0);
    void openSongLobby(UIViewController* lobby);
    bool loadSelectedSong();
    void startSongUse(bool practising);
    void showPlayAlert(const LocalUIAlertText& text);
    // Runs the step after the delay, unless the controller is gone by then.
    void after(double seconds, Step step);

    // ======== judging and observing ========

    void judge(UIControl* sender);
    void observe(UIControl* sender);
    void worldRankings(UIControl* sender);
    void myPerformances(UIControl* sender);

    void observeRandom(UIControl* sender);
    void observeJudgingSession(std::uint32_t sessionId);
    void observePerformance(const std::shared_ptr<PerformanceMetaData>& performance);
    void performanceBrowserControllerDidSelectRandomPerformance(PSLPerformanceBrowserController*) override;
    void performanceBrowserControllerDidSelectPerformance(PSLPerformanceBrowserController*,
                                                          const std::shared_ptr<PerformanceMetaData>&) override;
    void performanceBrowserControllerDidSelectJudgingSession(PSLPerformanceBrowserController*,
                                                             const std::shared_ptr<JudgingSessionMetaData>&) override;
    void performanceBrowserControllerDidSelectJudgingSessionId(PSLPerformanceBrowserController*,
                                                               std::uint32_t sessionId) override;
    void myStatsControllerDidSelectPerformance(PSLMyStatsController*,
                                               const std::shared_ptr<PerformanceMetaData>&) override;
    void myStatsControllerDidSelectJudgingSession(PSLMyStatsController*,
                                                  const std::shared_ptr<JudgingSessionMetaData>&) override;
    void worldRankingsControllerDidSelectPerformance(PSLWorldRankingsController*,
                                                     const std::shared_ptr<PerformanceMetaData>&) override;
    void worldRankingsControllerDidSelectJudgingSession(PSLWorldRankingsController*,
                                                        const std::shared_ptr<JudgingSessionMetaData>&) override;
    void notificationViewControllerDidSelectPerformance(PSLNotificationsViewController*,
                                                        const std::shared_ptr<PerformanceMetaData>&);
    void notificationViewControllerDidSelectJudgingSession(PSLNotificationsViewController*,
                                                           const std::shared_ptr<JudgingSessionMetaData>&) override;

    void enterArenaInteraction();
    void enterObserveInteraction();
    void enterPerformerObserveInteraction();
    void jumpToJudging();
    void jumpToObserving();
    // The session asked for by its identifier was not found: the typed
    // identifier goes, so that the next one is typed afresh.
    void observedSessionNotFound();
    void judgingEnded();
    void cancelJudgingWithAlert(bool alert);
    void gotToken();
    // The session part of stop: (while judging or observing): stopping while
    // the results show counts as a finished session.
    void stopArenaSession();
    // The token alert's text for n tokens held and k needed to perform.
    static std::string tokenMessage(std::uint32_t n, std::uint32_t k);
    // A globe screen pushed in landscape, and popped back to portrait.
    void enterGlobeScreen(const std::shared_ptr<UIViewController>& screen);
    void leaveGlobeScreen(bool animated);

    // The observe selection (selectedRandomJudgingSession, selectedJudgingSessionId)
    // is the PSLObserveChoice base, read by the network manager's worker thread.

    // ======== account ========

    void postRuru();
    void accountSettings(UIControl* sender);
    void accountSettingsShortcut(UIControl* sender);
    void alertSettings(UIControl* sender);
    void registerSubmit(UIControl* sender);
    void registerCancel(UIControl* sender);
    void signInCancel(UIControl* sender);
    void createPassword(UIControl* sender);
    void createPasswordSubmit(UIControl* sender);
    void autoTweet(UIControl* sender);
    void accountSettingChanged(UIControl* sender);
    void twitterContinueButtonPressed(UIControl* sender);

    void loginSucceeded() override;
    void loginFailed() override;
    void createAccountSucceeded() override;
    void createAccountFailedWithError(int error) override;
    void deviceAttachedToHandle(const std::string& handle) override;
    void setPasswordSucceeded() override;
    void setPasswordFailed() override;
    void _loginSucceeded();
    void _loginFailed();
    void _createAccountSucceeded();
    void _createAccountFailedWithError(int error);
    void _setPasswordSucceeded();
    void _setPasswordFailed();

    void didDismissWithButtonIndex(UIAlertView* alert, int index) override;
    void countryPickerPickedCountry(PSLCountryPicker*, const std::string& country, const std::string& code) override;
    bool textFieldShouldBeginEditing(UITextField* field) override;
    bool textFieldShouldChangeCharacters(UITextField* field, NSRange range, const std::string& replacement) override;
    bool textFieldShouldEndEditing(UITextField* field) override;
    bool textFieldShouldReturn(UITextField* field) override;
    void textFieldDidEndEditing(UITextField* field) override;

    void enterRegistration();
    void continueToJudgeOrPerform();
    void configureAlertSettingsWithTwitter(bool twitter, bool email);
    // Shows the Twitter group, the e-mail group or both, one under the other.
    void layOutAlertSettingsGroups(bool twitter, bool email);

    // What a sign-in or registration is started for: sets the three
    // register-for flags, then signs in with cached credentials (the
    // signing-in screen) or opens registration.
    enum class AccountFlow { judge, perform, settings };
    void startAccountFlow(AccountFlow flow);
    // An alert with the one button "OK", through the application delegate.
    void showOneButtonAlert(const std::string& title, const std::string& message,
                            UIAlertViewDelegate* delegate = nullptr);
    // Runs an account answer's step 1.0 s later, unless a cancel or a newer
    // account operation came in between.
    void scheduleAccountStep(std::function<void()> step);
    bool signInWanted() const;
    bool isAlertSettingsField(const UITextField* field) const;
    // The account screens' layouts (LocalUIScreensAccount.cpp).
    void buildRegisterScreen();
    void buildAccountSettingsScreens();
    void buildAlertSettingsScreen();
    // Changed by every start and cancel of an account operation; a delayed
    // step runs only while it is unchanged, and only while the guard lives.
    unsigned accountAnswerSerial = 0;
    std::shared_ptr<bool> accountAnswerGuard = std::make_shared<bool>(true);
    // Where the registration screen's view rests under the navigation bar
    // while the password field lifts it; set while it is lifted.
    std::optional<CGFloat> registerViewRest;

    // ======== fields ========

    LocalUIContext ctx;
    LocalUIScreens screens;
    std::shared_ptr<UINavigationController> nav; // root: screens.home
    std::shared_ptr<PSLNavigationBar> navBar;    // nav's bar

    // The bottom bar over the OpenGL view, its two items and its glow.
    std::shared_ptr<PSLNavigationBar> fakeNavBar;
    std::shared_ptr<UINavigationItem> rootFakeItem, secondFakeItem;
    std::shared_ptr<UIImageView> fakeNavBarGlow;
    RunLoop::TimerId fakeNavBarGlowTimer = 0;
    float fakeNavBarGlowAlpha = 0;
    float fakeNavBarGlowFactor = 0;

    // Help scroll views and the inbox indicator.
    std::shared_ptr<UIScrollView> helpMainScroll, helpAboutScroll, helpEmoticonScroll;
    std::shared_ptr<UIView> helpMainScrollContent, helpAboutScrollContent;
    std::shared_ptr<UIView> notificationsButtonView;

    // Song lobby, perform lobby and download screen.
    std::shared_ptr<UILabel> selectedSongLabel, selectedSongCreatorLabel;
    std::shared_ptr<PSLCheckbox> playSongFavoriteCheckbox;
    std::shared_ptr<UILabel> performCurrentSongLabel, performCurrentSongCreatorLabel, performTokenCountLabel;
    std::shared_ptr<PSLCheckbox> performFavoriteCheckbox;
    std::shared_ptr<UILabel> downloadTitleLabel, downloadSubtitleLabel;

    // Account screens.
    std::shared_ptr<UITextField> registerUsernameTextField, registerCountryTextField, registerPasswordField;
    std::shared_ptr<UIView> registerPasswordView, linkedHandleMessageView;
    std::shared_ptr<UILabel> registerStandardPromptLabel, registerPasswordPromptLabel;
    std::shared_ptr<PSLCheckbox> registerAutoTweetCheckbox;
    std::shared_ptr<UILabel> handleLabel;
    std::shared_ptr<UITextField> createPasswordTextField;
    std::shared_ptr<UIScrollView> alertSettingsScroll;
    std::shared_ptr<UITextField> asTwiterAccount, asTwiterPassword, asEmailaddress;
    std::shared_ptr<UISwitch> asTwitterSwitch, asEmailMeSwitch;

    // What the instrument or the globe is used for.
    bool inPreview = false, inPractice = false, inPerformance = false;
    bool inJudging = false, inObserving = false, inFreePlay = false;
    bool cancelledInteraction = false;
    bool leaveAudioOn = false;
    bool cancelledRegister = false, cancelledSignin = false, cancelledUpload = false, cancelledDownload = false;
    bool registerForJudge = false, registerForPerform = false, registerForSettings = false;
    bool askingEmailAfterPerform = false;
    bool setMoreTarvoFonts = true;
    bool asShowTwitter = false, asShowEmail = false;

    std::shared_ptr<SongMetaData> pendingSong;
    std::string selectedSongData; // empty: no song text held
    Step nextStepAfterTouchModeSettings = nullptr;
    UIViewController* activeSongLobby = nullptr; // screens.playSong or screens.perform

private:
    std::shared_ptr<SongMetaData> m_selectedSong;
    // Expires with the controller: the delayed steps of the flows check it.
    std::shared_ptr<int> m_flowsAlive = std::make_shared<int>(0);
};
