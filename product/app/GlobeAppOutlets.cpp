// The globe's outlets in the application: the network manager's operations
// and the main controller's judging menu.
#include "GlobeAppOutlets.h"

#include "FlagLoader.h"
#include "LocalUIController.h"
#include "PSLAppDelegate.h"
#include "PSLNetworkMgr.h"
#include "PSLServerPrefs.h"
#include "app_host.h"

// Passes the globe's requests on to whichever application object can serve them, keeping no state
// here. The network calls look up the manager afresh each time, so one that appears or goes
// between two calls is handled: with none, the request is dropped without any report to the globe.
// The judging menu calls do the same with the delegate's main controller. The delegate itself is
// not tested, because getAppDelegate() answers an idle one until the real one is made.
void GlobeAppOutlets::startReadyCheck()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->startReadyCheck();
}

void GlobeAppOutlets::judgeEmoticonUpdate(const std::string& handle, int emoticonId)
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->judgeEmoticonUpdate(handle, emoticonId);
}

void GlobeAppOutlets::judgeCommentUpdate(const std::string& handle, const std::string& comment)
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->judgeCommentUpdate(handle, comment);
}

void GlobeAppOutlets::finalScoreSubmit(int score, const std::string& comment)
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->finalScoreSubmit(score, comment);
}

void GlobeAppOutlets::reportAbuse(const std::string& handle)
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->reportAbuse(handle);
}

void GlobeAppOutlets::observerHeart()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->observerHeart();
}

void GlobeAppOutlets::sessionCancelledJudge()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->sessionCancelledJudge();
}

void GlobeAppOutlets::sessionCancelledPerformer()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->sessionCancelledPerformer();
}

void GlobeAppOutlets::sessionCancelledObserver()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->sessionCancelledObserver();
}

void GlobeAppOutlets::sessionCancelledAlert()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->sessionCancelledAlert();
}

std::string GlobeAppOutlets::shortSessionId() const
{
    // Without a manager the id is an empty string, so a caller can't tell that case from a manager
    // that returns an empty id.
    PSLNetworkMgr* manager = getNetworkMgr();
    return manager ? manager->shortSessionId() : std::string();
}

int GlobeAppOutlets::flagIndexForCode(const std::string& code) const
{
    // A static lookup that needs neither the network manager nor the delegate.
    return FlagLoader::getIndexForCode(code.c_str());
}

void GlobeAppOutlets::showJudgingMenuButton(bool show)
{
    if (LocalUIController* controller = getAppDelegate()->localUIController)
        controller->showJudgingMenuButton(show);
}

void GlobeAppOutlets::pingJudgingMenuButton(bool ping)
{
    if (LocalUIController* controller = getAppDelegate()->localUIController)
        controller->pingJudgingMenuButton(ping);
}

void GlobeAppOutlets::cancelJudgingWithAlert(bool alert)
{
    if (LocalUIController* controller = getAppDelegate()->localUIController)
        controller->cancelJudgingWithAlert(alert);
}

void GlobeAppOutlets::showCommentKeyboard() { getAppDelegate()->showCommentKeyboard(); }

bool GlobeAppOutlets::displayTurnsWithGlobe() const
{
    const AppHost* host = getAppDelegate()->host;
    // False when the delegate has no host, which includes the idle delegate unless one was set on
    // it.
    return host && host->turnsWithLandscapeScreens();
}

std::string GlobeAppOutlets::judgeAlign(int index) const
{
    // The server settings are made on first request, so this call may be the one that reads them
    // from their file.
    return getAppDelegate()->serverPrefs()->judgeAlign(index);
}
