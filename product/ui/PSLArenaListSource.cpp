// The data manager behind the Arena list screens.
#include "PSLArenaListSource.h"

#include "PSLDataManager.h"

std::shared_ptr<UserStatsList> PSLDataManagerListSource::worldRankingsJudgesList()
{
    return m_manager.worldRankingsJudgesList();
}

std::shared_ptr<UserStatsList> PSLDataManagerListSource::worldRankingsPerformersList()
{
    return m_manager.worldRankingsPerformersList();
}

std::shared_ptr<PerformanceList> PSLDataManagerListSource::worldRankingsPerformancesList()
{
    return m_manager.worldRankingsPerformancesList();
}

std::shared_ptr<PerformanceList> PSLDataManagerListSource::worldRankingsDebaclesList()
{
    return m_manager.worldRankingsDebaclesList();
}

std::shared_ptr<PerformanceList> PSLDataManagerListSource::newPerformancesList()
{
    return m_manager.newPerformancesList();
}

std::shared_ptr<PerformanceList> PSLDataManagerListSource::topRatedPerformancesList()
{
    return m_manager.topRatedPerformancesList();
}

std::shared_ptr<JudgingSessionList>
PSLDataManagerListSource::judgingSessionsListForPerformance(const PerformanceMetaData& performance)
{
    return m_manager.judgingSessionsListForPerformance(performance);
}

void PSLDataManagerListSource::downloadJudgingSessionsListForPerformance(
    std::shared_ptr<PerformanceMetaData> performance, PSLDataManagerDelegate* delegate, bool cacheOnDisk)
{
    m_manager.downloadJudgingSessionsListForPerformance(std::move(performance), delegate, cacheOnDisk);
}
