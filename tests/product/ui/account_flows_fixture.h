// The main controller's account and Arena flows against the game's server:
// the real data, account and achievement managers in a fresh documents
// folder, the main run loop on a manual clock (the delayed steps move only
// when the test says), and outlets and an application delegate that write
// down every call and keep every alert.
#pragma once

#include "LocalUIController.h"
#include "PSLAccountManager.h"
#include "PSLAchievementMgr.h"
#include "PSLAppDelegate.h"
#include "PSLArenaListSource.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLHttpClient.h"
#include "PSLPrefs.h"
#include "TQBackgroundQueue.h"
#include "TQBackgroundThread.h"
#include "UIApplication.h"
#include "UIRenderer.h"
#include "UIWindow.h"
#include "../online/scratch_documents.h"
#include "game_server.h"
#include "scoped_env.h"
#include "wait_until.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

class RecordingArenaOutlets : public LocalUIOutlets {
public:
    explicit RecordingArenaOutlets(std::vector<std::string>& log) : m_log(log) {}
    void trackFeature(const std::string& key) override { m_log.push_back("track " + key); }
    void systemLog(const std::string& line) override { m_log.push_back("log " + line); }
    std::array<int, 6> osVersion() const override { return version; }
    bool isTarvoReachable() const override { return reachable; }
    void enterFreeform() override { m_log.push_back("enterFreeform"); }
    void terminateArenaSession() override { m_log.push_back("terminateArenaSession"); }
    int globeSessionState() const override { return globeState; }
    std::uint32_t tokensToPerform() const override { return tokens; }
    void uploadPerformance(TarvoVCRUploaderDelegate*) override { m_log.push_back("uploadPerformance"); }

    std::array<int, 6> version{3, 0, 0, 0, 0, 0};
    bool reachable = true;
    int globeState = 0;
    std::uint32_t tokens = 3;

private:
    std::vector<std::string>& m_log;
};

class RecordingAlertDelegate : public PSLAppDelegate {
public:
    explicit RecordingAlertDelegate(std::vector<std::string>& log) : m_log(log) {}
    void showAlert(std::shared_ptr<UIAlertView> alert) override { alerts.push_back(std::move(alert)); }
    void alertNetworkRequired() override { m_log.push_back("alertNetworkRequired"); }
    void killPopups() override { m_log.push_back("killPopups"); }

    std::vector<std::shared_ptr<UIAlertView>> alerts;

private:
    std::vector<std::string>& m_log;
};

// The support address the failure texts name.
class SupportAddressHooks : public TQUIAppHooks {
public:
    SupportAddressHooks() { UIApplication::sharedApplication().setHooks(this); }
    ~SupportAddressHooks() override { UIApplication::sharedApplication().setHooks(nullptr); }
    std::string setting(const std::string& name) const override
    {
        return name == "SUPPORT_EMAIL_ADDRESS" ? "help@tarvo.test" : "";
    }
};

class AccountFlowTest : public ::testing::Test {
protected:
    static constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef01234567";
    static constexpr const char* kTarvoSecret = "fedcba9876543210fedcba9876543210fedcba98";

    AccountFlowTest()
    {
        installRendererServices();
        RunLoop::setMain(&loop);
        TQHttpSettings& settings = tqHttpSettings();
        settings.appURL = server.baseURL();
        settings.judgingServerURLSetting = server.judgingURL();
        settings.deviceIdentifier = "DEV1";
        settings.shaHashSecret = kAppSecret;
        settings.tarvoShaHashSecret = kTarvoSecret;
        data.setAppPrefs(&prefs);
        accounts.setAppPrefs(&prefs);
        appDelegate.glView = glView;
        glView->makeKeyAndVisible();
        UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
        controller.awakeFromNib();
        controller.applicationDidFinishLaunching();
        glView->addSubview(controller.view());
        settle();
    }
    ~AccountFlowTest() override
    {
        wait_until([this] {
            loop.runPending();
            return !queue.isWorking();
        });
        TQBackgroundThread::shutdownSharedBackgroundThread();
        UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
        tqHttpSettings().judgingServerURLSetting.clear();
        accounts.setDelegate(nullptr);
    }
    void SetUp() override { ASSERT_GT(server.port(), 0) << "the game's server did not start"; }

    // Transitions end; no account answer is pending while this runs.
    void settle() { loop.runFor(1.0); }
    // The account jobs queued so far have run and their answers have reached
    // the main loop, whose clock has not moved (the handle check waits for
    // the main loop, which runs its calls meanwhile).
    void deliverAnswers()
    {
        ASSERT_TRUE(wait_until([this] {
            loop.runPending();
            return !queue.isWorking();
        }));
        loop.runPending();
    }
    // An account on the server for another device, so that DEV1 meets it
    // as a taken handle.
    void accountElsewhere(const std::string& handle, const std::string& password = "")
    {
        tqHttpSettings().deviceIdentifier = "DEV9";
        ASSERT_EQ(PSLHttpClient::createAccountWithHandle(handle, "SE", password), 0);
        tqHttpSettings().deviceIdentifier = "DEV1";
    }
    UIViewController* top() const { return controller.nav->topViewController(); }
    std::vector<UIViewController*> stack() const
    {
        std::vector<UIViewController*> out;
        for (const auto& screen : controller.nav->viewControllers())
            out.push_back(screen.get());
        return out;
    }
    bool logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    // Goes to the Arena menu, as its button does.
    void openArena()
    {
        controller.nav->pushViewController(controller.screens.arena, false);
        settle();
    }
    std::vector<std::uint8_t> draw()
    {
        UIRenderer renderer(320, 480, 1);
        renderer.render(*glView, loop.now());
        std::vector<std::uint8_t> rgba;
        renderer.copyRGBA(rgba);
        return rgba;
    }

    // Before the queue below starts its thread, which reads the environment.
    ScopedEnv resources{{"PETAL_RESOURCES", PETAL_ART_DIR}};
    ManualClock clock;
    RunLoop loop{clock};
    ScratchDocuments documents;
    GameServer server{fresh_test_dir("server"), kAppSecret, kTarvoSecret};
    SupportAddressHooks hooks;
    std::vector<std::string> log;
    RecordingArenaOutlets outlets{log};
    RecordingAlertDelegate appDelegate{log};
    PSLController modeController;
    PSLPrefs prefs;
    TQBackgroundQueue queue;
    PSLDataManager data{queue};
    PSLAccountManager accounts{data};
    PSLAchievementMgr achievements{data};
    PSLDataManagerListSource lists{data};
    std::shared_ptr<UIWindow> glView = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    LocalUIController controller{
        LocalUIContext{modeController, appDelegate, outlets, prefs, data, accounts, achievements, lists}};
};
