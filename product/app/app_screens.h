// The application's screens as the host runs them: the main controller,
// delegate of the application's data, account and achievement managers (the
// ones the application delegate also uses), laid over the view the OpenGL
// drawing shows through.
#pragma once

#include "LocalUIController.h"
#include "LocalUIOutlets.h"
#include "PSLAccountManager.h"
#include "PSLAchievementMgr.h"
#include "PSLArenaListSource.h"
#include "PSLDataManager.h"

#include <memory>
#include <string>

class PSLAppDelegate;
class PSLController;
class PSLPrefs;
class UIView;
class UIViewController;

class AppScreens {
public:
    // Builds every screen; `glView` is the view over the OpenGL drawing.
    AppScreens(PSLPrefs& prefs, PSLController& modeController, PSLAppDelegate& appDelegate,
               std::shared_ptr<UIView> glView);
    ~AppScreens();

    // Shows the start screen over the OpenGL view.
    void showStartScreen();
    LocalUIController& controller() { return *m_controller; }
    // The name of the screen on top ("" for one without a name), looked up
    // again only when another screen comes on top.
    const std::string& topScreenName();

private:
    PSLAppDelegate& m_appDelegate;
    PSLDataManagerListSource m_lists{PSLDataManager::defaultInstance()};
    LocalUIAppOutlets m_outlets;
    std::unique_ptr<LocalUIController> m_controller;
    const UIViewController* m_top = nullptr;
    std::string m_topName;
};
