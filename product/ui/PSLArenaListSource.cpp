// The data manager behind the Arena list screens.
#include "PSLArenaListSource.h"

#include "PSLDataManager.h"

// Passes each request of the Arena list screens straight to the data manager and keeps no list or
// state of its own. The manager is held by reference, so it has to outlive this object. List
// getters return the manager's shared pointers, while downloads hand over a delegate that is told
// of the outcome. Observers registered here live in the manager, not in this object, so destroying
// the source does not remove them.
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
    // The parameter is already this call's own reference, so it is moved on rather than counted
    // again; it must not be used after this line.
    m_manager.downloadJudgingSessionsListForPerformance(std::move(performance), delegate, cacheOnDisk);
}

std::shared_ptr<JudgingSessionList> PSLDataManagerListSource::myNotificationsList()
{
    return m_manager.myNotificationsList();
}

void PSLDataManagerListSource::downloadMyNotificationsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
{
    m_manager.downloadMyNotificationsListForDelegate(delegate, cacheOnDisk);
}

void PSLDataManagerListSource::setEnableQueueing(bool enable)
{
    // Queueing is a plain field of the manager, so this setter lets screens change it through the
    // interface alone.
    m_manager.enableQueueing = enable;
}

std::shared_ptr<JudgingSessionList> PSLDataManagerListSource::judgingSessionsListForUser(const UserStats& user)
{
    return m_manager.judgingSessionsListForUser(user);
}

std::shared_ptr<PerformanceList> PSLDataManagerListSource::performancesListForUser(const UserStats& user)
{
    return m_manager.performancesListForUser(user);
}

void PSLDataManagerListSource::downloadJudgingSessionsListForUser(std::shared_ptr<UserStats> user,
                                                                  PSLDataManagerDelegate* delegate, bool cacheOnDisk)
{
    m_manager.downloadJudgingSessionsListForUser(std::move(user), delegate, cacheOnDisk);
}

void PSLDataManagerListSource::downloadPerformancesListForUser(std::shared_ptr<UserStats> user,
                                                               PSLDataManagerDelegate* delegate, bool cacheOnDisk)
{
    m_manager.downloadPerformancesListForUser(std::move(user), delegate, cacheOnDisk);
}

std::shared_ptr<UserStats> PSLDataManagerListSource::getMainUserStats()
{
    return m_manager.getMainUserStats();
}

// Wraps the callback to drop the list kind, so the caller learns that a list arrived but not
// which, and has to read again whichever lists it shows. The callback must not be empty, as
// calling an empty std::function throws. Keep the returned id, which stopObservingLists needs.
int PSLDataManagerListSource::observeLists(std::function<void()> arrived)
{
    return m_manager.addListObserver([arrived = std::move(arrived)](PSLListKind) { arrived(); });
}

void PSLDataManagerListSource::stopObservingLists(int id) { m_manager.removeListObserver(id); }
