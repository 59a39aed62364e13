// What the data manager tells whoever asked for a list or a song. Every
// operation is optional (the default does nothing) and arrives on the main
// thread; the data manager comes first, the keyed lists add their key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class PSLDataManager;
class PerformanceMetaData;
class UserStats;

class PSLDataManagerDelegate
{
public:
    virtual ~PSLDataManagerDelegate() = default;

    virtual void dataManagerCompletedTopRatedSongsListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedTopRatedSongsListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedNewSongsListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedNewSongsListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedMySongsListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedMySongsListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedSearchSongsListDownload(PSLDataManager*, const std::string& /*searchTerms*/) {}
    virtual void dataManagerFailedSearchSongsListDownload(PSLDataManager*, const std::string& /*searchTerms*/) {}
    virtual void dataManagerCompletedNewPerformancesListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedNewPerformancesListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedTopRatedPerformancesListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedTopRatedPerformancesListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedMyPerformancesListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedMyPerformancesListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedMyJudgingSessionsListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedMyJudgingSessionsListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedMyNotificationsListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedMyNotificationsListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedWorldRankingsJudgesListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedWorldRankingsJudgesListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedWorldRankingsPerformersListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedWorldRankingsPerformersListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedWorldRankingsPerformancesListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedWorldRankingsPerformancesListDownload(PSLDataManager*) {}
    virtual void dataManagerCompletedWorldRankingsDebaclesListDownload(PSLDataManager*) {}
    virtual void dataManagerFailedWorldRankingsDebaclesListDownload(PSLDataManager*) {}

    // The judging sessions of one performance.
    virtual void dataManagerCompletedJudgingSessionListDownload(PSLDataManager*,
                                                                const std::shared_ptr<PerformanceMetaData>&)
    {
    }
    virtual void dataManagerFailedJudgingSessionListDownload(PSLDataManager*,
                                                             const std::shared_ptr<PerformanceMetaData>&)
    {
    }
    // The judging sessions of one user.
    virtual void dataManagerCompletedJudgingSessionsListDownload(PSLDataManager*, const std::shared_ptr<UserStats>&) {}
    virtual void dataManagerFailedJudgingSessionsListDownload(PSLDataManager*, const std::shared_ptr<UserStats>&) {}
    // The performances of one user.
    virtual void dataManagerCompletedPerformancesListDownload(PSLDataManager*, const std::shared_ptr<UserStats>&) {}
    virtual void dataManagerFailedPerformancesListDownload(PSLDataManager*, const std::shared_ptr<UserStats>&) {}

    // A song saved to its file; a song handed over as text; a song that failed.
    virtual void dataManagerCompletedSongDownload(PSLDataManager*, std::uint32_t /*songId*/) {}
    virtual void dataManagerCompletedSongDownloadWithData(PSLDataManager*, std::uint32_t /*songId*/,
                                                          const std::string& /*songData*/)
    {
    }
    virtual void dataManagerSongDownloadFailed(PSLDataManager*, std::uint32_t /*songId*/) {}
};
