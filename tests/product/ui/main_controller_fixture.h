// The main controller over a window standing for the OpenGL view, with the
// real managers, a mode controller of its own, and outlets and an
// application delegate that write every call they get into one log, so a
// test can read the order of mode switches, drawn frames, audio and timers.
#pragma once

#include "LocalUIController.h"
#include "PSLAccountManager.h"
#include "PSLAchievementMgr.h"
#include "PSLAppDelegate.h"
#include "PSLArenaListSource.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLPrefs.h"
#include "TQBackgroundQueue.h"
#include "UIApplication.h"
#include "ui_cells_fixture.h"

#include <string>
#include <vector>

// Each override turns a call into one line of the shared log. The wording matters to the tests,
// which pick entries by prefix: "go" gathers the mode switches, "soft" the audio calls and "track"
// the recorded keys. The log is held by reference, so it has to outlive this object.
class RecordingUIOutlets : public LocalUIOutlets {
public:
    explicit RecordingUIOutlets(std::vector<std::string>& log) : m_log(log) {}
    void goPlayMode() override { m_log.push_back("goPlayMode"); }
    void goPerformSongMode() override { m_log.push_back("goPerformSongMode"); }
    void goGlobeMode() override { m_log.push_back("goGlobeMode"); }
    void goJudgeSongMode() override { m_log.push_back("goJudgeSongMode"); }
    void goObserveJudgeSongMode() override { m_log.push_back("goObserveJudgeSongMode"); }
    void goPerformerObserveSongMode() override { m_log.push_back("goPerformerObserveSongMode"); }
    void softPauseRuru() override { m_log.push_back("softPauseRuru"); }
    void softResumeRuru() override { m_log.push_back("softResumeRuru"); }
    void startArenaTimer() override { m_log.push_back("startArenaTimer"); }
    void stopArenaTimer() override { m_log.push_back("stopArenaTimer"); }
    void trackFeature(const std::string& key) override { m_log.push_back("track " + key); }
    void startCountingTime(const std::string& name) override { m_log.push_back("startCounting " + name); }
    void stopCountingTime(const std::string& name) override { m_log.push_back("stopCounting " + name); }
    bool openURL(const std::string& url) override
    {
        // Nothing is opened; the address is just logged, and true tells the caller that the link
        // was taken.
        m_log.push_back("open " + url);
        return true;
    }
    std::array<int, 6> osVersion() const override { return version; }
    void systemLog(const std::string& line) override { m_log.push_back("log " + line); }

    // The first two numbers are major and minor. A test may change them before a call to see how
    // the controller treats another system version.
    std::array<int, 6> version{3, 0, 0, 0, 0, 0};

private:
    std::vector<std::string>& m_log;
};

class RecordingAppDelegate : public PSLAppDelegate {
public:
    explicit RecordingAppDelegate(std::vector<std::string>& log) : m_log(log) {}
    void drawView() override { m_log.push_back("drawView"); }
    void startAnimation() override
    {
        // The flag gives the state now, the log entry the history. Tests need both: stopping an
        // animation that never ran leaves the flag false but still adds a line.
        animating = true;
        m_log.push_back("startAnimation");
    }
    void stopAnimation() override
    {
        animating = false;
        m_log.push_back("stopAnimation");
    }
    void reportIssue() override { m_log.push_back("reportIssue"); }

private:
    std::vector<std::string>& m_log;
};

// Settings for the product links while in scope.
class UIHooksWithRedirect : public TQUIAppHooks {
public:
    UIHooksWithRedirect() { UIApplication::sharedApplication().setHooks(this); }
    // This sets the hooks to null rather than putting back earlier ones, so two of these objects
    // shouldn't be nested.
    ~UIHooksWithRedirect() override { UIApplication::sharedApplication().setHooks(nullptr); }
    std::string setting(const std::string& name) const override
    {
        // The two settings are joined in front of a product link, which then begins with the
        // redirect address, "/psl" and "/store/" or "/referral/". Other names give an empty
        // string.
        if (name == "REDIRECT_URL")
            return "https://tarvo.test/redirect";
        return name == "APP_SERVER_LOCATION" ? "/psl" : "";
    }
};

class MainControllerTest : public UICellsTest {
protected:
    MainControllerTest()
    {
        // The wiring comes first: preferences in the data manager, the window in the application
        // delegate. Then come the launch steps in order, ending with the start screen.
        data.setAppPrefs(&prefs);
        glView->backgroundColor = UIColor::blackColor();
        glView->makeKeyAndVisible();
        appDelegate.glView = glView;
        UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
        controller.awakeFromNib();
        controller.applicationDidFinishLaunching();
        controller.showStartScreen();
        settle();
        // Launching writes entries of its own; dropping them lets each test start with an empty
        // log.
        log.clear();
    }
    ~MainControllerTest() override
    {
        // Members are still alive in the destructor body, so transitions under way finish here
        // while the controller and its views exist. The orientation belongs to the shared
        // application and would otherwise carry over into the next test.
        settle();
        UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
    }

    // Transitions and bar fades end.
    void settle() { runFor(1.0); }
    UIView* navView() { return controller.view().get(); }
    bool navOnGLView() { return navView()->superview() == glView.get(); }
    bool bottomBarOnGLView() { return controller.fakeNavBar->superview() == glView.get(); }
    // The entries of the log that start with one of the prefixes, in order.
    std::vector<std::string> calls(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::string> out;
        for (const auto& entry : log)
            for (const char* prefix : prefixes)
                if (entry.rfind(prefix, 0) == 0) {
                    // rfind with position 0 matches at the start of the entry alone. The break
                    // keeps an entry that fits two prefixes from being listed twice.
                    out.push_back(entry);
                    break;
                }
        return out;
    }

    // Declaration order matters from here on: the log comes before the two recorders that refer to
    // it, the queue before the data manager, and the data manager before the objects built on it.
    std::vector<std::string> log;
    RecordingUIOutlets outlets{log};
    RecordingAppDelegate appDelegate{log};
    PSLController modeController;
    PSLPrefs prefs;
    TQBackgroundQueue queue;
    PSLDataManager data{queue};
    PSLAccountManager accounts{data};
    PSLAchievementMgr achievements{data};
    PSLDataManagerListSource lists{data};
    std::shared_ptr<UIWindow> glView = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    // Declared last, the controller is built after everything its context refers to and destroyed
    // before any of it.
    LocalUIController controller{
        LocalUIContext{modeController, appDelegate, outlets, prefs, data, accounts, achievements, lists}};
};
