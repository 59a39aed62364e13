// The application's screens and their managers.
#include "app_screens.h"

#include "PSLAppDelegate.h"
#include "PSLController.h"
#include "PSLPrefs.h"

AppScreens::AppScreens(PSLPrefs& prefs, PSLController& modeController, PSLAppDelegate& appDelegate,
                       std::shared_ptr<UIView> glView)
    : m_appDelegate(appDelegate), m_outlets(modeController)
{
    PSLDataManager& data = PSLDataManager::defaultInstance();
    data.setAppPrefs(&prefs);
    // The account manager keeps the player's handle in the preferences:
    // without them a registration or sign-in would be forgotten at once.
    PSLAccountManager::defaultInstance().setAppPrefs(&prefs);
    // Filled in before the controller is built, since the context passes m_outlets on to it.
    m_outlets.serverPrefs = appDelegate.serverPrefs();
    m_appDelegate.glView = std::move(glView);
    m_controller = std::make_unique<LocalUIController>(LocalUIContext{
        modeController, appDelegate, m_outlets, prefs, data, PSLAccountManager::defaultInstance(),
        PSLAchievementMgr::defaultInstance(), m_lists});
    // The delegate gets a plain pointer, set before the two start-up calls below so that it is
    // already in place while they run.
    m_appDelegate.localUIController = m_controller.get();
    m_appDelegate.attachObserveChoice(m_controller.get());
    m_controller->awakeFromNib();
    m_controller->applicationDidFinishLaunching();
}

AppScreens::~AppScreens()
{
    // Taken down in reverse: the view leaves its parent and the delegate's pointers are cleared
    // while the controller still exists, so none is left dangling after the reset.
    if (auto view = m_controller->view())
        view->removeFromSuperview();
    m_appDelegate.attachObserveChoice(nullptr);
    m_appDelegate.localUIController = nullptr;
    m_controller.reset();
    m_appDelegate.glView.reset();
    // The account manager is shared and outlives this object, so it must let go of the preferences
    // here.
    PSLAccountManager::defaultInstance().setAppPrefs(nullptr);
}

void AppScreens::showStartScreen()
{
    m_controller->showStartScreen();
}

const std::string& AppScreens::topScreenName()
{
    const UIViewController* top = m_controller->nav->topViewController();
    // Compared by address only. Before the first screen both are null and the name stays "".
    if (top != m_top) {
        m_top = top;
        m_topName = m_controller->nameOfScreen(top);
    }
    return m_topName;
}
