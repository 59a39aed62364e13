// A live session from start to close: start, initialisation, performance and
// song, readiness, the periodic updates, final scores and close.
#include "PSLNetworkMgr.h"

#include <cstdio>

#include "CountryCentres.h"
#include "PSLArenaText.h"
#include "PSLJudgeSessionReply.h"
#include "PSLServerPrefs.h"
#include "TQBase64.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQMediaClock.h"
#include "tarvoLocation.h"

namespace {

// Seconds the failed steps wait before they try again.
constexpr double kRetryDelay = 3.0;
constexpr double kPerformanceRetryDelay = 2.0;
// Spaces out looks at the local state in readyCheck, not requests to the server.
constexpr double kReadyCheckRepeat = 1.0;
// The accuracy, in metres, a start request asks of the position.
constexpr int kStartPositionAccuracy = 8000;

// "%f" gives six decimals, so 12.5 becomes "12.500000". Text too long for the buffer would be cut,
// not written past its end.
std::string decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// "latitude:longitude" of the current position, each rounded to single
// precision. Without one (a desktop has no location service) the middle of
// the account's country stands in, else 0 and 0.
std::string positionText(const std::string& countryCode)
{
    float latitude = 0.0f, longitude = 0.0f;
    // The country is looked up only when no position is available; a real position takes
    // precedence.
    if (std::optional<TQPosition> where = tarvoLocation::sharedInstance().getLocation(kStartPositionAccuracy)) {
        latitude = static_cast<float>(where->latitude);
        longitude = static_cast<float>(where->longitude);
    } else if (std::optional<CountryCentre> centre = countryCentre(countryCode)) {
        latitude = centre->latitude;
        longitude = centre->longitude;
    }
    // A position of 52.5 and 13.25 becomes "52.500000:13.250000".
    return decimal(latitude) + ":" + decimal(longitude);
}

TQLog& logger() { return TQLog::sharedTQLog(); }

} // namespace

// Start -----------------------------------------------------------------------

void PSLNetworkMgr::startJudgeSession() { startLiveSession(false); }

void PSLNetworkMgr::startPerformerSession() { startLiveSession(true); }

// Gathers what the worker needs from the delegate, then queues the first attempt. Both roles share
// this path and differ only in the flag passed on.
void PSLNetworkMgr::startLiveSession(bool performer)
{
    // A zero generation means that no session was begun, so nothing may be queued.
    Generation generation = beginSession(performer, kStarting);
    if (!generation)
        return;
    {
        // tryStart reads the country on a worker, hence the lock around this write.
        std::lock_guard<std::mutex> lock(mLock);
        mAccountCountry = mServices.appDelegate ? mServices.appDelegate->accountCountryCode() : std::string();
    }
    // The first start of the run takes the judging server from the settings
    // (an empty setting names none: the server in use stays).
    if (!urlUpdated) {
        if (PSLServerPrefs* prefs = mServices.appDelegate ? mServices.appDelegate->serverPrefs() : nullptr)
            if (std::string url = prefs->judgingServerUrl(); !url.empty()) {
                std::lock_guard<std::mutex> lock(mLock);
                mAppURL2 = std::move(url);
            }
        // Set even if no address was found. The settings are consulted once, so a later start does
        // not undo a server change that tryStart took from a 404 reply.
        urlUpdated = true;
    }
    queue([this, generation, performer] { tryStart(generation, performer); });
}

// One attempt to join. A 200 moves on to sessionInit; any other status schedules the same call
// again, without limit, until the generation is cancelled.
void PSLNetworkMgr::tryStart(Generation generation, bool performer)
{
    const char* step = performer ? "tryPerformerStart" : "tryJudgingStart";
    logger().log("enter %s", step);
    if (cancelled(generation))
        return;
    // The body is line-based: a judge sends device and position, a performer sends device,
    // performance id, song id and position. Without a bridge two zeros fill the middle lines, so
    // the position stays on the fourth.
    std::string body = mDeviceId + "\n";
    if (performer && mServices.bridge)
        body += std::to_string(mServices.bridge->lastPerformanceId()) + "\n" +
                std::to_string(static_cast<int>(mServices.bridge->currentSongId())) + "\n";
    else if (performer)
        body += "0\n0\n";
    std::string country;
    {
        // Copied out so that the lock is not held during the position lookup.
        std::lock_guard<std::mutex> lock(mLock);
        country = mAccountCountry;
    }
    body += positionText(country) + "\n";
    Reply reply = post(judgingURL(performer ? "performer_start" : "judge_start"), body, Scope::kSession);
    logger().log("done %s, http code: %d", performer ? "performer_start" : "judging_start", reply.status);
    if (cancelled(generation))
        return;
    if (reply.status == 200) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            // The whole reply is the session id. It must be stored before sessionInit is queued,
            // because that step sends it back to the server.
            mCurrentSessionId = reply.text;
        }
        queue([this, generation] { sessionInit(generation); });
        enterState(generation, kInitialising);
        return;
    }
    // Here 404 is an answer rather than an error: the session is not ready, but the reply may name
    // another server and tell how many judges wait.
    if (reply.status == 404) {
        // "<another judging server, or nothing>\n<judges waiting>"
        std::vector<std::string> lines = arenaSplit(reply.text, "\n");
        // An empty first line keeps the current server. An address that cannot be used is logged
        // and also changes nothing.
        if (!lines[0].empty()) {
            if (std::optional<std::string> address = arenaJudgingServerAddress(lines[0])) {
                std::lock_guard<std::mutex> lock(mLock);
                mAppURL2 = *address;
            } else {
                logger().log("%s: the reply names no usable judging server address; staying with this one", step);
            }
        }
        // With the reply "\n0" the server stays the same; a judge sees a count of 1, a performer
        // 0. A reply of one line leaves the displayed count alone.
        if (lines.size() >= 2) {
            int judges = arenaIntValue(lines[1]);
            if (!performer && judges < 1)
                judges = 1; // the local judge is one of them
            currentWaitingNrJudges.store(judges);
            onMain([this, generation, judges] { updateGraphicsNrJudges(generation, judges); });
        }
    }
    logger().log("rescheduling %s", step);
    // The retry keeps the generation, so cancelling the session also ends this chain of attempts.
    later(kRetryDelay, [this, generation, performer] { tryStart(generation, performer); });
}

void PSLNetworkMgr::updateGraphicsNrJudges(Generation generation, int judges)
{
    // The session can be cancelled between the posting of this job and its run, so the worker's
    // check is not enough.
    if (!cancelled(generation) && mServices.globe)
        mServices.globe->updateNrOfJudges(judges);
}

// Initialisation ----------------------------------------------------------------

void PSLNetworkMgr::sessionInit(Generation generation)
{
    logger().log("enter sessionInit");
    if (cancelled(generation))
        return;
    Reply reply = post(judgingURL("session_init"), mDeviceId + "\n" + currentSessionId() + "\n", Scope::kSession);
    logger().log("done session_init, http code: %d", reply.status);
    if (cancelled(generation))
        return;
    // A failed status is tried again, whereas a 200 with too few lines, below, ends the session.
    if (reply.status != 200) {
        logger().log("rescheduling sessionInit");
        later(kRetryDelay, [this, generation] { sessionInit(generation); });
        return;
    }
    std::vector<std::string> lines = arenaSplit(reply.text, "\n");
    // The record is built from at least four lines; three or fewer put the session back to kIdle.
    if (lines.size() < 4) {
        logger().log("not enough data from server in session init, aborting.");
        enterState(generation, kIdle);
        return;
    }
    PSLJudgeSessionReply record = judgeSessionFromInit(lines, performerSession.load(), currentSessionId());
    // If keepSession refuses the record, neither the globe nor the downloads start.
    if (keepSession(generation, record))
        onMain([this, generation, session = record.session] { updateGraphicsAfterInit(generation, session); });
}

// Where started and observed sessions meet: it hands the record to the globe, then queues the
// downloads. Without a globe the loading still goes ahead.
void PSLNetworkMgr::updateGraphicsAfterInit(Generation generation, std::shared_ptr<JudgeSession> record)
{
    if (cancelled(generation))
        return;
    if (mServices.globe) {
        mServices.globe->newJudgeSession(record);
        mServices.globe->loadingCompleted();
    }
    // Only once the globe has the session do the performance and song load.
    queue([this, generation] { downloadSessionData(generation); });
    enterState(generation, kLoading);
}

// Performance and song ----------------------------------------------------------

void PSLNetworkMgr::downloadSessionData(Generation generation)
{
    logger().log("enter downloadSessionData");
    if (cancelled(generation))
        return;
    // This local pointer keeps the record alive through the request, even if the manager's session
    // is replaced meanwhile.
    std::shared_ptr<JudgeSession> record = session();
    if (!record) {
        enterState(generation, kIdle);
        return;
    }
    std::string body = "device=" + mDeviceId + "&performance=" + std::to_string(record->song.performanceId);
    Reply reply = post(tqHttpSettings().appRequestURL("getperformance"), body, Scope::kSession, nullptr,
                       kTQDocumentReplyLimit);
    logger().log("done getperformance %d, http code: %d", record->song.performanceId, reply.status);
    if (cancelled(generation))
        return;
    if (reply.status != 200) {
        logger().log("getperformance failed %d", reply.status);
        // The whole step runs again, and the song is requested only after the performance has
        // arrived.
        later(kPerformanceRetryDelay, [this, generation] { downloadSessionData(generation); });
        return;
    }
    std::optional<std::string> decoded = base64decode(reply.text);
    if (!decoded)
        logger().log("getperformance: the performance is not Base64 text");
    // Text that does not decode gives an empty snippet. PSLRuruBridge::loadSnippet logs and drops
    // anything shorter than its 16-byte preamble; the song download below goes on regardless.
    const std::string bytes = decoded.value_or(std::string());
    std::vector<uint8_t> snippet(bytes.begin(), bytes.end());
    // The bytes are moved into the job, and the cancel check is repeated there so an old
    // performance does not reach the engine.
    onMain([this, generation, snippet = std::move(snippet)] {
        if (!cancelled(generation) && mServices.bridge)
            mServices.bridge->loadSnippet(snippet);
    });
    const auto songId = static_cast<uint32_t>(record->song.songId);
    {
        // The request is noted before the download begins, so that even an immediate answer finds
        // it. The lock is released before downloadSong: an answer given inside that call enters
        // takeSongAnswer, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mLock);
        mSongRequest = {generation, songId, true};
    }
    if (mServices.songs)
        mServices.songs->downloadSong(songId, this, false);
}

// The session waiting for `songId`, which takes this answer; none when no
// download of that song waits (a cancelled session's answer, or a second one).
std::optional<PSLNetworkMgr::Generation> PSLNetworkMgr::takeSongAnswer(uint32_t songId)
{
    std::lock_guard<std::mutex> lock(mLock);
    // cancelled() runs with mLock held here, so it must not take that lock itself.
    if (!mSongRequest.waiting || mSongRequest.songId != songId || cancelled(mSongRequest.generation))
        return std::nullopt;
    // Claims the answer: a second one for the same song finds nothing waiting and is ignored.
    mSongRequest.waiting = false;
    return mSongRequest.generation;
}

// The song reaches the engine only if a current session claims it. kLoaded is then the state that
// readyCheck is waiting for.
void PSLNetworkMgr::completedSongDownload(uint32_t songId, const std::string& songData)
{
    logger().log("song dowloaded!");
    const std::optional<Generation> generation = takeSongAnswer(songId);
    if (!generation)
        return;
    if (mServices.bridge)
        mServices.bridge->loadSongFromSongData(songData);
    enterState(*generation, kLoaded);
}

// A failed song ends the session in kIdle with no retry, unlike a failed performance download. An
// answer that no session waits for changes nothing.
void PSLNetworkMgr::songDownloadFailed(uint32_t songId)
{
    logger().log("song dowloaded failed");
    if (const std::optional<Generation> generation = takeSongAnswer(songId))
        enterState(*generation, kIdle);
}

// Readiness and playback ----------------------------------------------------------

void PSLNetworkMgr::startReadyCheck() { readyCheck(mGeneration.load()); }

// Looks at the state once a second until it is kLoaded, then leads to resetGCMelody by one of two
// ways. The generation is fixed by startReadyCheck, so a later session does not inherit this loop.
void PSLNetworkMgr::readyCheck(Generation generation)
{
    if (cancelled(generation))
        return;
    if (mState.load() == kLoaded) {
        // A live session must first get the server's go-ahead in trySessionReadyCheck. Any other
        // session, such as an observed one, has nobody to wait for and plays at once.
        std::shared_ptr<JudgeSession> record = session();
        if (record && record->liveSession)
            queue([this, generation] { trySessionReadyCheck(generation); });
        else
            onMain([this, generation] { resetGCMelody(generation); });
        return;
    }
    logger().log("rescheduling startReadyCheck");
    later(kReadyCheckRepeat, [this, generation] { readyCheck(generation); });
}

void PSLNetworkMgr::trySessionReadyCheck(Generation generation)
{
    logger().log("enter trySessionReadyCheck");
    if (cancelled(generation))
        return;
    Reply reply =
        post(judgingURL("session_readycheck"), mDeviceId + "\n" + currentSessionId() + "\n", Scope::kSession);
    logger().log("done session_readycheck, http code: %d", reply.status);
    if (cancelled(generation))
        return;
    // Only a 200 starts playback; any other status means asking again after the retry delay.
    if (reply.status == 200) {
        onMain([this, generation] { resetGCMelody(generation); });
        return;
    }
    logger().log("rescheduling trySessionReadyCheck");
    later(kRetryDelay, [this, generation] { trySessionReadyCheck(generation); });
}

// Starts playback, the globe's melody and the update clock together, and enters kPlaying last.
void PSLNetworkMgr::resetGCMelody(Generation generation)
{
    if (cancelled(generation))
        return;
    // One reading serves both time1 and the globe, so the elapsed time sent to the server and the
    // melody on screen share a zero point.
    const double start = getCurrentMediaTime();
    time1.store(start);
    // Stays 0 when there is no bridge to ask.
    float duration = 0.0f;
    if (mServices.bridge) {
        mServices.bridge->playbackCurrentRecording();
        duration = mServices.bridge->currentSnippetDuration();
    }
    if (mServices.globe) {
        mServices.globe->setSongTime(duration);
        mServices.globe->resetMelody(start);
    }
    // finalScoreSubmit leaves this flag set. Uncleared, it would still be telling the next
    // session's updates to stop.
    stopUpdateCall.store(false);
    // The update ticks count from the start of playback.
    tickCounter.store(0);
    enterState(generation, kPlaying);
}

// Live updates ------------------------------------------------------------------

void PSLNetworkMgr::judgeEmoticonUpdate(const std::string&, int emoticonId)
{
    // Changes count only during playback; before it and after the final score is submitted they
    // are ignored.
    if (mState.load() != kPlaying)
        return;
    std::lock_guard<std::mutex> lock(mLock);
    // Tested under the lock, together with the write it guards. Slot 0 belongs to the local user
    // only when that user judges, so a performer must not write there.
    if (!mSession || !mSession->localIsJudge)
        return;
    mSession->judges[0].iconId = emoticonId;
    // Nothing is sent here: the flag records a change, and doSessionUpdate reads the values from
    // the record.
    needUpdate.store(true);
}

void PSLNetworkMgr::judgeCommentUpdate(const std::string&, const std::string& comment)
{
    if (mState.load() != kPlaying)
        return;
    std::lock_guard<std::mutex> lock(mLock);
    if (!mSession || !mSession->localIsJudge)
        return;
    // Cleaned because the comment travels as one line of the line-based update body.
    mSession->judges[0].comment = arenaCleanComment(comment);
    needUpdate.store(true);
}

// Sends the elapsed time and the local judge's marks, and receives the marks of the others. A
// failure is logged and not retried here.
void PSLNetworkMgr::doSessionUpdate(Generation generation)
{
    if (cancelled(generation))
        return;
    // A performer has no marks to send: 0 and an empty line keep the body at five lines for both
    // roles.
    int emoticon = 0;
    std::string comment;
    {
        // The marks are copied so that the lock is free again before the request, which may take
        // long.
        std::lock_guard<std::mutex> lock(mLock);
        if (mSession && mSession->localIsJudge) {
            emoticon = mSession->judges[0].iconId;
            comment = mSession->judges[0].comment;
        }
    }
    // If playback began at 100.0 and the clock now shows 112.5, the line sent is "12.500000".
    const double time2 = getCurrentMediaTime();
    std::string body = mDeviceId + "\n" + currentSessionId() + "\n" + decimal(time2 - time1.load()) + "\n" +
                       std::to_string(emoticon) + "\n" + arenaCleanComment(comment) + "\n";
    // The stop flag lets finalScoreSubmit break off this request without cancelling the session.
    Reply reply = post(judgingURL("session_update"), body, Scope::kSession, &stopUpdateCall);
    logger().log("done session_update, http code: %d", reply.status);
    if (cancelled(generation))
        return;
    if (reply.status == 200)
        onMain([this, generation, text = std::move(reply.text)] { updateGraphics(generation, text); });
    else
        logger().log("error on server update call, no network or server down.");
}

// Compares each line of handle, icon and comment with the record and tells the globe only what
// changed. If the record holds icon 2 and "hi", the line "h1\t3\thi" leads to one icon update and
// no comment update.
void PSLNetworkMgr::updateGraphics(Generation generation, const std::string& reply)
{
    if (cancelled(generation))
        return;
    tqConsoleLog("updateGraphics with %s", reply.c_str());
    std::shared_ptr<JudgeSession> record = session();
    if (!record)
        return;
    for (const std::string& line : arenaSplit(reply, "\n")) {
        std::vector<std::string> fields = arenaSplit(line, "\t");
        if (fields.size() < 3) {
            tqConsoleLog("wrong number of parameters, abort update");
            break; // ends this reply's pass only
        }
        const std::string& handle = fields[0];
        const int slot = record->slotOfJudge(handle);
        tqConsoleLog("updating slot: %d", slot);
        // A handle that is not in the record skips only its own line, whereas a line with too few
        // fields ends the pass.
        if (slot < 0)
            continue;
        JudgeInfo& judge = record->judges[slot];
        const int emoticon = arenaIntValue(fields[1]);
        if (emoticon != judge.iconId) {
            tqConsoleLog("got new icon - updating graphics: %s, %d", handle.c_str(), emoticon);
            {
                // doSessionUpdate reads these marks on a worker under the same lock. It covers
                // only the write and is released before the globe is called.
                std::lock_guard<std::mutex> lock(mLock);
                judge.iconId = emoticon;
            }
            if (mServices.globe)
                mServices.globe->updateJudgeEmoticon(handle, emoticon);
        }
        // Tested apart from the icon, since one line may change both.
        if (fields[2] != judge.comment) {
            tqConsoleLog("got new comment - updating graphics: %s, %s", handle.c_str(), fields[2].c_str());
            {
                std::lock_guard<std::mutex> lock(mLock);
                judge.comment = fields[2];
            }
            if (mServices.globe)
                mServices.globe->updateJudgeComment(handle, fields[2]);
        }
    }
}

// Final scores and close ----------------------------------------------------------

void PSLNetworkMgr::finalScoreSubmit(int score, const std::string& comment)
{
    // Taken once, so every later step of the finish is tied to the session that was current at
    // this moment.
    const Generation generation = mGeneration.load();
    if (cancelled(generation))
        return;
    {
        // Stored rather than passed along, because trySessionFinalize reads both again at each
        // retry.
        std::lock_guard<std::mutex> lock(mLock);
        playerFinalScore = score;
        mPlayerFinalComment = arenaCleanComment(comment);
    }
    // Leaving kPlaying first makes judgeEmoticonUpdate and judgeCommentUpdate refuse further
    // changes while the scores are being settled.
    enterState(generation, kFinalizing);
    stopUpdateCall.store(true); // ends an update in flight
    queue([this, generation] { trySessionFinalize(generation); });
}

// Repeats until the server answers 200 or the session is cancelled, sending the stored score and
// comment anew each time.
void PSLNetworkMgr::trySessionFinalize(Generation generation)
{
    logger().log("enter trySessionFinalize");
    if (cancelled(generation))
        return;
    std::string body;
    {
        // One lock covers the id, score and comment, so the body is a consistent set. It ends with
        // this block, before the request.
        std::lock_guard<std::mutex> lock(mLock);
        body = mDeviceId + "\n" + mCurrentSessionId + "\n" + std::to_string(playerFinalScore) + "\n" +
               arenaCleanComment(mPlayerFinalComment) + "\n";
    }
    Reply reply = post(judgingURL("session_finalize"), body, Scope::kSession);
    logger().log("done session_finalize, http code: %d", reply.status);
    if (cancelled(generation))
        return;
    if (reply.status != 200) {
        logger().log("rescheduling trySessionFinalize");
        later(kRetryDelay, [this, generation] { trySessionFinalize(generation); });
        return;
    }
    tqConsoleLog("\nsession_finalize returned:\n%s\n-------------------\n", reply.text.c_str());
    // The scores go to the main thread for display while closeSession is queued separately;
    // closing does not wait for the drawing.
    onMain([this, generation, text = std::move(reply.text)] { updateFinalScore(generation, text); });
    queue([this, generation] { closeSession(generation); });
    enterState(generation, kClosing);
    std::lock_guard<std::mutex> lock(mLock);
    // Cleared only after a 200, since a retry would still need the comment.
    mPlayerFinalComment.clear();
}

// Each line holds a handle, a final score and a comment. Unlike updateGraphics, it passes them
// straight to the globe without comparing or storing them.
void PSLNetworkMgr::updateFinalScore(Generation generation, const std::string& reply)
{
    if (cancelled(generation))
        return;
    std::shared_ptr<JudgeSession> record = session();
    for (const std::string& line : arenaSplit(reply, "\n")) {
        std::vector<std::string> fields = arenaSplit(line, "\t");
        if (fields.size() < 3) {
            tqConsoleLog("wrong number of parameters, abort update");
            break;
        }
        // Without a record the slot is -1, so each line is skipped.
        const int slot = record ? record->slotOfJudge(fields[0]) : -1;
        tqConsoleLog("updating slot: %d", slot);
        if (slot < 0 || !mServices.globe)
            continue;
        mServices.globe->updateJudgeFinalScore(fields[0], arenaIntValue(fields[1]));
        mServices.globe->updateJudgeComment(fields[0], fields[2]);
    }
    // Reached even if the reply had no usable line, so the result view still appears.
    if (mServices.globe)
        mServices.globe->showFinalScore();
}

// The last step, made once: unlike start, initialisation and finalising, a failed close is not
// repeated. A session cancelled before this point sends nothing from here.
void PSLNetworkMgr::closeSession(Generation generation)
{
    logger().log("enter closeSession");
    if (cancelled(generation))
        return;
    // The third line has no meaning to the server; 0 says the session ran its course.
    Reply reply =
        post(judgingURL("session_close"), mDeviceId + "\n" + currentSessionId() + "\n0\n", Scope::kSession);
    logger().log("done session_close, http code: %d", reply.status);
    // Idle whatever the answer; the record stays so the globe can show the results.
    enterState(generation, kIdle);
}
