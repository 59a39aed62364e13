// The main controller's Arena sessions: judging, observing, the performer's
// globe after an upload, their end and the token alert.
#include "LocalUIController.h"

void LocalUIController::judge(UIControl*)
{
}

void LocalUIController::observe(UIControl*)
{
}

void LocalUIController::worldRankings(UIControl*)
{
}

void LocalUIController::myPerformances(UIControl*)
{
}

void LocalUIController::observeRandom(UIControl*)
{
}

void LocalUIController::observeJudgingSession(std::uint32_t)
{
}

void LocalUIController::observePerformance(const std::shared_ptr<PerformanceMetaData>&)
{
}

void LocalUIController::performanceBrowserControllerDidSelectRandomPerformance(PSLPerformanceBrowserController*)
{
}

void LocalUIController::performanceBrowserControllerDidSelectPerformance(PSLPerformanceBrowserController*, const std::shared_ptr<PerformanceMetaData>&)
{
}

void LocalUIController::performanceBrowserControllerDidSelectJudgingSession(PSLPerformanceBrowserController*, const std::shared_ptr<JudgingSessionMetaData>&)
{
}

void LocalUIController::performanceBrowserControllerDidSelectJudgingSessionId(PSLPerformanceBrowserController*, std::uint32_t)
{
}

void LocalUIController::myStatsControllerDidSelectPerformance(PSLMyStatsController*, const std::shared_ptr<PerformanceMetaData>&)
{
}

void LocalUIController::myStatsControllerDidSelectJudgingSession(PSLMyStatsController*, const std::shared_ptr<JudgingSessionMetaData>&)
{
}

void LocalUIController::worldRankingsControllerDidSelectPerformance(PSLWorldRankingsController*, const std::shared_ptr<PerformanceMetaData>&)
{
}

void LocalUIController::worldRankingsControllerDidSelectJudgingSession(PSLWorldRankingsController*, const std::shared_ptr<JudgingSessionMetaData>&)
{
}

void LocalUIController::notificationViewControllerDidSelectPerformance(PSLNotificationsViewController*, const std::shared_ptr<PerformanceMetaData>&)
{
}

void LocalUIController::notificationViewControllerDidSelectJudgingSession(PSLNotificationsViewController*, const std::shared_ptr<JudgingSessionMetaData>&)
{
}

void LocalUIController::enterArenaInteraction()
{
}

void LocalUIController::enterObserveInteraction()
{
}

void LocalUIController::enterPerformerObserveInteraction()
{
}

void LocalUIController::jumpToJudging()
{
}

void LocalUIController::jumpToObserving()
{
}

void LocalUIController::judgingEnded()
{
}

void LocalUIController::cancelJudgingWithAlert(bool)
{
}

void LocalUIController::gotToken()
{
}
