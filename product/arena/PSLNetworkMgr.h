// The Arena network manager: runs the local user's Arena sessions as judge,
// performer or observer against the judging server and the application
// server, builds the session record the globe draws, hands the recorded
// performance and its song to the engine bridge, sends the local judge's
// emoticon and comment on a one-second timer and delivers the judges'
// reactions and final scores. Beside the session it carries the Arena's
// other traffic: the server-event poll with its invitations, observing a
// judged session, hearts, abuse reports, the start-up event count and the
// achievements upload.
//
// Every request runs on the manager's own worker thread; everything that
// reaches the globe, the bridge and the application is handed to the main
// thread. The public operations are called on the main thread unless their
// comment says otherwise.
//
// Each start begins a new session generation, and each cancel ends the
// current one: a step, retry or reply of an ended generation does nothing,
// so a late reply never reaches a newer session. The session record is
// shared with the globe and dropped on the manager's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "JudgeSession.h"
#include "PSLNetworkMgrDelegates.h"
#include "TQBackgroundThread.h"
#include "TQHttpPost.h"
#include "clock.h"

struct PSLJudgeSessionReply;

class PSLNetworkMgr final : public PSLArenaSongDelegate, public PSLArenaAlertDelegate
{
public:
    enum State {
        kIdle = 0,
        kStarting = 1, // judge or performer start request
        kInitialising = 2, // session_init
        kLoading = 3, // performance and song
        kLoaded = 4,
        kPlaying = 6,
        kFinalizing = 7,
        kClosing = 8,
        kObserveStarting = 9, // observe request
    };

    // Starts the worker thread, whose run loop (timer, retries) runs on
    // `clock`. The latest manager made is the one getNetworkMgr() returns.
    explicit PSLNetworkMgr(PSLArenaServices services, Clock& clock = steadyClock());
    // What the manager reaches outside itself, as it was handed over.
    const PSLArenaServices& services() const { return mServices; }
    // Stops the timer and the worker (a transfer in progress ends at once).
    ~PSLNetworkMgr() override;
    PSLNetworkMgr(const PSLNetworkMgr&) = delete;
    PSLNetworkMgr& operator=(const PSLNetworkMgr&) = delete;

    // Live sessions. A start acts only while idle.
    void startJudgeSession();
    void startPerformerSession();
    // The globe's presentation has ended: checks readiness, then playback starts.
    void startReadyCheck();
    void judgeEmoticonUpdate(const std::string& handle, int emoticonId);
    void judgeCommentUpdate(const std::string& handle, const std::string& comment);
    void finalScoreSubmit(int score, const std::string& comment);
    void sessionCancelledJudge();
    void sessionCancelledPerformer();
    void sessionCancelledObserver();
    void terminateSession();
    bool judgeSessionInitCompleted() const { return state() == kLoaded; }
    void judgeAgreeUpdate(const std::string& text);

    // The one-second timer: session updates while a live performance plays,
    // the server-event poll while idle.
    void startTimerLater();
    void startTimerNow();
    void stopTimer();
    // One tick of the timer (on the manager's thread).
    void timerEvent();

    // The rest of the Arena's traffic.
    void sessionCancelledAlert();
    void startObserveSession();
    void observerHeart();
    void reportAbuse(const std::string& handle);
    void alertViewClickedButtonAtIndex(int buttonIndex) override;
    void startCheckForStartupEvents();
    // Any thread: uploads the achievement lines; the answer goes to the
    // achievements manager.
    void synchAchievements(const std::string& achievements);
    void newServerEvent(const std::string& events);
    void updateGraphicsWithStartupEvents(const std::string& reply);

    // The data manager's answers to the song download.
    void completedSongDownload(uint32_t songId, const std::string& songData) override;
    void songDownloadFailed(uint32_t songId) override;

    int state() const { return mState.load(); }
    std::shared_ptr<const JudgeSession> currentSession() const;
    std::string currentSessionId() const;
    std::string shortSessionId() const;
    std::string playerFinalComment() const;
    std::string APP_URL2() const;
    const std::string& deviceId() const { return mDeviceId; }
    TQBackgroundThread& backgroundThread() { return *mBackgroundThread; }

private:
    using Generation = uint64_t;
    struct Reply {
        int status = -1;
        std::string text;
    };
    // A request that belongs to the session ends as soon as the session is cancelled.
    enum class Scope { kSession, kFree };

    // Requests and threads.
    Reply post(const std::string& url, const std::string& body, Scope scope,
               const std::atomic<bool>* abortFlag = nullptr, std::size_t maxReplyBytes = kTQAnswerReplyLimit);
    std::string judgingURL(const char* verb) const;
    void queue(std::function<void()> step);
    void later(double seconds, std::function<void()> step);
    void onMain(std::function<void()> call);
    uint32_t serverUpdatePollTime() const;
    uint32_t serverEventPollTime() const;

    // Generations and state.
    bool cancelled(Generation generation) const;
    bool enterState(Generation generation, int state);
    Generation beginSession(bool performer, int state);
    void cancelSession(std::function<void()> request);
    void sessionCleanup(Generation cancelGeneration);
    bool keepSession(Generation generation, const PSLJudgeSessionReply& reply);
    std::shared_ptr<JudgeSession> session() const;

    // The session's steps.
    void startLiveSession(bool performer);
    void tryStart(Generation generation, bool performer);
    void sessionInit(Generation generation);
    void updateGraphicsAfterInit(Generation generation, std::shared_ptr<JudgeSession> record);
    void updateGraphicsNrJudges(Generation generation, int judges);
    void downloadSessionData(Generation generation);
    std::optional<Generation> takeSongAnswer(uint32_t songId);
    void readyCheck(Generation generation);
    void trySessionReadyCheck(Generation generation);
    void resetGCMelody(Generation generation);
    void doSessionUpdate(Generation generation);
    void updateGraphics(Generation generation, const std::string& reply);
    void trySessionFinalize(Generation generation);
    void updateFinalScore(Generation generation, const std::string& reply);
    void closeSession(Generation generation);
    void doUserCancelled();
    void doPerformerCancelled();

    // The side requests.
    void checkForServerEvents();
    void tryObserveJudgingStart(Generation generation, bool randomSession, uint32_t sessionId);
    void doObserverHeart(const std::string& shortId);
    void doReportAbuse(const std::string& body);
    void checkForStartupEvents(uint32_t timestamp);
    void doSynchAchievements(const std::string& achievements);

    const PSLArenaServices mServices;
    const std::string mDeviceId;
    // Lets calls queued for the main thread know the manager still exists
    // (both run on the main thread).
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);

    std::atomic<int> mState{kIdle};
    std::atomic<Generation> mGeneration{0};
    std::atomic<bool> sessionWasCancelled{false};
    std::atomic<bool> performerSession{false};
    std::atomic<bool> needUpdate{false};
    std::atomic<bool> stopUpdateCall{false};
    std::atomic<bool> alertMe{false};
    std::atomic<int> tickCounter{0};
    std::atomic<int> currentWaitingNrJudges{0};
    std::atomic<double> time1{0.0};

    // Guards the record pointer, the local judge's slot (written on the main
    // thread, read for the updates on the manager's), the texts below and
    // the check-and-set of the state against a cancel.
    mutable std::mutex mLock;
    std::shared_ptr<JudgeSession> mSession;
    Generation mSessionGeneration = 0;
    std::string mCurrentSessionId;
    std::string mShortSessionId;
    int playerFinalScore = 0;
    std::string mPlayerFinalComment;
    std::string mAppURL2;
    std::string mAccountCountry; // taken on the main thread as a live session starts
    // The song download waiting for its answer: only the first answer for
    // that song, while its session lasts, loads the song.
    struct SongRequest {
        Generation generation = 0;
        uint32_t songId = 0;
        bool waiting = false;
    } mSongRequest;

    // Main thread only.
    RunLoop::TimerId backgroundTimer = 0;
    bool urlUpdated = false;
    bool abuseAlertActive = false;
    std::string abuseDataStr;

    // Last: stopped and joined before anything it uses goes.
    std::unique_ptr<TQBackgroundThread> mBackgroundThread;
};

// The process's network manager (the latest one made), or null.
PSLNetworkMgr* getNetworkMgr();
