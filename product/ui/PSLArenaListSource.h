// What the Arena list screens (rankings, performance browser, performance
// detail, notifications, user details) read from and ask of the data
// manager. The application hands them the data manager itself through
// PSLDataManagerListSource; a test hands them a fake it answers by hand.
#pragma once

#include "JudgingSessionMetaData.h"
#include "PerformanceMetaData.h"
#include "UserStats.h"

#include <functional>
#include <memory>

class PSLDataManager;
class PSLDataManagerDelegate;

class PSLArenaListSource {
public:
    virtual ~PSLArenaListSource() = default;

    virtual std::shared_ptr<UserStatsList> worldRankingsJudgesList() = 0;
    virtual std::shared_ptr<UserStatsList> worldRankingsPerformersList() = 0;
    virtual std::shared_ptr<PerformanceList> worldRankingsPerformancesList() = 0;
    virtual std::shared_ptr<PerformanceList> worldRankingsDebaclesList() = 0;
    virtual std::shared_ptr<PerformanceList> newPerformancesList() = 0;
    virtual std::shared_ptr<PerformanceList> topRatedPerformancesList() = 0;

    virtual std::shared_ptr<JudgingSessionList> judgingSessionsListForPerformance(const PerformanceMetaData&) = 0;
    virtual void downloadJudgingSessionsListForPerformance(std::shared_ptr<PerformanceMetaData> performance,
                                                           PSLDataManagerDelegate* delegate, bool cacheOnDisk) = 0;
    virtual std::shared_ptr<JudgingSessionList> myNotificationsList() = 0;
    virtual void downloadMyNotificationsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk) = 0;
    virtual void setEnableQueueing(bool enable) = 0;

    // A user's lists, and the main user's record.
    virtual std::shared_ptr<JudgingSessionList> judgingSessionsListForUser(const UserStats& user) = 0;
    virtual std::shared_ptr<PerformanceList> performancesListForUser(const UserStats& user) = 0;
    virtual void downloadJudgingSessionsListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                                    bool cacheOnDisk) = 0;
    virtual void downloadPerformancesListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                                 bool cacheOnDisk) = 0;
    virtual std::shared_ptr<UserStats> getMainUserStats() = 0;

    // The data manager named in the callbacks.
    virtual PSLDataManager* dataManager() = 0;

    // `arrived` is called when a list arrives (downloaded, or read from its
    // cache file off the main thread); the id stops it. A source whose
    // lists never change calls nothing.
    virtual int observeLists(std::function<void()> arrived) { return 0; }
    virtual void stopObservingLists(int id) {}
};

// The application's source: the data manager's own lists and downloads.
class PSLDataManagerListSource : public PSLArenaListSource {
public:
    explicit PSLDataManagerListSource(PSLDataManager& manager) : m_manager(manager) {}

    std::shared_ptr<UserStatsList> worldRankingsJudgesList() override;
    std::shared_ptr<UserStatsList> worldRankingsPerformersList() override;
    std::shared_ptr<PerformanceList> worldRankingsPerformancesList() override;
    std::shared_ptr<PerformanceList> worldRankingsDebaclesList() override;
    std::shared_ptr<PerformanceList> newPerformancesList() override;
    std::shared_ptr<PerformanceList> topRatedPerformancesList() override;
    std::shared_ptr<JudgingSessionList> judgingSessionsListForPerformance(const PerformanceMetaData& performance) override;
    void downloadJudgingSessionsListForPerformance(std::shared_ptr<PerformanceMetaData> performance,
                                                   PSLDataManagerDelegate* delegate, bool cacheOnDisk) override;
    std::shared_ptr<JudgingSessionList> myNotificationsList() override;
    void downloadMyNotificationsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk) override;
    void setEnableQueueing(bool enable) override;
    std::shared_ptr<JudgingSessionList> judgingSessionsListForUser(const UserStats& user) override;
    std::shared_ptr<PerformanceList> performancesListForUser(const UserStats& user) override;
    void downloadJudgingSessionsListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                            bool cacheOnDisk) override;
    void downloadPerformancesListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                         bool cacheOnDisk) override;
    std::shared_ptr<UserStats> getMainUserStats() override;
    PSLDataManager* dataManager() override { return &m_manager; }
    int observeLists(std::function<void()> arrived) override;
    void stopObservingLists(int id) override;

private:
    PSLDataManager& m_manager;
};
