// The data manager's downloads: one session per list or song, run in the
// shared download queue. A session posts one request on the queue's thread,
// makes what it can of the reply there (inflating, parsing, the cache file:
// the slow parts, which a large or hostile reply makes slower) and hands the
// result to the main thread; a session told to give way stops its request
// and later runs a fresh one from the start.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "PSLDataManager.h"
#include "TQHttpPostHelper.h"

// What the queue thread made of a reply, for the main thread to hand on.
struct PSLPreparedReply {
    virtual ~PSLPreparedReply() = default;
};

class PSLDataManagerDownloadSession
{
public:
    virtual ~PSLDataManagerDownloadSession() = default;

    PSLDataManager* dataManager = nullptr; // not owned
    PSLDataManagerDelegate* delegate = nullptr; // not owned; cleared by forgetDelegate
    bool saveToFile = false;
    const void* taskId = nullptr; // the data manager's handle of its latest run in the queue
    bool finished() const { return mFinished; }

    // The request the next run posts.
    const std::shared_ptr<TQHttpPostHelper>& downloader() const { return mDownloader; }
    // Queue thread: posts `request`, prepares its reply and hands both back
    // to the main thread.
    static void download(const std::shared_ptr<PSLDataManagerDownloadSession>& session,
                         const std::shared_ptr<TQHttpPostHelper>& request);
    // Main thread: stops the request in flight (it ends without a reply) and
    // puts a fresh one in its place for the next run.
    void abort();

protected:
    // The first request; subclasses call it once their own fields are set.
    void prepareFirstRequest() { mDownloader = newRequest(); }
    virtual std::shared_ptr<TQHttpPostHelper> newRequest() const = 0;
    // Queue thread: what the main thread needs of the reply. It reads only
    // what the session was made with (and saveToFile, set before queueing).
    virtual std::shared_ptr<const PSLPreparedReply> prepareReply(const TQHttpPostHelper& request) const = 0;
    // Main thread: the prepared reply of the current request.
    virtual void handleReply(const PSLPreparedReply& reply) = 0;

private:
    // Main thread: a request came back. Only the current request of an
    // unfinished session counts; one that was given up is ignored, so that an
    // abort racing with a reply never delivers a download twice.
    void requestFinished(const std::shared_ptr<TQHttpPostHelper>& request,
                         const std::shared_ptr<const PSLPreparedReply>& reply);

    std::shared_ptr<TQHttpPostHelper> mDownloader;
    bool mFinished = false;
};

// A list fetched from APP_URL/psl/<listLocation>/ as a property list and
// filled into its list model.
class PSLDataManagerListDownloadSession : public PSLDataManagerDownloadSession
{
public:
    const std::string& listLocation() const { return mListLocation; }
    const std::shared_ptr<TQAutoLoadNamedObjects>& list() const { return mList; }

protected:
    // The body is "device=<id>" followed by "&" and the extra fields, if any.
    PSLDataManagerListDownloadSession(std::string listLocation, std::optional<std::string> extraPostParameters);
    virtual std::shared_ptr<TQAutoLoadNamedObjects> createList() const = 0;
    // Keep the list and tell the delegate; tell the delegate of the failure.
    virtual void success() = 0;
    virtual void failure() = 0;

private:
    std::shared_ptr<TQHttpPostHelper> newRequest() const final;
    std::shared_ptr<const PSLPreparedReply> prepareReply(const TQHttpPostHelper& request) const final;
    void handleReply(const PSLPreparedReply& reply) final;
    void reportSuccess();
    void reportFailure();

    std::string mListLocation;
    std::string mURL;
    std::string mBody;
    std::shared_ptr<TQAutoLoadNamedObjects> mList;
};

// What the getter of a list reads besides memory.
enum class PSLListCacheReads { MemoryOnly, CacheFile, CacheFileOrResource };

// One list without a key: its endpoint (also its cache file's name), its
// priority, its model, what its getter reads and the delegate's two callbacks.
struct PSLListKindInfo {
    const char* endpoint;
    std::int32_t priority;
    std::shared_ptr<TQAutoLoadNamedObjects> (*createList)();
    PSLListCacheReads reads;
    void (PSLDataManagerDelegate::*completed)(PSLDataManager*);
    void (PSLDataManagerDelegate::*failed)(PSLDataManager*);
};
const PSLListKindInfo& pslListKindInfo(PSLListKind kind);

// The lists without a key: one per PSLListKind.
class PSLDataManagerFixedListDownloadSession : public PSLDataManagerListDownloadSession
{
public:
    explicit PSLDataManagerFixedListDownloadSession(PSLListKind kind)
        : PSLDataManagerFixedListDownloadSession(kind, std::nullopt)
    {
    }
    PSLListKind kind() const { return mKind; }

protected:
    PSLDataManagerFixedListDownloadSession(PSLListKind kind, std::optional<std::string> extraPostParameters);
    std::shared_ptr<TQAutoLoadNamedObjects> createList() const override;
    void success() override;
    void failure() override;
    // Between keeping the list and telling the delegate.
    virtual void listKept() {}

private:
    PSLListKind mKind;
};

// The user's notifications since the last ones fetched: the request carries
// the time stamp of the last download, and a good reply moves that stamp to
// the moment this request was built.
class PSLDataManagerMyNotificationsListDownloadSession : public PSLDataManagerFixedListDownloadSession
{
public:
    PSLDataManagerMyNotificationsListDownloadSession(std::uint32_t lastTimestamp,
                                                     std::chrono::system_clock::time_point builtAt);
    std::chrono::system_clock::time_point timestamp;

protected:
    void listKept() override;
};

class PSLDataManagerSearchSongsListDownloadSession : public PSLDataManagerListDownloadSession
{
public:
    // The terms travel percent-escaped, so "rock&roll" stays one value.
    explicit PSLDataManagerSearchSongsListDownloadSession(std::string searchTerms);
    const std::string& searchTerms() const { return mSearchTerms; }

protected:
    std::shared_ptr<TQAutoLoadNamedObjects> createList() const override;
    void success() override;
    void failure() override;

private:
    std::string mSearchTerms;
};

// The judging sessions of a performance, or of a user.
class PSLDataManagerJudgingSessionListDownloadSession : public PSLDataManagerListDownloadSession
{
public:
    explicit PSLDataManagerJudgingSessionListDownloadSession(std::shared_ptr<PerformanceMetaData> performance);
    explicit PSLDataManagerJudgingSessionListDownloadSession(std::shared_ptr<UserStats> user);

    // One of the two is set.
    const std::shared_ptr<PerformanceMetaData> pmd;
    const std::shared_ptr<UserStats> us;

protected:
    std::shared_ptr<TQAutoLoadNamedObjects> createList() const override;
    void success() override;
    void failure() override;
};

class PSLDataManagerPerformancesListDownloadSession : public PSLDataManagerListDownloadSession
{
public:
    explicit PSLDataManagerPerformancesListDownloadSession(std::shared_ptr<UserStats> user);
    const std::shared_ptr<UserStats> us;

protected:
    std::shared_ptr<TQAutoLoadNamedObjects> createList() const override;
    void success() override;
    void failure() override;
};

// The request for one song's text.
class SongDownloader : public TQHttpPostHelper
{
public:
    void prepareDownload(std::uint32_t songId);
};

class PSLDataManagerSongDownloadSession : public PSLDataManagerDownloadSession
{
public:
    explicit PSLDataManagerSongDownloadSession(std::uint32_t songId);
    const std::uint32_t songId;

private:
    std::shared_ptr<TQHttpPostHelper> newRequest() const override;
    std::shared_ptr<const PSLPreparedReply> prepareReply(const TQHttpPostHelper& request) const override;
    void handleReply(const PSLPreparedReply& reply) override;
    void success(const std::string& songData);
    void failure();
};
