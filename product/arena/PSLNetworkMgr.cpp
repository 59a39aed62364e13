// The network manager's frame: its thread and requests, the session
// generations and state, cancellation, the timer and the properties.
#include "PSLNetworkMgr.h"

#include "PSLJudgeSessionReply.h"
#include "PSLServerPrefs.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQZlib.h"

namespace {

// Provides the base that the session steps run on: work is queued to one worker thread, and calls
// meant for the main thread go back through its queue. A generation number ties each step to its
// session: beginSession hands one out, cancelSession moves past it, and enterState and keepSession
// refuse a number that is no longer current. Those checks and their writes share one mutex with
// the cancel, so it cannot fall between them. Timer ticks read the state to choose between a
// session update and the server-event poll.
std::atomic<PSLNetworkMgr*> gNetworkMgr{nullptr};

// The judging server's path segment.
constexpr const char* kJudgingServerLocation = "/psl";
// The built-in poll intervals of the server settings, used without settings.
constexpr uint32_t kDefaultUpdatePollTime = 3;
constexpr uint32_t kDefaultEventPollTime = 20;

} // namespace

PSLNetworkMgr* getNetworkMgr() { return gNetworkMgr.load(); }

PSLNetworkMgr::PSLNetworkMgr(PSLArenaServices services, Clock& clock)
    : mServices(services), mDeviceId(tqHttpSettings().deviceIdentifier),
      mBackgroundThread(std::make_unique<TQBackgroundThread>(clock))
{
    mAppURL2 = tqHttpSettings().judgingServerURL();
    // A non-empty address from the settings replaces the default one; without settings, or with an
    // empty address, the default stays.
    if (PSLServerPrefs* prefs = mServices.appDelegate ? mServices.appDelegate->serverPrefs() : nullptr)
        if (std::string url = prefs->judgingServerUrl(); !url.empty())
            mAppURL2 = url;
    gNetworkMgr.store(this);
}

PSLNetworkMgr::~PSLNetworkMgr()
{
    PSLNetworkMgr* self = this;
    // Clears the global only if it still points to this manager, so destroying an older one leaves
    // a newer one registered. The local copy is needed because a failed exchange overwrites its
    // first argument.
    gNetworkMgr.compare_exchange_strong(self, nullptr);
    // From here on, calls still waiting in the main thread's queue find their weak pointer expired
    // and do nothing.
    mAlive.reset();
    stopTimer();
    // The step in progress ends its transfer at once and may still queue a
    // retry, so the worker stays reachable until it has joined.
    mBackgroundThread->stop();
}

// Requests and threads -------------------------------------------------------

PSLNetworkMgr::Reply PSLNetworkMgr::post(const std::string& url, const std::string& body, Scope scope,
                                         const std::atomic<bool>* abortFlag, std::size_t maxReplyBytes)
{
    TQHttpPostOptions options;
    options.abortFlag = abortFlag;
    // Free requests ignore the cancel flag. The judge and performer cancel requests depend on
    // this, since they are sent after the flag has been set.
    options.cancelFlag = scope == Scope::kSession ? &sessionWasCancelled : nullptr;
    options.maxReplyBytes = maxReplyBytes;
    std::unique_ptr<TQHttpPostResult> result = TQHttpPost(url, body, options);
    Reply reply{result->status, std::move(result->body)};
    if (result->deflate) {
        // The size limit applies again to the inflated text. A body that does not inflate is
        // reported as status -1 with empty text, whatever status came with it.
        std::optional<std::string> inflated = decompress(reply.text, maxReplyBytes);
        reply.text = inflated.value_or("");
        if (!inflated)
            reply.status = -1;
    }
    return reply;
}

std::string PSLNetworkMgr::judgingURL(const char* verb) const
{
    std::lock_guard<std::mutex> lock(mLock);
    // The verb "judge_cancel" gives the base address followed by "/psl/judge_cancel/".
    return mAppURL2 + kJudgingServerLocation + "/" + verb + "/";
}

void PSLNetworkMgr::queue(std::function<void()> step)
{
    mBackgroundThread->performSelectorInBackground(std::move(step));
}

void PSLNetworkMgr::later(double seconds, std::function<void()> step)
{
    mBackgroundThread->performSelectorInBackgroundWithDelay(std::move(step), seconds);
}

void PSLNetworkMgr::onMain(std::function<void()> call)
{
    // The weak pointer is tested when the call runs, not when it is queued, so a call may safely
    // outlast the manager.
    tqPostToMain([alive = std::weak_ptr<int>(mAlive), call = std::move(call)] {
        if (alive.lock())
            call();
    });
}

uint32_t PSLNetworkMgr::serverUpdatePollTime() const
{
    PSLServerPrefs* prefs = mServices.appDelegate ? mServices.appDelegate->serverPrefs() : nullptr;
    // Looked up on each call, so a changed interval counts from the next tick without restarting
    // the timer.
    return prefs ? prefs->serverUpdatePollTime() : kDefaultUpdatePollTime;
}

uint32_t PSLNetworkMgr::serverEventPollTime() const
{
    PSLServerPrefs* prefs = mServices.appDelegate ? mServices.appDelegate->serverPrefs() : nullptr;
    return prefs ? prefs->serverEventPollTime() : kDefaultEventPollTime;
}

// Generations and state -------------------------------------------------------

bool PSLNetworkMgr::cancelled(Generation generation) const
{
    // Both tests matter, because the next beginSession resets the flag. If session 1 is cancelled
    // (generation 2) and another starts (3), a late step holding 1 is stopped only by the number.
    return sessionWasCancelled.load() || generation != mGeneration.load();
}

// Returns false when the session has ended. Without the lock, a cancel between the check and the
// store would have its kIdle overwritten.
bool PSLNetworkMgr::enterState(Generation generation, int state)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (cancelled(generation))
        return false;
    mState.store(state);
    return true;
}

// Returns 0 when a session is already under way. Real generations start at 1 because the counter
// is incremented before it is returned.
PSLNetworkMgr::Generation PSLNetworkMgr::beginSession(bool performer, int state)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mState.load() != kIdle)
        return 0;
    sessionWasCancelled.store(false);
    performerSession.store(performer);
    mState.store(state);
    return ++mGeneration;
}

void PSLNetworkMgr::cancelSession(std::function<void()> request)
{
    Generation ended;
    {
        std::lock_guard<std::mutex> lock(mLock);
        sessionWasCancelled.store(true); // also ends the session's transfer in progress
        ended = ++mGeneration;
        mState.store(kIdle);
    }
    // Queued ahead of the cleanup and outside the lock; an empty function means the server is not
    // told.
    if (request)
        queue(std::move(request));
    queue([this, ended] { sessionCleanup(ended); });
}

// A session of generation 1 cancelled at 2 has its record dropped, as 1 < 2. If session 3 has
// stored its record before this runs, 3 < 2 fails and the record stays.
void PSLNetworkMgr::sessionCleanup(Generation cancelGeneration)
{
    std::shared_ptr<JudgeSession> dropped; // let go outside the lock
    std::lock_guard<std::mutex> lock(mLock);
    // A record made by a session started after the cancel stays.
    if (mSessionGeneration < cancelGeneration)
        dropped = std::move(mSession);
}

bool PSLNetworkMgr::keepSession(Generation generation, const PSLJudgeSessionReply& reply)
{
    // Declared before the lock, so the old record is let go only after the mutex is released.
    std::shared_ptr<JudgeSession> previous;
    std::lock_guard<std::mutex> lock(mLock);
    if (cancelled(generation))
        return false;
    previous = std::move(mSession);
    mSession = reply.session;
    mSessionGeneration = generation;
    mShortSessionId = reply.shortSessionId;
    return true;
}

std::shared_ptr<JudgeSession> PSLNetworkMgr::session() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mSession;
}

std::shared_ptr<const JudgeSession> PSLNetworkMgr::currentSession() const { return session(); }

// Cancellation ---------------------------------------------------------------

void PSLNetworkMgr::sessionCancelledJudge()
{
    cancelSession([this] { doUserCancelled(); });
}

void PSLNetworkMgr::sessionCancelledPerformer()
{
    cancelSession([this] { doPerformerCancelled(); });
}

// Ends the session locally only, with no request to the server, as does terminateSession.
void PSLNetworkMgr::sessionCancelledObserver() { cancelSession({}); }

void PSLNetworkMgr::terminateSession() { cancelSession({}); }

void PSLNetworkMgr::doUserCancelled()
{
    // The outcome is only logged; a failed request is not repeated.
    Reply reply = post(judgingURL("judge_cancel"), mDeviceId + "\n", Scope::kFree);
    TQLog::sharedTQLog().log("done doUserCancelled, http code: %d", reply.status);
}

void PSLNetworkMgr::doPerformerCancelled()
{
    Reply reply = post(judgingURL("performer_cancel"), mDeviceId + "\n", Scope::kFree);
    TQLog::sharedTQLog().log("done doPerformerCancelled, http code: %d", reply.status);
}

// The timer ------------------------------------------------------------------

void PSLNetworkMgr::startTimerLater()
{
    // A non-zero id means a timer is running; adding another would lose the first one's id, and
    // stopTimer could no longer end it.
    if (backgroundTimer)
        return;
    tqConsoleLog("starting timer");
    // Counting from 0 with the default interval of 20, an idle manager first polls on tick 21.
    tickCounter.store(0);
    backgroundTimer = mBackgroundThread->addTimer(1.0, true, [this] { timerEvent(); });
}

// With the default interval of 20 the counter starts at 18; three ticks take it to 21, the first
// value above 20.
void PSLNetworkMgr::startTimerNow()
{
    if (backgroundTimer)
        return;
    tqConsoleLog("starting timer");
    // The first poll then comes on the third tick.
    tickCounter.store(static_cast<int>(serverEventPollTime()) - 2);
    backgroundTimer = mBackgroundThread->addTimer(1.0, true, [this] { timerEvent(); });
}

void PSLNetworkMgr::stopTimer()
{
    tqConsoleLog("stopping timer");
    if (backgroundTimer)
        mBackgroundThread->runLoop().invalidate(backgroundTimer);
    // Zero marks the timer as stopped, which lets either start method add a new one.
    backgroundTimer = 0;
}

void PSLNetworkMgr::timerEvent()
{
    // In states other than playing and idle a tick does nothing, and the counter keeps its value.
    const int state = mState.load();
    if (state == kPlaying) {
        std::shared_ptr<JudgeSession> record = session();
        if (!record || !record->liveSession)
            return; // an observed session neither updates nor polls
        // The device identifier is never written out, here or anywhere.
        tqConsoleLog("Wake to check server states");
        const int ticks = tickCounter.fetch_add(1) + 1;
        // Reads and clears the flag in one step, so input that arrives just afterwards is kept for
        // the next tick.
        const bool input = needUpdate.exchange(false);
        // Input sends an update on this very tick; otherwise, with the default interval of 3, it
        // goes out on the fourth.
        if (input || ticks > static_cast<int>(serverUpdatePollTime())) {
            tickCounter.store(0);
            doSessionUpdate(mGeneration.load());
        }
    } else if (state == kIdle) {
        if (tickCounter.fetch_add(1) + 1 > static_cast<int>(serverEventPollTime())) {
            checkForServerEvents();
            tickCounter.store(0);
        }
    }
}

// Properties -----------------------------------------------------------------

std::string PSLNetworkMgr::currentSessionId() const
{
    // The text getters copy under the lock, so the caller's string is unaffected by later changes.
    std::lock_guard<std::mutex> lock(mLock);
    return mCurrentSessionId;
}

std::string PSLNetworkMgr::shortSessionId() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mShortSessionId;
}

std::string PSLNetworkMgr::playerFinalComment() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mPlayerFinalComment;
}

std::string PSLNetworkMgr::APP_URL2() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mAppURL2;
}

// Only writes to the console; it sends no request and changes no state.
void PSLNetworkMgr::judgeAgreeUpdate(const std::string& text) { tqConsoleLog("Agree with %s", text.c_str()); }
