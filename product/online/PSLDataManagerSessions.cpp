// List and song downloads: requests, their replies made ready on the queue's
// thread (inflated, parsed, cached), and the delegates' callbacks on the
// main thread.
#include "PSLDataManagerSessions.h"

#include <plist/plist.h>

#include <filesystem>

#include "PSLPrefs.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQPropertyLists.h"
#include "atomic_file.h"
#include "documents_dir.h"
#include "plist_bytes.h"

namespace {

// Each instance has the same signature whatever the list type, so its address fits the createList
// pointer of a kLists row and the model comes back as the common base type.
template <class List>
std::shared_ptr<TQAutoLoadNamedObjects> make_list()
{
    return std::make_shared<List>();
}

using D = PSLDataManagerDelegate;
using Reads = PSLListCacheReads;

// In PSLListKind order.
const PSLListKindInfo kLists[PSL_LIST_KINDS] = {
    {"topratedsongs", PSL_PRIORITY_CATALOGUE, make_list<SongsList>, Reads::CacheFileOrResource,
     &D::dataManagerCompletedTopRatedSongsListDownload, &D::dataManagerFailedTopRatedSongsListDownload},
    {"newsongs", PSL_PRIORITY_CATALOGUE, make_list<SongsList>, Reads::CacheFileOrResource,
     &D::dataManagerCompletedNewSongsListDownload, &D::dataManagerFailedNewSongsListDownload},
    {"mysongs", PSL_PRIORITY_CATALOGUE, make_list<SongsList>, Reads::CacheFile,
     &D::dataManagerCompletedMySongsListDownload, &D::dataManagerFailedMySongsListDownload},
    {"newperformances", PSL_PRIORITY_CATALOGUE, make_list<PerformanceList>, Reads::CacheFile,
     &D::dataManagerCompletedNewPerformancesListDownload, &D::dataManagerFailedNewPerformancesListDownload},
    {"topratedperformances", PSL_PRIORITY_CATALOGUE, make_list<PerformanceList>, Reads::CacheFile,
     &D::dataManagerCompletedTopRatedPerformancesListDownload, &D::dataManagerFailedTopRatedPerformancesListDownload},
    {"myperformances", PSL_PRIORITY_MINE, make_list<PerformanceList>, Reads::MemoryOnly,
     &D::dataManagerCompletedMyPerformancesListDownload, &D::dataManagerFailedMyPerformancesListDownload},
    {"myjudgingsessions", PSL_PRIORITY_MINE, make_list<JudgingSessionList>, Reads::MemoryOnly,
     &D::dataManagerCompletedMyJudgingSessionsListDownload, &D::dataManagerFailedMyJudgingSessionsListDownload},
    {"mynotifications", PSL_PRIORITY_MINE, make_list<JudgingSessionList>, Reads::MemoryOnly,
     &D::dataManagerCompletedMyNotificationsListDownload, &D::dataManagerFailedMyNotificationsListDownload},
    {"worldrankingsjudges", PSL_PRIORITY_CATALOGUE, make_list<UserStatsList>, Reads::CacheFile,
     &D::dataManagerCompletedWorldRankingsJudgesListDownload, &D::dataManagerFailedWorldRankingsJudgesListDownload},
    {"worldrankingsperformers", PSL_PRIORITY_CATALOGUE, make_list<UserStatsList>, Reads::CacheFile,
     &D::dataManagerCompletedWorldRankingsPerformersListDownload,
     &D::dataManagerFailedWorldRankingsPerformersListDownload},
    {"worldrankingsperformances", PSL_PRIORITY_CATALOGUE, make_list<PerformanceList>, Reads::CacheFile,
     &D::dataManagerCompletedWorldRankingsPerformancesListDownload,
     &D::dataManagerFailedWorldRankingsPerformancesListDownload},
    {"worldrankingsdebacles", PSL_PRIORITY_CATALOGUE, make_list<PerformanceList>, Reads::CacheFile,
     &D::dataManagerCompletedWorldRankingsDebaclesListDownload, &D::dataManagerFailedWorldRankingsDebaclesListDownload},
};

// Writes `bytes` atomically to documents/<relativePath>, making its folder.
bool write_document(const std::string& relativePath, const std::string& bytes)
{
    std::string path = documents_file_path(documents_dir(), relativePath);
    // An empty path means that no file can be named for relativePath, so the write is refused
    // before any folder is made.
    if (path.empty())
        return false;
    // The error is dropped on purpose: a folder that exists already is no error, and one that
    // could not be made shows up when the write below fails, which is the result the caller gets.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return write_file_atomically(path, bytes.data(), bytes.size());
}

// The reply as a dictionary; none, with the reason, when it is not one.
plist_t parse_dictionary(const std::optional<std::string>& body, const char** problem)
{
    *problem = nullptr;
    // The reasons are string literals, so the caller can log them without freeing anything. On
    // failure a reason is set together with the null result; on success the reason stays null.
    if (!body) {
        *problem = "the reply could not be inflated";
        return nullptr;
    }
    plist_t root = plist_from_bytes(*body);
    if (!root) {
        *problem = "not a property list";
        return nullptr;
    }
    // A parsed tree of another type must be freed here, because the caller sees just a null
    // pointer. A dictionary that is returned belongs to the caller, who has to plist_free it.
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        *problem = "not a dictionary";
        return nullptr;
    }
    return root;
}

} // namespace

// The kind's value is used directly as an index, so it must lie below PSL_LIST_KINDS and the rows
// must keep the order of the enum. A kind of value 7, for instance, gets the mynotifications row.
// A new kind needs its row at the matching position, or lists would be stored and reported under
// the wrong kind.
const PSLListKindInfo& pslListKindInfo(PSLListKind kind)
{
    return kLists[static_cast<std::size_t>(kind)];
}

// Running ------------------------------------------------------------------

void PSLDataManagerDownloadSession::download(const std::shared_ptr<PSLDataManagerDownloadSession>& session,
                                             const std::shared_ptr<TQHttpPostHelper>& request)
{
    // The request is a parameter and is not read from the session, because abort() can replace
    // mDownloader on the main thread while this runs.
    request->uploadData();
    std::shared_ptr<const PSLPreparedReply> reply = session->prepareReply(*request);
    // The lambda holds shared pointers, so session, request and reply stay alive until the main
    // thread has run it, even if everyone else has dropped them meanwhile.
    tqPostToMain([session, request, reply] { session->requestFinished(request, reply); });
}

void PSLDataManagerDownloadSession::abort()
{
    // The old request is stopped first and then replaced. From that moment it no longer equals
    // mDownloader, so whatever it still brings back is dropped by requestFinished.
    mDownloader->abort();
    mDownloader = newRequest();
}

void PSLDataManagerDownloadSession::requestFinished(const std::shared_ptr<TQHttpPostHelper>& request,
                                                    const std::shared_ptr<const PSLPreparedReply>& reply)
{
    // Requests are compared by identity. If run A is aborted and B takes its place, a late reply
    // of A fails the test, while the reply of B passes it and is delivered. A session without a
    // data manager has nobody to report to.
    if (mFinished || request != mDownloader || !dataManager)
        return;
    // Set before the callbacks run, so that a delegate looking at the session, or a second reply,
    // already finds it finished.
    mFinished = true;
    handleReply(*reply);
    // Comes last, after the list is stored and the delegate told. The session is still held by the
    // posted lambda here, so the manager may drop its own reference during this call.
    dataManager->downloadSessionFinished(*this);
}

// Lists --------------------------------------------------------------------

PSLDataManagerListDownloadSession::PSLDataManagerListDownloadSession(std::string listLocation,
                                                                     std::optional<std::string> extraPostParameters)
    : mListLocation(std::move(listLocation))
{
    // URL and body must be complete before prepareFirstRequest, since newRequest copies them into
    // the request. That virtual call is sound inside this constructor because newRequest is final
    // in this very class.
    const TQHttpSettings& settings = tqHttpSettings();
    mURL = settings.appRequestURL(mListLocation);
    mBody = "device=" + settings.deviceIdentifier;
    // The extra fields are appended as they are, so the subclass must have escaped them already.
    // With "u=42" the body becomes "device=<id>&u=42".
    if (extraPostParameters)
        mBody += "&" + *extraPostParameters;
    prepareFirstRequest();
}

// Built from the stored strings alone, so the run after an abort posts exactly what the first one
// did.
std::shared_ptr<TQHttpPostHelper> PSLDataManagerListDownloadSession::newRequest() const
{
    auto request = std::make_shared<TQHttpPostHelper>();
    request->setPostURL(mURL);
    request->setPostData(mBody);
    return request;
}

namespace {

// A list reply: the filled list, or nothing (the reasons are logged).
struct ListReply final : PSLPreparedReply {
    // Null stands for failure, whatever the cause; handleReply tests nothing else.
    std::shared_ptr<TQAutoLoadNamedObjects> list;
};

} // namespace

std::shared_ptr<const PSLPreparedReply> PSLDataManagerListDownloadSession::prepareReply(
    const TQHttpPostHelper& request) const
{
    auto reply = std::make_shared<ListReply>();
    if (!request.wasSuccessful())
        return reply;
    std::optional<std::string> body = request.getServerAnswer();
    const char* problem = nullptr;
    plist_t root = parse_dictionary(body, &problem);
    if (!root) {
        TQLog::sharedTQLog().log("PSLDataManager: parsing plist failed for %s (%s)", mListLocation.c_str(), problem);
        return reply;
    }
    // The model is created and filled on the queue's thread. No other thread can see it until the
    // reply is handed over, so it needs no lock.
    std::shared_ptr<TQAutoLoadNamedObjects> list = createList();
    setObjectPropertiesFromDictionary(root, *list);
    plist_free(root);
    // The inflated bytes are stored as they came, for example in lists/newsongs.plist. This
    // happens after parsing, so a reply that is no dictionary leaves an older cache file alone. A
    // failed write fails the whole download, although the list itself was filled.
    if (saveToFile) {
        std::string relativePath = "lists/" + mListLocation + ".plist";
        if (!write_document(relativePath, *body)) {
            TQLog::sharedTQLog().log("PSLDataManager: failed to write to file %s for %s",
                                     (documents_dir() + "/" + relativePath).c_str(), mListLocation.c_str());
            return reply;
        }
    }
    reply->list = std::move(list);
    return reply;
}

void PSLDataManagerListDownloadSession::handleReply(const PSLPreparedReply& prepared)
{
    // The cast holds because prepareReply is final in this class and makes nothing but ListReply
    // objects.
    const auto& reply = static_cast<const ListReply&>(prepared);
    if (!reply.list) {
        reportFailure();
        return;
    }
    // Must precede reportSuccess, since the subclasses' success() fetches the list through list().
    mList = reply.list;
    reportSuccess();
}

void PSLDataManagerListDownloadSession::reportSuccess()
{
    TQLog::sharedTQLog().log("Download %s succeeded", mListLocation.c_str());
    success();
}

void PSLDataManagerListDownloadSession::reportFailure()
{
    TQLog::sharedTQLog().log("Download %s failed", mListLocation.c_str());
    failure();
}

// The base constructor runs before mKind is set, so the endpoint is looked up with the parameter.
// createList, which needs mKind, is not called until a reply is prepared.
PSLDataManagerFixedListDownloadSession::PSLDataManagerFixedListDownloadSession(
    PSLListKind kind, std::optional<std::string> extraPostParameters)
    : PSLDataManagerListDownloadSession(pslListKindInfo(kind).endpoint, std::move(extraPostParameters)), mKind(kind)
{
}

std::shared_ptr<TQAutoLoadNamedObjects> PSLDataManagerFixedListDownloadSession::createList() const
{
    return pslListKindInfo(mKind).createList();
}

void PSLDataManagerFixedListDownloadSession::success()
{
    // The list is stored first, so a delegate that asks the manager for it inside the callback
    // gets the new one. It is stored even when no delegate is left.
    dataManager->setList(mKind, list());
    listKept();
    // The table row holds pointers to virtual members, so the call reaches the delegate's own
    // override, or the empty default.
    if (delegate)
        (delegate->*pslListKindInfo(mKind).completed)(dataManager);
}

void PSLDataManagerFixedListDownloadSession::failure()
{
    if (delegate)
        (delegate->*pslListKindInfo(mKind).failed)(dataManager);
}

PSLDataManagerMyNotificationsListDownloadSession::PSLDataManagerMyNotificationsListDownloadSession(
    std::uint32_t lastTimestamp, std::chrono::system_clock::time_point builtAt)
    : PSLDataManagerFixedListDownloadSession(PSLListKind::MyNotifications,
                                             "timestamp=" + std::to_string(lastTimestamp)),
      timestamp(builtAt)
{
}

// Runs after a good reply only, so a failed download leaves the stamp where it was. The build time
// is saved, not the arrival time: with a request built at 1000 and answered at 1005, the stamp
// becomes 1000, and an event of 1003 still lies after it for the next request. Fractions of a
// second are cut off, which also errs towards the earlier moment.
void PSLDataManagerMyNotificationsListDownloadSession::listKept()
{
    if (PSLPrefs* prefs = dataManager->appPrefs())
        prefs->timestampLastServerEvent = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::seconds>(timestamp.time_since_epoch()).count());
}

// The base class is initialised before the member, so the terms are escaped for the body before
// they are moved away. mSearchTerms keeps them unescaped, and that form goes to the manager and
// the delegate.
PSLDataManagerSearchSongsListDownloadSession::PSLDataManagerSearchSongsListDownloadSession(std::string searchTerms)
    : PSLDataManagerListDownloadSession("searchsongs",
                                        "query=" + tqPercentEscape(searchTerms, HTTP_UNFRIENDLY_CHARACTERS)),
      mSearchTerms(std::move(searchTerms))
{
}

std::shared_ptr<TQAutoLoadNamedObjects> PSLDataManagerSearchSongsListDownloadSession::createList() const
{
    return std::make_shared<SongsList>();
}

void PSLDataManagerSearchSongsListDownloadSession::success()
{
    // The cast is valid because createList above makes a SongsList.
    dataManager->setSearchSongsList(std::static_pointer_cast<SongsList>(list()), mSearchTerms);
    if (delegate)
        delegate->dataManagerCompletedSearchSongsListDownload(dataManager, mSearchTerms);
}

void PSLDataManagerSearchSongsListDownloadSession::failure()
{
    if (delegate)
        delegate->dataManagerFailedSearchSongsListDownload(dataManager, mSearchTerms);
}

// The performance must not be null: its objID is read for the body, and only afterwards is the
// pointer moved into pmd. An objID of 42 gives "p=42".
PSLDataManagerJudgingSessionListDownloadSession::PSLDataManagerJudgingSessionListDownloadSession(
    std::shared_ptr<PerformanceMetaData> performance)
    : PSLDataManagerListDownloadSession("judgingsessionsforperformance", "p=" + std::to_string(performance->objID)),
      pmd(std::move(performance))
{
}

// Leaves pmd null, which is how success and failure recognise a session made for a user.
PSLDataManagerJudgingSessionListDownloadSession::PSLDataManagerJudgingSessionListDownloadSession(
    std::shared_ptr<UserStats> user)
    : PSLDataManagerListDownloadSession("judgingsessionsforuser", "u=" + std::to_string(user->objID)),
      us(std::move(user))
{
}

std::shared_ptr<TQAutoLoadNamedObjects> PSLDataManagerJudgingSessionListDownloadSession::createList() const
{
    return std::make_shared<JudgingSessionList>();
}

void PSLDataManagerJudgingSessionListDownloadSession::success()
{
    auto sessions = std::static_pointer_cast<JudgingSessionList>(list());
    // The two callbacks differ by a single letter: JudgingSessionList belongs to a performance,
    // JudgingSessionsList to a user.
    if (pmd) {
        dataManager->setJudgingSessionsList(sessions, *pmd);
        if (delegate)
            delegate->dataManagerCompletedJudgingSessionListDownload(dataManager, pmd);
    } else {
        dataManager->setJudgingSessionsList(sessions, *us);
        if (delegate)
            delegate->dataManagerCompletedJudgingSessionsListDownload(dataManager, us);
    }
}

void PSLDataManagerJudgingSessionListDownloadSession::failure()
{
    // Nothing is stored on failure, so without a delegate there is nothing to do.
    if (!delegate)
        return;
    if (pmd)
        delegate->dataManagerFailedJudgingSessionListDownload(dataManager, pmd);
    else
        delegate->dataManagerFailedJudgingSessionsListDownload(dataManager, us);
}

// The user must not be null, as objID is read before the pointer moves into us.
PSLDataManagerPerformancesListDownloadSession::PSLDataManagerPerformancesListDownloadSession(
    std::shared_ptr<UserStats> user)
    : PSLDataManagerListDownloadSession("performancesforuser", "u=" + std::to_string(user->objID)),
      us(std::move(user))
{
}

std::shared_ptr<TQAutoLoadNamedObjects> PSLDataManagerPerformancesListDownloadSession::createList() const
{
    return std::make_shared<PerformanceList>();
}

void PSLDataManagerPerformancesListDownloadSession::success()
{
    // The user is passed along as the key under which the manager keeps this list.
    dataManager->setPerformancesList(std::static_pointer_cast<PerformanceList>(list()), *us);
    if (delegate)
        delegate->dataManagerCompletedPerformancesListDownload(dataManager, us);
}

void PSLDataManagerPerformancesListDownloadSession::failure()
{
    if (delegate)
        delegate->dataManagerFailedPerformancesListDownload(dataManager, us);
}

// Songs --------------------------------------------------------------------

void SongDownloader::prepareDownload(std::uint32_t songId)
{
    TQLog::sharedTQLog().log("requesting song of id: %u", songId);
    const TQHttpSettings& settings = tqHttpSettings();
    // For song 7 the body is "device=<id>&songid=7".
    setPostData("device=" + settings.deviceIdentifier + "&songid=" + std::to_string(songId));
    setPostURL(settings.appRequestURL("getsongbyid"));
}

PSLDataManagerSongDownloadSession::PSLDataManagerSongDownloadSession(std::uint32_t id) : songId(id)
{
    // songId is set by the initialiser list before this call, and newRequest resolves to this
    // class's version while its constructor runs.
    prepareFirstRequest();
}

std::shared_ptr<TQHttpPostHelper> PSLDataManagerSongDownloadSession::newRequest() const
{
    auto request = std::make_shared<SongDownloader>();
    request->prepareDownload(songId);
    return request;
}

namespace {

// A song reply: its text, when it came whole (and was stored, if asked).
struct SongReply final : PSLPreparedReply {
    // An unset value marks failure. An empty text that arrived properly is still a value and
    // counts as success.
    std::optional<std::string> text;
};

} // namespace

std::shared_ptr<const PSLPreparedReply> PSLDataManagerSongDownloadSession::prepareReply(
    const TQHttpPostHelper& request) const
{
    auto reply = std::make_shared<SongReply>();
    // No 200 reply, or a compressed one cut short: nothing is kept.
    std::optional<std::string> text = request.getServerAnswer();
    // The write is attempted only when saveToFile is set, for song 7 to songs/song7.txt. If it
    // fails, the text is withheld and the download counts as failed, so a delegate told of a saved
    // song can rely on the write having succeeded.
    if (text && (!saveToFile || write_document("songs/song" + std::to_string(songId) + ".txt", *text)))
        reply->text = std::move(text);
    return reply;
}

void PSLDataManagerSongDownloadSession::handleReply(const PSLPreparedReply& prepared)
{
    const auto& reply = static_cast<const SongReply&>(prepared);
    if (reply.text)
        success(*reply.text);
    else
        failure();
}

void PSLDataManagerSongDownloadSession::success(const std::string& songData)
{
    if (!delegate)
        return;
    // A saved song is announced by its id alone, since the text is already in its file. Otherwise
    // the delegate gets the text by reference into the prepared reply, and must copy it to keep it
    // beyond the callback.
    if (saveToFile)
        delegate->dataManagerCompletedSongDownload(dataManager, songId);
    else
        delegate->dataManagerCompletedSongDownloadWithData(dataManager, songId, songData);
}

// Reached both when no complete text arrived and when the text could not be stored; the delegate
// is not told which.
void PSLDataManagerSongDownloadSession::failure()
{
    if (delegate)
        delegate->dataManagerSongDownloadFailed(dataManager, songId);
}
