// What the tests of the data, account and achievement managers share: a
// fresh documents folder with a download queue and a data manager of their
// own, and delegates that write down every callback they get.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PSLAccountManager.h"
#include "PSLDataManager.h"
#include "PSLPrefs.h"
#include "TQBackgroundQueue.h"
#include "scratch_documents.h"
#include "wait_until.h"

// Callbacks as "completed <endpoint>" or "failed <endpoint>", keyed lists
// with their key, songs as "song <id>", "song <id> data" and "song <id> failed".
struct RecordingDataDelegate : PSLDataManagerDelegate {
    std::vector<std::string> calls;
    std::vector<std::string> songTexts;

#define RECORD_LIST(Name, endpoint)                                                                      \
    void dataManagerCompleted##Name##ListDownload(PSLDataManager*) override { calls.push_back("completed " endpoint); } \
    void dataManagerFailed##Name##ListDownload(PSLDataManager*) override { calls.push_back("failed " endpoint); }
    RECORD_LIST(TopRatedSongs, "topratedsongs")
    RECORD_LIST(NewSongs, "newsongs")
    RECORD_LIST(MySongs, "mysongs")
    RECORD_LIST(NewPerformances, "newperformances")
    RECORD_LIST(TopRatedPerformances, "topratedperformances")
    RECORD_LIST(MyPerformances, "myperformances")
    RECORD_LIST(MyJudgingSessions, "myjudgingsessions")
    RECORD_LIST(MyNotifications, "mynotifications")
    RECORD_LIST(WorldRankingsJudges, "worldrankingsjudges")
    RECORD_LIST(WorldRankingsPerformers, "worldrankingsperformers")
    RECORD_LIST(WorldRankingsPerformances, "worldrankingsperformances")
    RECORD_LIST(WorldRankingsDebacles, "worldrankingsdebacles")
#undef RECORD_LIST

    void dataManagerCompletedSearchSongsListDownload(PSLDataManager*, const std::string& terms) override
    {
        calls.push_back("completed searchsongs " + terms);
    }
    void dataManagerFailedSearchSongsListDownload(PSLDataManager*, const std::string& terms) override
    {
        calls.push_back("failed searchsongs " + terms);
    }
    void dataManagerCompletedJudgingSessionListDownload(PSLDataManager*,
                                                        const std::shared_ptr<PerformanceMetaData>& p) override
    {
        calls.push_back("completed judgingsessionsforperformance " + std::to_string(p->objID));
    }
    void dataManagerFailedJudgingSessionListDownload(PSLDataManager*,
                                                     const std::shared_ptr<PerformanceMetaData>& p) override
    {
        calls.push_back("failed judgingsessionsforperformance " + std::to_string(p->objID));
    }
    void dataManagerCompletedJudgingSessionsListDownload(PSLDataManager*, const std::shared_ptr<UserStats>& u) override
    {
        calls.push_back("completed judgingsessionsforuser " + std::to_string(u->objID));
    }
    void dataManagerFailedJudgingSessionsListDownload(PSLDataManager*, const std::shared_ptr<UserStats>& u) override
    {
        calls.push_back("failed judgingsessionsforuser " + std::to_string(u->objID));
    }
    void dataManagerCompletedPerformancesListDownload(PSLDataManager*, const std::shared_ptr<UserStats>& u) override
    {
        calls.push_back("completed performancesforuser " + std::to_string(u->objID));
    }
    void dataManagerFailedPerformancesListDownload(PSLDataManager*, const std::shared_ptr<UserStats>& u) override
    {
        calls.push_back("failed performancesforuser " + std::to_string(u->objID));
    }
    void dataManagerCompletedSongDownload(PSLDataManager*, std::uint32_t id) override
    {
        calls.push_back("song " + std::to_string(id));
    }
    void dataManagerCompletedSongDownloadWithData(PSLDataManager*, std::uint32_t id, const std::string& text) override
    {
        calls.push_back("song " + std::to_string(id) + " data");
        songTexts.push_back(text);
    }
    void dataManagerSongDownloadFailed(PSLDataManager*, std::uint32_t id) override
    {
        calls.push_back("song " + std::to_string(id) + " failed");
    }
};

struct RecordingAccountDelegate : PSLAccountManagerDelegate {
    std::vector<std::string> calls;
    void loginSucceeded() override { calls.push_back("loginSucceeded"); }
    void loginFailed() override { calls.push_back("loginFailed"); }
    void createAccountSucceeded() override { calls.push_back("createAccountSucceeded"); }
    void createAccountFailedWithError(int error) override
    {
        calls.push_back("createAccountFailedWithError " + std::to_string(error));
    }
    void deviceAttachedToHandle(const std::string& handle) override { calls.push_back("deviceAttachedToHandle " + handle); }
    void setPasswordSucceeded() override { calls.push_back("setPasswordSucceeded"); }
    void setPasswordFailed() override { calls.push_back("setPasswordFailed"); }
};

// A documents folder, preferences, and a download queue with its data and
// account managers, all fresh. Ends once the queue has run dry.
struct ManagerRig {
    ManagerRig() : queue(std::make_unique<TQBackgroundQueue>())
    {
        data = std::make_unique<PSLDataManager>(*queue);
        data->setAppPrefs(&prefs);
        accounts = std::make_unique<PSLAccountManager>(*data);
        accounts->setAppPrefs(&prefs);
        accounts->setDelegate(&accountDelegate);
    }
    ~ManagerRig()
    {
        wait_until([this] { return !queue->isWorking(); });
        accounts.reset();
        data.reset();
        queue.reset();
    }
    std::string documentPath(const std::string& relative) const { return documents.folder + "/" + relative; }

    ScratchDocuments documents;
    PSLPrefs prefs;
    RecordingDataDelegate delegate;
    RecordingAccountDelegate accountDelegate;
    std::unique_ptr<TQBackgroundQueue> queue;
    std::unique_ptr<PSLDataManager> data;
    std::unique_ptr<PSLAccountManager> accounts;
};

// A test fixture on `Server` (the game's server or the loopback one) with a
// fresh rig made after the server and gone before it.
template <class Server>
class WithManagerRig : public Server
{
protected:
    void SetUp() override
    {
        Server::SetUp();
        rig = std::make_unique<ManagerRig>();
    }
    void TearDown() override
    {
        rig.reset();
        Server::TearDown();
    }
    PSLDataManager& data() { return *rig->data; }
    std::unique_ptr<ManagerRig> rig;
};

// What a list getter answers once the list's cache file has been read: the
// reading runs off the main thread and the getter answers null meanwhile;
// `loop` (the main loop) runs until the manager tells of a list.
template <class Get>
auto read_cached_list(PSLDataManager& data, RunLoop& loop, Get get) -> decltype(get())
{
    bool told = false;
    const int observer = data.addListObserver([&told](PSLListKind) { told = true; });
    for (double until = loop.now() + 30; !get() && !told && loop.now() < until;)
        loop.runFor(0.01);
    data.removeListObserver(observer);
    return get();
}

// A user known by id only, as the keyed lists take one.
inline std::shared_ptr<UserStats> user(std::uint32_t id)
{
    auto stats = std::make_shared<UserStats>();
    stats->objID = id;
    return stats;
}

// A list reply in the list layout, with the given item dictionaries.
inline std::string list_reply(const std::string& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>objects</key><array>" +
           items + "</array></dict></plist>";
}

inline std::string named_item(unsigned id, const std::string& name)
{
    return "<dict><key>objID</key><integer>" + std::to_string(id) + "</integer><key>name</key><string>" + name +
           "</string></dict>";
}
