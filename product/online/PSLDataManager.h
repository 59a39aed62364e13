// The owner of the catalogue and ranking lists the screens show, of the song
// downloads and of the main user's statistics. Downloads run one at a time,
// by priority, in the shared download queue (which the account manager also
// uses); every result reaches the asking delegate on the main thread.
//
// Everything here runs on the main thread, downloads and account jobs are
// queued from it, and the queue's abort requests arrive on it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "JudgingSessionMetaData.h"
#include "PSLDataManagerDelegate.h"
#include "PerformanceMetaData.h"
#include "SongMetaData.h"
#include "TQBackgroundQueue.h"
#include "UserStats.h"
#include "worker_thread.h"

class PSLPrefs;
class PSLDataManagerDownloadSession;

inline constexpr const char* MAIN_USER_STATS_FILENAME = "myuserstats.plist";

// The lists held in one slot each, fetched from the endpoint of their name.
enum class PSLListKind {
    TopRatedSongs,
    NewSongs,
    MySongs,
    NewPerformances,
    TopRatedPerformances,
    MyPerformances,
    MyJudgingSessions,
    MyNotifications,
    WorldRankingsJudges,
    WorldRankingsPerformers,
    WorldRankingsPerformances,
    WorldRankingsDebacles,
};
inline constexpr std::size_t PSL_LIST_KINDS = 12;

// Download priorities in the shared queue: a higher one makes a running
// lower one give way and run again afterwards.
inline constexpr std::int32_t PSL_PRIORITY_SONG = 100;      // also a user's lists and account jobs
inline constexpr std::int32_t PSL_PRIORITY_MINE = 50;       // my lists, a performance's judging sessions
inline constexpr std::int32_t PSL_PRIORITY_CATALOGUE = 1;   // every other list

class PSLDataManager : public TQTaskOwner
{
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // The one data manager of the application, on the shared download queue.
    static PSLDataManager& defaultInstance();
    // The shared download queue, created on first use.
    static TQBackgroundQueue& downloadBackgroundQueue();

    explicit PSLDataManager(TQBackgroundQueue& queue);
    ~PSLDataManager() override;
    PSLDataManager(const PSLDataManager&) = delete;
    PSLDataManager& operator=(const PSLDataManager&) = delete;

    TQBackgroundQueue& queue() { return mQueue; }
    // The preferences that hold the notifications time stamp; none: 0 is sent and nothing kept.
    void setAppPrefs(PSLPrefs* prefs) { mAppPrefs = prefs; }
    PSLPrefs* appPrefs() const { return mAppPrefs; }
    // The wall clock behind time stamps (the system clock unless a test sets one).
    void setWallClock(WallClock clock) { mWallClock = std::move(clock); }
    std::chrono::system_clock::time_point now() const { return mWallClock(); }

    bool enableQueueing = false;

    // Queues a session's download with the data manager as owner.
    void startDownloadSession(std::shared_ptr<PSLDataManagerDownloadSession> session, std::int32_t priority);
    // The queue asks a running download to give way: unless it has finished,
    // its request is stopped and the session queued again at its priority.
    void abortTask(const void* taskid, std::int32_t priority) override;
    // A session whose reply was handled leaves the manager's books.
    void downloadSessionFinished(const PSLDataManagerDownloadSession& session);
    // No callback reaches `delegate` from the downloads under way (a screen going away).
    void forgetDelegate(const PSLDataManagerDelegate* delegate);

    // Songs: saved to songs/song<id>.txt, or handed over as text.
    void downloadSong(std::uint32_t songId, PSLDataManagerDelegate* delegate, bool saveToFile);
    std::optional<std::string> songDataForSongId(std::uint32_t songId) const;
    void setSongData(std::string data, std::uint32_t songId);

    // List downloads; cacheOnDisk also writes the reply to lists/<endpoint>.plist.
    void downloadList(PSLListKind kind, PSLDataManagerDelegate* delegate, bool cacheOnDisk);
    void downloadTopRatedSongsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::TopRatedSongs, delegate, cacheOnDisk);
    }
    void downloadNewSongsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::NewSongs, delegate, cacheOnDisk);
    }
    void downloadMySongsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::MySongs, delegate, cacheOnDisk);
    }
    void downloadNewPerformancesListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::NewPerformances, delegate, cacheOnDisk);
    }
    void downloadTopRatedPerformancesListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::TopRatedPerformances, delegate, cacheOnDisk);
    }
    void downloadMyPerformancesListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::MyPerformances, delegate, cacheOnDisk);
    }
    void downloadMyJudgingSessionsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::MyJudgingSessions, delegate, cacheOnDisk);
    }
    void downloadMyNotificationsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::MyNotifications, delegate, cacheOnDisk);
    }
    void downloadWorldRankingsJudgesListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::WorldRankingsJudges, delegate, cacheOnDisk);
    }
    void downloadWorldRankingsPerformersListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::WorldRankingsPerformers, delegate, cacheOnDisk);
    }
    void downloadWorldRankingsPerformancesListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::WorldRankingsPerformances, delegate, cacheOnDisk);
    }
    void downloadWorldRankingsDebaclesListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk)
    {
        downloadList(PSLListKind::WorldRankingsDebacles, delegate, cacheOnDisk);
    }
    void downloadSearchSongsListForSearchTerms(const std::string& searchTerms, PSLDataManagerDelegate* delegate,
                                               bool cacheOnDisk);
    void downloadJudgingSessionsListForPerformance(std::shared_ptr<PerformanceMetaData> performance,
                                                   PSLDataManagerDelegate* delegate, bool cacheOnDisk);
    void downloadJudgingSessionsListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                            bool cacheOnDisk);
    void downloadPerformancesListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                         bool cacheOnDisk);

    // Getters: the list in memory, or null. A list with a cache file that is
    // not in memory yet is read from that file (and for the top rated and new
    // songs, failing it, from the copy among the resources) off the main
    // thread, once: the getter answers null meanwhile, and the list
    // observers hear when the reading ended.
    std::shared_ptr<SongsList> topRatedSongsList() { return cachedList<SongsList>(PSLListKind::TopRatedSongs); }
    std::shared_ptr<SongsList> newSongsList() { return cachedList<SongsList>(PSLListKind::NewSongs); }
    std::shared_ptr<SongsList> mySongsList() { return cachedList<SongsList>(PSLListKind::MySongs); }
    std::shared_ptr<PerformanceList> newPerformancesList() { return cachedList<PerformanceList>(PSLListKind::NewPerformances); }
    std::shared_ptr<PerformanceList> topRatedPerformancesList()
    {
        return cachedList<PerformanceList>(PSLListKind::TopRatedPerformances);
    }
    std::shared_ptr<PerformanceList> myPerformancesList() { return cachedList<PerformanceList>(PSLListKind::MyPerformances); }
    std::shared_ptr<JudgingSessionList> myJudgingSessionsList()
    {
        return cachedList<JudgingSessionList>(PSLListKind::MyJudgingSessions);
    }
    std::shared_ptr<JudgingSessionList> myNotificationsList()
    {
        return cachedList<JudgingSessionList>(PSLListKind::MyNotifications);
    }
    std::shared_ptr<UserStatsList> worldRankingsJudgesList()
    {
        return cachedList<UserStatsList>(PSLListKind::WorldRankingsJudges);
    }
    std::shared_ptr<UserStatsList> worldRankingsPerformersList()
    {
        return cachedList<UserStatsList>(PSLListKind::WorldRankingsPerformers);
    }
    std::shared_ptr<PerformanceList> worldRankingsPerformancesList()
    {
        return cachedList<PerformanceList>(PSLListKind::WorldRankingsPerformances);
    }
    std::shared_ptr<PerformanceList> worldRankingsDebaclesList()
    {
        return cachedList<PerformanceList>(PSLListKind::WorldRankingsDebacles);
    }
    std::shared_ptr<SongsList> searchSongsListForSearchTerms(const std::string& searchTerms) const;
    std::shared_ptr<JudgingSessionList> judgingSessionsListForPerformance(const PerformanceMetaData& performance) const;
    std::shared_ptr<JudgingSessionList> judgingSessionsListForUser(const UserStats& user) const;
    std::shared_ptr<PerformanceList> performancesListForUser(const UserStats& user) const;

    // Called on the main thread when a list of a kind arrives: downloaded,
    // or read from its cache file (or found in none). An observer is left
    // with the id it was given.
    using ListObserver = std::function<void(PSLListKind)>;
    int addListObserver(ListObserver observer);
    void removeListObserver(int id);
    // Cache files asked for whose lists have not arrived yet.
    bool readingCachedLists() const { return mCacheReadsUnderWay > 0; }

    // Setters (the sessions call them). The keyed caches hold one entry.
    void setList(PSLListKind kind, std::shared_ptr<TQAutoLoadNamedObjects> list);
    void setWorldRankingsDebaclesList(std::shared_ptr<PerformanceList> list)
    {
        setList(PSLListKind::WorldRankingsDebacles, std::move(list));
    }
    void setSearchSongsList(std::shared_ptr<SongsList> list, const std::string& searchTerms);
    // Stamps the list with the current date before keeping it.
    void setJudgingSessionsList(std::shared_ptr<JudgingSessionList> list, const PerformanceMetaData& performance);
    void setJudgingSessionsList(std::shared_ptr<JudgingSessionList> list, const UserStats& user);
    void setPerformancesList(std::shared_ptr<PerformanceList> list, const UserStats& user);

    // The main user's statistics: loaded on first use (a new user has 4
    // tokens, and the file is written at once), saved at termination, and
    // synchronised with the server in the background.
    std::shared_ptr<UserStats> getMainUserStats();
    void loadMainUserStats();
    bool saveMainUserStats();
    void synchronizeMainUserStatsWithServer();
    void synchronizeMainUserStatsWithServerCompleted(const std::optional<std::string>& answer);

private:
    template <class List>
    std::shared_ptr<List> cachedList(PSLListKind kind)
    {
        return std::static_pointer_cast<List>(listFromMemoryOrCache(kind));
    }
    std::shared_ptr<TQAutoLoadNamedObjects> listFromMemoryOrCache(PSLListKind kind);
    void cachedListRead(PSLListKind kind, std::shared_ptr<TQAutoLoadNamedObjects> list);
    void listArrived(PSLListKind kind);
    void startDownload(std::shared_ptr<PSLDataManagerDownloadSession> session, PSLDataManagerDelegate* delegate,
                       bool saveToFile, std::int32_t priority);
    void queueSession(const std::shared_ptr<PSLDataManagerDownloadSession>& session, std::int32_t priority);

    TQBackgroundQueue& mQueue;
    PSLPrefs* mAppPrefs = nullptr;
    WallClock mWallClock;

    std::array<std::shared_ptr<TQAutoLoadNamedObjects>, PSL_LIST_KINDS> mLists;
    std::array<bool, PSL_LIST_KINDS> mCacheAsked{}; // its cache file is being read or has been
    int mCacheReadsUnderWay = 0;
    std::unique_ptr<WorkerThread> mCacheReader; // made on first use
    std::shared_ptr<PSLDataManager*> mSelf;     // what a finished reading finds of the manager
    std::map<int, ListObserver> mListObservers;
    int mLastObserverId = 0;
    std::map<std::string, std::shared_ptr<SongsList>> songSearchCache;
    std::map<std::uint32_t, std::shared_ptr<JudgingSessionList>> judgingSessionListCache;
    std::map<std::uint32_t, std::shared_ptr<JudgingSessionList>> judgingSessionListForUserCache;
    std::map<std::uint32_t, std::shared_ptr<PerformanceList>> performanceCache;
    std::map<std::uint32_t, std::string> songDataCache;
    std::shared_ptr<UserStats> mainUserStats;

    // Downloads queued or running, by the task id of their latest run. Task
    // ids are counted, never addresses: the queue may name a long finished
    // task, and its id must not match a newer session.
    std::map<const void*, std::shared_ptr<PSLDataManagerDownloadSession>> mSessions;
    std::uintptr_t mLastTaskId = 0;
};
