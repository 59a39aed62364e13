// The data manager: queueing and aborting downloads, the lists and their
// caches, and the main user's statistics.
#include "PSLDataManager.h"

#include <plist/plist.h>

#include <vector>

#include "PSLDataManagerSessions.h"
#include "PSLPrefs.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQPropertyLists.h"
#include "plist_bytes.h"
#include "resources_dir.h"

namespace {

// A record's numbers and texts as form fields (absent texts left out); the
// texts are free text and travel escaped.
TQRequestDict form_fields_of(TQPersistable& record, TQEscapes& escapes)
{
    // Only unsigned numbers and texts become fields; properties of other kinds are passed over.
    // The values are copied, so the result does not depend on the record afterwards.
    TQPropertyList properties;
    record.declareProperties(properties);
    TQRequestDict fields;
    for (const TQProperty& p : properties.properties()) {
        if (p.kind == TQPropertyKind::Unsigned) {
            // The field pointer is untyped, and p.kind alone says what it points at, so a property
            // declared with the wrong kind would be misread here.
            fields[p.name] = std::to_string(*static_cast<std::uint32_t*>(p.field));
        } else if (p.kind == TQPropertyKind::String) {
            // A property with a getter is read through it, and its field pointer is then not
            // touched.
            std::optional<std::string> text =
                p.getString ? p.getString() : *static_cast<std::optional<std::string>*>(p.field);
            if (text) {
                fields[p.name] = *text;
                escapes[p.name] = HTTP_UNFRIENDLY_CHARACTERS;
            }
        }
    }
    return fields;
}

// Holds a single entry: after storing song 9, a request for song 7 finds nothing. The key must not
// refer to an entry of this same cache, because clear() runs before the key is copied.
template <class Map, class Value>
void keep_only(Map& cache, const typename Map::key_type& key, Value value)
{
    cache.clear();
    cache.emplace(key, std::move(value));
}

// A miss gives a default-constructed value, which is a null pointer for the list caches that use
// this.
template <class Map>
typename Map::mapped_type find_in(const Map& cache, const typename Map::key_type& key)
{
    auto found = cache.find(key);
    return found == cache.end() ? typename Map::mapped_type() : found->second;
}

} // namespace

// The queue is built while the argument is evaluated, before the manager is complete, so at exit
// the manager is destroyed first and its queue reference stays valid until then.
PSLDataManager& PSLDataManager::defaultInstance()
{
    static PSLDataManager instance(downloadBackgroundQueue());
    return instance;
}

TQBackgroundQueue& PSLDataManager::downloadBackgroundQueue()
{
    static TQBackgroundQueue queue;
    return queue;
}

// mSelf owns a small cell with the manager's address, not the manager itself. Cache readings hold
// weak pointers to the cell, so resetting it is enough to tell them the manager is gone.
PSLDataManager::PSLDataManager(TQBackgroundQueue& queue)
    : mQueue(queue), mWallClock([] { return std::chrono::system_clock::now(); }),
      mSelf(std::make_shared<PSLDataManager*>(this))
{
}

// Belongs on the main thread, where finished cache readings are delivered: they look the manager
// up and then use it without a lock, so it must not be destroyed between the two steps.
PSLDataManager::~PSLDataManager()
{
    // A reading under way ends first; one that already ended finds no manager.
    if (mCacheReader)
        mCacheReader->stopAndJoin();
    mSelf.reset();
    // Replies still on their way find no manager and are dropped.
    for (auto& [taskid, session] : mSessions)
        session->dataManager = nullptr;
}

// Queueing -----------------------------------------------------------------

void PSLDataManager::startDownloadSession(std::shared_ptr<PSLDataManagerDownloadSession> session,
                                          std::int32_t priority)
{
    // Set before queueing, since the queue may start the job at once.
    session->dataManager = this;
    queueSession(session, priority);
}

void PSLDataManager::queueSession(const std::shared_ptr<PSLDataManagerDownloadSession>& session,
                                  std::int32_t priority)
{
    // Every run has an id of its own: a request to abort a run that was
    // already given up (the queue names the last task it took) finds nothing.
    mSessions.erase(session->taskId);
    // The count is raised before use, so the first id is 1 and a null id is never given out. The
    // pointer type is only what the queue's interface takes; it must not be dereferenced.
    session->taskId = reinterpret_cast<const void*>(++mLastTaskId);
    mSessions[session->taskId] = session;
    // The request is fetched here, on the calling thread, and travels with this run's job. The job
    // also shares ownership of the session, so the session outlives its removal from mSessions
    // while the job exists.
    mQueue.enqueueSelector([session, request = session->downloader()] {
        PSLDataManagerDownloadSession::download(session, request);
    }, priority, this, session->taskId);
}

void PSLDataManager::abortTask(const void* taskid, std::int32_t priority)
{
    // An unknown id means that run has ended or was already replaced by a newer one; a finished
    // session must not be downloaded twice.
    auto found = mSessions.find(taskid);
    if (found == mSessions.end() || found->second->finished())
        return;
    // A copy, not a reference to the map's entry: queueSession erases that entry under the old id
    // before it uses the session again.
    std::shared_ptr<PSLDataManagerDownloadSession> session = found->second;
    session->abort();
    queueSession(session, priority);
}

// The map may hold the last owner, so a caller that goes on using the session needs a shared
// pointer of its own.
void PSLDataManager::downloadSessionFinished(const PSLDataManagerDownloadSession& session)
{
    mSessions.erase(session.taskId);
}

void PSLDataManager::forgetDelegate(const PSLDataManagerDelegate* delegate)
{
    // The downloads themselves run on; only their link to the delegate is cut. One delegate may
    // have several sessions, so the loop does not stop at the first match.
    for (auto& [taskid, session] : mSessions)
        if (session->delegate == delegate)
            session->delegate = nullptr;
}

// Songs --------------------------------------------------------------------

void PSLDataManager::startDownload(std::shared_ptr<PSLDataManagerDownloadSession> session,
                                   PSLDataManagerDelegate* delegate, bool saveToFile, std::int32_t priority)
{
    // Both settings must be in place before the session is queued, because the job may begin right
    // away.
    session->delegate = delegate;
    session->saveToFile = saveToFile;
    startDownloadSession(std::move(session), priority);
}

void PSLDataManager::downloadSong(std::uint32_t songId, PSLDataManagerDelegate* delegate, bool saveToFile)
{
    startDownload(std::make_shared<PSLDataManagerSongDownloadSession>(songId), delegate, saveToFile,
                  PSL_PRIORITY_SONG);
}

std::optional<std::string> PSLDataManager::songDataForSongId(std::uint32_t songId) const
{
    // Not done with find_in, which would give an empty string on a miss; the optional tells "not
    // held" from a song whose text is empty.
    auto found = songDataCache.find(songId);
    return found == songDataCache.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void PSLDataManager::setSongData(std::string data, std::uint32_t songId)
{
    keep_only(songDataCache, songId, std::move(data));
}

// List downloads -----------------------------------------------------------

void PSLDataManager::downloadList(PSLListKind kind, PSLDataManagerDelegate* delegate, bool cacheOnDisk)
{
    std::shared_ptr<PSLDataManagerListDownloadSession> session;
    // Notifications are the one kind whose request needs more than the kind itself: the time of
    // the last server event and the present time.
    if (kind == PSLListKind::MyNotifications)
        session = std::make_shared<PSLDataManagerMyNotificationsListDownloadSession>(
            mAppPrefs ? mAppPrefs->timestampLastServerEvent : 0, now());
    else
        session = std::make_shared<PSLDataManagerFixedListDownloadSession>(kind);
    startDownload(std::move(session), delegate, cacheOnDisk, pslListKindInfo(kind).priority);
}

void PSLDataManager::downloadSearchSongsListForSearchTerms(const std::string& searchTerms,
                                                           PSLDataManagerDelegate* delegate, bool cacheOnDisk)
{
    startDownload(std::make_shared<PSLDataManagerSearchSongsListDownloadSession>(searchTerms), delegate, cacheOnDisk,
                  PSL_PRIORITY_CATALOGUE);
}

void PSLDataManager::downloadJudgingSessionsListForPerformance(std::shared_ptr<PerformanceMetaData> performance,
                                                               PSLDataManagerDelegate* delegate, bool cacheOnDisk)
{
    startDownload(std::make_shared<PSLDataManagerJudgingSessionListDownloadSession>(std::move(performance)), delegate,
                  cacheOnDisk, PSL_PRIORITY_MINE);
}

void PSLDataManager::downloadJudgingSessionsListForUser(std::shared_ptr<UserStats> user,
                                                        PSLDataManagerDelegate* delegate, bool cacheOnDisk)
{
    startDownload(std::make_shared<PSLDataManagerJudgingSessionListDownloadSession>(std::move(user)), delegate,
                  cacheOnDisk, PSL_PRIORITY_SONG);
}

void PSLDataManager::downloadPerformancesListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                                     bool cacheOnDisk)
{
    startDownload(std::make_shared<PSLDataManagerPerformancesListDownloadSession>(std::move(user)), delegate,
                  cacheOnDisk, PSL_PRIORITY_SONG);
}

// Lists held ---------------------------------------------------------------

std::shared_ptr<TQAutoLoadNamedObjects> PSLDataManager::listFromMemoryOrCache(PSLListKind kind)
{
    const std::size_t slot = static_cast<std::size_t>(kind);
    const PSLListKindInfo& info = pslListKindInfo(kind);
    // The slot is returned as it is, perhaps null, when it is filled, when the kind has no cache
    // file, or when the file was asked for before. mCacheAsked is not cleared after a failed
    // reading, so a missing file is not tried again at each call; only a download can fill the
    // slot then.
    if (mLists[slot] || info.reads == PSLListCacheReads::MemoryOnly || mCacheAsked[slot])
        return mLists[slot];
    mCacheAsked[slot] = true;
    ++mCacheReadsUnderWay;
    if (!mCacheReader)
        mCacheReader = std::make_unique<WorkerThread>("list cache");
    // A long list takes seconds to read: never on the main thread.
    mCacheReader->post([kind, &info, self = std::weak_ptr<PSLDataManager*>(mSelf)] {
        std::shared_ptr<TQAutoLoadNamedObjects> list = info.createList();
        const std::string endpoint = info.endpoint;
        bool read = loadObjectPropertiesFromFile(*list, "lists/" + endpoint + ".plist");
        if (!read && info.reads == PSLListCacheReads::CacheFileOrResource) {
            std::string resource = resource_path(endpoint + "-prod.plist");
            read = !resource.empty() && loadObjectPropertiesFromAbsoluteFilepath(*list, resource);
        }
        // A failed reading is passed on as null, so a partly filled list never reaches the slot.
        if (!read)
            list.reset();
        // Posted even after a failure: the count of readings under way has to fall, and observers
        // waiting for this kind have to hear that it ended.
        tqPostToMain([kind, self, list] {
            if (std::shared_ptr<PSLDataManager*> manager = self.lock())
                (*manager)->cachedListRead(kind, list);
        });
    });
    return nullptr;
}

void PSLDataManager::cachedListRead(PSLListKind kind, std::shared_ptr<TQAutoLoadNamedObjects> list)
{
    // Lowered before the observers are told, so that during the last reading's notice
    // readingCachedLists() already answers false.
    --mCacheReadsUnderWay;
    // A list downloaded meanwhile is the newer one.
    std::shared_ptr<TQAutoLoadNamedObjects>& held = mLists[static_cast<std::size_t>(kind)];
    if (!held)
        held = std::move(list);
    listArrived(kind);
}

// Replaces whatever the slot holds, unlike cachedListRead, which fills it only when empty. If a
// download lands during a cache reading, observers hear twice and find the downloaded list both
// times.
void PSLDataManager::setList(PSLListKind kind, std::shared_ptr<TQAutoLoadNamedObjects> list)
{
    mLists[static_cast<std::size_t>(kind)] = std::move(list);
    listArrived(kind);
}

// Ids count up from 1 and are not reused, so an old id cannot remove a newer observer. The map's
// order by id is also the order in which observers were added and are told.
int PSLDataManager::addListObserver(ListObserver observer)
{
    mListObservers.emplace(++mLastObserverId, std::move(observer));
    return mLastObserverId;
}

void PSLDataManager::removeListObserver(int id) { mListObservers.erase(id); }

void PSLDataManager::listArrived(PSLListKind kind)
{
    // An observer may leave (or another come) while they are told.
    std::vector<int> ids;
    for (const auto& [id, observer] : mListObservers)
        ids.push_back(id);
    // Each id is looked up again just before its call. With observers 1, 2 and 3, if 1 removes 2,
    // then 2 is skipped and 3 is still told; one added meanwhile waits for the next arrival.
    for (int id : ids)
        if (auto found = mListObservers.find(id); found != mListObservers.end()) {
            // Called through a copy, because an observer that removes itself would otherwise
            // destroy the function while it runs.
            const ListObserver observer = found->second;
            observer(kind);
        }
}

void PSLDataManager::setSearchSongsList(std::shared_ptr<SongsList> list, const std::string& searchTerms)
{
    keep_only(songSearchCache, searchTerms, std::move(list));
}

void PSLDataManager::setJudgingSessionsList(std::shared_ptr<JudgingSessionList> list,
                                            const PerformanceMetaData& performance)
{
    // Stamped before the move, which leaves `list` empty. The list must not be null.
    list->updateTimestamp();
    keep_only(judgingSessionListCache, performance.objID, std::move(list));
}

// Kept in a separate cache from the performances' lists, since both are keyed by plain object ids
// and a user and a performance could share a number.
void PSLDataManager::setJudgingSessionsList(std::shared_ptr<JudgingSessionList> list, const UserStats& user)
{
    keep_only(judgingSessionListForUserCache, user.objID, std::move(list));
}

void PSLDataManager::setPerformancesList(std::shared_ptr<PerformanceList> list, const UserStats& user)
{
    keep_only(performanceCache, user.objID, std::move(list));
}

std::shared_ptr<SongsList> PSLDataManager::searchSongsListForSearchTerms(const std::string& searchTerms) const
{
    return find_in(songSearchCache, searchTerms);
}

std::shared_ptr<JudgingSessionList> PSLDataManager::judgingSessionsListForPerformance(
    const PerformanceMetaData& performance) const
{
    return find_in(judgingSessionListCache, performance.objID);
}

std::shared_ptr<JudgingSessionList> PSLDataManager::judgingSessionsListForUser(const UserStats& user) const
{
    return find_in(judgingSessionListForUserCache, user.objID);
}

std::shared_ptr<PerformanceList> PSLDataManager::performancesListForUser(const UserStats& user) const
{
    return find_in(performanceCache, user.objID);
}

// The main user ------------------------------------------------------------

std::shared_ptr<UserStats> PSLDataManager::getMainUserStats()
{
    if (!mainUserStats)
        loadMainUserStats();
    return mainUserStats;
}

// With statistics already held, this reads the file into the same object, so pointers handed out
// earlier see the new values.
void PSLDataManager::loadMainUserStats()
{
    if (!mainUserStats) {
        mainUserStats = std::make_shared<UserStats>();
        // Set before the file is read, so a stored token count replaces it and only a user without
        // one starts with 4.
        mainUserStats->tokens = 4;
    }
    // saveMainUserStats calls getMainUserStats in turn; that does not come back here because
    // mainUserStats is already set.
    if (!loadObjectPropertiesFromFile(*mainUserStats, MAIN_USER_STATS_FILENAME))
        saveMainUserStats();
}

// Going through getMainUserStats means that a save before any other use loads the file first
// instead of overwriting it with a new user's values.
bool PSLDataManager::saveMainUserStats()
{
    return saveObjectPropertiesToFile(*getMainUserStats(), MAIN_USER_STATS_FILENAME);
}

void PSLDataManager::synchronizeMainUserStatsWithServer()
{
    TQEscapes escapes;
    TQRequestDict fields = form_fields_of(*getMainUserStats(), escapes);
    // Added after the record's own fields, so it would replace a property that had the same name.
    fields["device"] = tqHttpSettings().deviceIdentifier;
    uploadToAppUrlInBackground(
        std::move(fields), "syncuser",
        [this](std::optional<std::string> answer) { synchronizeMainUserStatsWithServerCompleted(answer); },
        std::move(escapes));
}

void PSLDataManager::synchronizeMainUserStatsWithServerCompleted(const std::optional<std::string>& answer)
{
    // No answer or an empty one leaves the statistics as they are, without a log entry.
    if (!answer || answer->empty())
        return;
    plist_t root = plist_from_bytes(*answer);
    // The null test must come first, as there is no node to ask for its type when parsing failed.
    // Any other root, such as an array, is refused because the properties are looked up by name.
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        TQLog::sharedTQLog().log("PSLDataManager: parsing plist failed for synchronizeMainUserStatsWithServer (%s)",
                                 root ? "not a dictionary" : "not a property list");
        if (root)
            plist_free(root);
        return;
    }
    // The values go into the object already shared with the rest of the program and are not
    // written to the file here. The parsed tree belongs to this method, which frees it on each
    // path once it exists.
    setObjectPropertiesFromDictionary(root, *getMainUserStats());
    plist_free(root);
}
