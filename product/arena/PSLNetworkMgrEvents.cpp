// The Arena's traffic beside the live session: the server-event poll and its
// invitations, "alert me", observing a judged session, hearts, abuse
// reports, the start-up event count and the achievements upload.
#include "PSLNetworkMgr.h"

#include "PSLArenaText.h"
#include "PSLJudgeSessionReply.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQLog.h"

namespace {

// The number in an event line's first field. The second field's meaning depends on it: for
// kJudgesNeeded only whether it is above zero matters, for kPerformanceJudged it is the id of the
// judged session.
enum ServerEvent { kJudgesNeeded = 1, kPerformanceJudged = 2 };

TQLog& logger() { return TQLog::sharedTQLog(); }

} // namespace

// Server events -------------------------------------------------------------------

void PSLNetworkMgr::checkForServerEvents()
{
    std::string body = mDeviceId + (alertMe.load() ? "\nalert me\n" : "\n\n");
    Reply reply = post(judgingURL("app_notify"), body, Scope::kFree);
    // An empty reply with status 200 means no events, so the main thread is not bothered.
    if (reply.status == 200 && !reply.text.empty())
        onMain([this, text = std::move(reply.text)] { newServerEvent(text); });
}

void PSLNetworkMgr::newServerEvent(const std::string& events)
{
    PSLArenaAppDelegate* app = mServices.appDelegate;
    // Lines are independent: one with no tab is skipped and the rest are still read. "1\t3" may
    // ask the user to judge; "2\t57" selects session 57 and may ask the user to watch it.
    for (const std::string& line : arenaSplit(events, "\n")) {
        std::vector<std::string> fields = arenaSplit(line, "\t");
        if (fields.size() < 2)
            continue;
        const int value = arenaIntValue(fields[1]);
        switch (arenaIntValue(fields[0])) {
        case kJudgesNeeded:
            if (value > 0 && app && !app->alertJudgeActive())
                app->askUserToBeJudge();
            break;
        case kPerformanceJudged:
            // The awaited news has come, so later polls send an empty second line again.
            alertMe.store(false);
            // Stored before the question is put, because startObserveSession reads the id back
            // from this controller. It is stored even when an alert is already up and the question
            // is left out.
            if (mServices.uiController)
                mServices.uiController->setSelectedJudgingSessionId(static_cast<uint32_t>(value));
            if (app && !app->alertPerformerActive())
                app->askUserToWatchPerformance();
            break;
        default:
            break;
        }
    }
}

// Trades the cancelled session for a later notice. The flag is sent with each poll until a
// kPerformanceJudged event clears it.
void PSLNetworkMgr::sessionCancelledAlert()
{
    alertMe.store(true);
    cancelSession({});
    // The next idle tick polls at once, saying "alert me".
    tickCounter.store(static_cast<int>(serverEventPollTime()));
}

// Observing -------------------------------------------------------------------------

void PSLNetworkMgr::startObserveSession()
{
    // The main controller's choice is read here, on the main thread that writes it.
    const bool randomSession = mServices.uiController && mServices.uiController->selectedRandomJudgingSession();
    // Both choices travel to the worker as copies, so a later change of selection does not affect
    // this attempt.
    const uint32_t sessionId = mServices.uiController ? mServices.uiController->selectedJudgingSessionId() : 0;
    Generation generation = beginSession(false, kObserveStarting);
    if (!generation)
        return;
    queue([=, this] { tryObserveJudgingStart(generation, randomSession, sessionId); });
}

// Makes one attempt with no retry, unlike tryStart. On success it joins the live session's path at
// updateGraphicsAfterInit, so loading and playback are shared from there on.
void PSLNetworkMgr::tryObserveJudgingStart(Generation generation, bool randomSession, uint32_t sessionId)
{
    if (cancelled(generation))
        return;
    std::string body = "device=" + mDeviceId;
    // A random choice is expressed by leaving "sid" out, not by sending 0.
    if (!randomSession)
        body += "&sid=" + std::to_string(sessionId);
    Reply reply = post(tqHttpSettings().appRequestURL("observe"), body, Scope::kSession, nullptr,
                       kTQDocumentReplyLimit);
    logger().log("done tryObserveJudgingStart, http code: %d", reply.status);
    // Checked again because the user may cancel while the request is under way; the reply then
    // belongs to a session nobody wants.
    if (cancelled(generation))
        return;
    // Told apart from other failures because only here does the user get a message; the others
    // just return to kIdle.
    if (reply.status == 404) {
        logger().log("performance id not found!");
        onMain([this] {
            if (mServices.appDelegate)
                mServices.appDelegate->noPerformanceFoundInObserve();
        });
        enterState(generation, kIdle);
        return;
    }
    if (reply.status != 200) {
        logger().log("server is down, or no network connection!");
        enterState(generation, kIdle);
        return;
    }
    tqConsoleLog("observe returned with:\n%s\n-----------------\n", reply.text.c_str());
    std::vector<std::string> paragraphs = arenaParagraphs(reply.text);
    // At least four paragraphs are needed before the record is built; a reply with exactly three
    // is refused.
    if (paragraphs.size() <= 3) {
        // The state stays until the user cancels.
        logger().log("not enough data from server in observe, aborting.");
        return;
    }
    PSLJudgeSessionReply record = judgeSessionFromObserve(paragraphs, currentSessionId());
    // Drawing starts only if keepSession accepts the record. The main-thread job holds its own
    // shared pointer to the session.
    if (keepSession(generation, record))
        onMain([this, generation, session = record.session] { updateGraphicsAfterInit(generation, session); });
}

// Hearts and abuse reports ------------------------------------------------------------

void PSLNetworkMgr::observerHeart()
{
    // The short id is taken now, so a heart that waits in the queue still names the session it was
    // meant for.
    queue([this, shortId = shortSessionId()] { doObserverHeart(shortId); });
}

// The status is only logged and nothing is repeated: a heart that fails to arrive is dropped.
void PSLNetworkMgr::doObserverHeart(const std::string& shortId)
{
    Reply reply =
        post(tqHttpSettings().appRequestURL("heart"), "device=" + mDeviceId + "&session=" + shortId, Scope::kFree);
    logger().log("done doObserverHeart, http code: %d", reply.status);
}

// Prepares the report and asks; nothing is sent until alertViewClickedButtonAtIndex gets the
// answer.
void PSLNetworkMgr::reportAbuse(const std::string& handle)
{
    // A report needs the user's confirmation, a session and no question showing.
    if (!mServices.appDelegate || !session() || abuseAlertActive)
        return;
    // Set before the alert appears, so a second report cannot overwrite abuseDataStr while the
    // question is open.
    abuseAlertActive = true;
    // The handle comes from the server: escaped, it cannot add fields to the form.
    abuseDataStr = "device=" + mDeviceId + "&handle=" + tqPercentEscape(handle, HTTP_UNFRIENDLY_CHARACTERS) +
                   "&session=" + shortSessionId();
    mServices.appDelegate->showAlert({"Notice", "Report inappropriate content?", "No", "Yes"}, this);
}

void PSLNetworkMgr::alertViewClickedButtonAtIndex(int buttonIndex)
{
    // Matches the order of the titles given to showAlert: "No" is button 0, "Yes" is button 1.
    constexpr int kCancelButton = 0;
    // The job carries its own copy of the form, since the next report may replace abuseDataStr
    // before it runs.
    if (buttonIndex != kCancelButton)
        queue([this, body = abuseDataStr] { doReportAbuse(body); });
    // Cleared for either answer; left set, it would block every later report.
    abuseAlertActive = false;
}

void PSLNetworkMgr::doReportAbuse(const std::string& body)
{
    Reply reply = post(tqHttpSettings().appRequestURL("abuse"), body, Scope::kFree);
    logger().log("done doReportAbuse, http code: %d", reply.status);
}

// Start-up events --------------------------------------------------------------------

void PSLNetworkMgr::startCheckForStartupEvents()
{
    // Read before queueing, so the worker does not touch the delegate. Without a delegate the
    // request carries 0.
    const uint32_t timestamp = mServices.appDelegate ? mServices.appDelegate->timestampLastServerEvent() : 0;
    queue([this, timestamp] { checkForStartupEvents(timestamp); });
}

void PSLNetworkMgr::checkForStartupEvents(uint32_t timestamp)
{
    Reply reply = post(tqHttpSettings().appRequestURL("myupdates"),
                       "device=" + mDeviceId + "&timestamp=" + std::to_string(timestamp), Scope::kFree);
    logger().log("done checkForStartupEvents, http code: %d", reply.status);
    if (reply.status == 200)
        onMain([this, text = std::move(reply.text)] { updateGraphicsWithStartupEvents(text); });
}

void PSLNetworkMgr::updateGraphicsWithStartupEvents(const std::string& reply)
{
    // Only the first line counts: "3\n..." shows three events, while zero or a negative number
    // shows nothing.
    const int count = arenaIntValue(arenaSplit(reply, "\n")[0]);
    if (count > 0 && mServices.appDelegate)
        mServices.appDelegate->showServerStartupEvent(count);
}

// Achievements -------------------------------------------------------------------------

void PSLNetworkMgr::synchAchievements(const std::string& achievements)
{
    queue([this, achievements] { doSynchAchievements(achievements); });
}

void PSLNetworkMgr::doSynchAchievements(const std::string& achievements)
{
    const TQRequestDict fields = {{"achievements", achievements}, {"device", mDeviceId}};
    const std::string body =
        tarvoRequestWithHash(fields, tarvoHashForSharedSecret(fields, tqHttpSettings().shaHashSecret));
    Reply reply = post(tqHttpSettings().appRequestURL("syncachievements"), body, Scope::kFree);
    logger().log("done doSynchAchievements, http code: %d", reply.status);
    if (reply.status == 200)
        onMain([this, text = std::move(reply.text)] {
            // Tested when the job runs on the main thread, not when the upload was queued.
            if (mServices.achievements)
                mServices.achievements->updateFromServer(text);
        });
}
