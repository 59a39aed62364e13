// The main controller's calls on the process's objects.
#include "LocalUIOutlets.h"

#include "PSLController.h"
#include "PSLNetworkMgr.h"
#include "TQDeviceInfo.h"
#include "TQRuruBridge.h"
#include "TQSessionStats.h"
#include "UIApplication.h"

#include "TQLog.h"

// The mode switches go straight through m_mode, a reference given at construction, so the mode
// controller must outlive this object and no null test is needed.
void LocalUIAppOutlets::goPlayMode()
{
    m_mode.goPlayMode();
}

void LocalUIAppOutlets::goPerformSongMode()
{
    m_mode.goPerformSongMode();
}

void LocalUIAppOutlets::goGlobeMode()
{
    m_mode.goGlobeMode();
}

void LocalUIAppOutlets::goJudgeSongMode()
{
    m_mode.goJudgeSongMode();
}

void LocalUIAppOutlets::goObserveJudgeSongMode()
{
    m_mode.goObserveJudgeSongMode();
}

void LocalUIAppOutlets::goPerformerObserveSongMode()
{
    m_mode.goPerformerObserveSongMode();
}

// Without a bridge the call is dropped, not kept for later, so a pause asked for too early has no
// effect.
void LocalUIAppOutlets::softPauseRuru()
{
    if (TQRuruBridge* bridge = getRuruBridge())
        bridge->softPauseRuru();
}

void LocalUIAppOutlets::softResumeRuru()
{
    if (TQRuruBridge* bridge = getRuruBridge())
        bridge->softResumeRuru();
}

void LocalUIAppOutlets::startArenaTimer()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->startTimerNow();
}

void LocalUIAppOutlets::stopArenaTimer()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->stopTimer();
}

// The leading :: picks the global function; without it the name would resolve to this method,
// which would call itself without end.
void LocalUIAppOutlets::trackFeature(const std::string& key)
{
    ::trackFeature(key);
}

void LocalUIAppOutlets::startCountingTime(const std::string& name)
{
    ::startCountingTime(name);
}

void LocalUIAppOutlets::stopCountingTime(const std::string& name)
{
    ::stopCountingTime(name);
}

bool LocalUIAppOutlets::openURL(const std::string& url)
{
    return UIApplication::sharedApplication().openURL(url);
}

std::array<int, 6> LocalUIAppOutlets::osVersion() const
{
    return os_version();
}

void LocalUIAppOutlets::systemLog(const std::string& line)
{
    // The line goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    TQ_logf("%s\n", line.c_str());
}
