// The application's screens as the host runs them: the main controller
// with the managers it is the delegate of (data, account, achievements),
// laid over the view the OpenGL drawing shows through.
#pragma once

#include "LocalUIController.h"
#include "LocalUIOutlets.h"
#include "PSLAccountManager.h"
#include "PSLAchievementMgr.h"
#include "PSLArenaListSource.h"
#include "PSLDataManager.h"
#include "TQBackgroundQueue.h"

#include <memory>

class PSLAppDelegate;
class PSLController;
class PSLPrefs;
class UIView;

class AppScreens {
public:
    // Builds every screen; `glView` is the view over the OpenGL drawing.
    AppScreens(PSLPrefs& prefs, PSLController& modeController, PSLAppDelegate& appDelegate,
               std::shared_ptr<UIView> glView);
    ~AppScreens();

    // Shows the start screen over the OpenGL view.
    void showStartScreen();
    LocalUIController& controller() { return *m_controller; }

private:
    PSLAppDelegate& m_appDelegate;
    TQBackgroundQueue m_queue;
    PSLDataManager m_data{m_queue};
    PSLAccountManager m_accounts{m_data};
    PSLAchievementMgr m_achievements{m_data};
    PSLDataManagerListSource m_lists{m_data};
    LocalUIAppOutlets m_outlets;
    std::unique_ptr<LocalUIController> m_controller;
};
