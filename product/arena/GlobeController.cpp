// The Arena globe's session flow: starting a session in its role, taking
// the network manager's record, the presentation on the turning earth, the
// performance with live and replayed emoticons and comments, the final
// score and comment, the results and cancelling.
#include "GlobeController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "EmoticonMgr.h"
#include "GlobeOutlets.h"
#include "GlobeScene.h"
#include "SGLog.h"
#include "TQMediaClock.h"

using globe_math::kShownComment;
using globe_math::kShownHandle;
using globe_math::kShownLabel;
using globe_math::shownPart;

namespace {

// The three seats stand in a ring 38 units around the vertical axis at height 120, above the earth
// of radius 100: 26.87 times the square root of 2 is 38. The row is picked by the judge's slot.
constexpr float kSeatPosition[3][3] = {
    {0, 120, 38}, {-26.870058f, 120, -26.870058f}, {26.870058f, 120, -26.870058f}};
// Unit vectors, row for row with the positions; a row changed here needs its length kept at 1.
constexpr float kSeatNormal[3][3] = {
    {0, 0.3713907f, 0.92847675f}, {0.70014f, 0.140028f, 0.70014f}, {-0.70014f, 0.140028f, 0.70014f}};

// Offsets (degrees) and dwell (seconds) of the presented judges 0, 1, 2.
constexpr float kJudgeDLon[3] = {8, 8, -8};
// longestTurnSeconds takes 4 degrees as the largest latitude offset, so a larger one here needs
// its bound raised too.
constexpr float kJudgeDLat[3] = {4, -4, -4};
// The least time a judge is shown: the step also waits for the earth to finish turning.
constexpr float kJudgeDwell[3] = {2.5f, 2.5f, 4.0f};

// The eye stands 400 from the earth's centre, so a globe of radius 100 lies between 300 and 500,
// inside the near and far planes. The callers differ only in the up vector: (0, 1) for upright,
// (-1, 0) for a quarter turn.
void setCamera(SGCamera& camera, float upX, float upY)
{
    camera.fov = 45;
    camera.eye[0] = 0, camera.eye[1] = 0, camera.eye[2] = 400;
    camera.center[0] = camera.center[1] = camera.center[2] = 0;
    camera.up[0] = upX, camera.up[1] = upY, camera.up[2] = 0;
    camera.zNear = 5;
    camera.zFar = 600;
    camera.resetTargets();
}

// Empty parts are kept and the result holds at least one part: "a\nb\n" gives "a", "b" and "".
// Callers may therefore read element 0 without a test, but must expect an empty last part after a
// closing newline.
std::vector<std::string> splitLines(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// A random value in [0, 1) from the C library's generator.
float random01() { return float(double(random()) / 2147483648.0); }

} // namespace

// Both are defined here, not in the header, because the unique_ptr to GlobeScene needs the
// complete type to destroy it.
GlobeController::GlobeController() = default;
GlobeController::~GlobeController() = default;

// The emoticon table is borrowed, and the judge slots point at icons obtained from it, so it must
// outlive its use here. With a null table the judges get no icon and emoticon changes are ignored.
void GlobeController::setSharedResources(const EmoticonMgr* emoticons, unsigned petalTexture, unsigned glowTexture)
{
    m_emoticons = emoticons;
    m_petalTexture = petalTexture;
    m_glowTexture = glowTexture;
}

// Not owned: the outlets must stay valid until they are replaced or set to null.
void GlobeController::setOutlets(GlobeOutlets* outlets) { m_outlets = outlets; }

void GlobeController::setFlagTexture(unsigned texture) { m_flagTexture = texture; }

// Gives callers something to call even with no outlets set, so none of them tests for null. The
// idle object is shared by all controllers.
GlobeOutlets& GlobeController::out() const
{
    static GlobeOutlets idle;
    return m_outlets ? *m_outlets : idle;
}

// The slots keep the part of each handle that shows, and are found by it.
int GlobeController::slotOf(const std::string& handle) const
{
    const std::string shown = shownPart(handle, kShownHandle);
    // Slots past judgeCount are filled but not found here. When two handles agree in their shown
    // part, the lower slot wins.
    for (int k = 0; k < m_model.judgeCount && k < GlobeModel::kJudges; ++k)
        if (m_model.judges[k].handle == shown)
            return k;
    return -1;
}

// --- starting, resetting, cancelling -------------------------------------------------------

void GlobeController::startJudgeSession() { startSession(true, true); }
void GlobeController::startPerformerSession() { startSession(false, true); }
void GlobeController::startObserveSession() { startSession(false, false); }

void GlobeController::startSession(bool judge, bool live)
{
    // A second start during loading is dropped, so the role of the first one stands. From any
    // other state a start goes through, even in the middle of a session.
    if (m_model.state == GLOBE_LOADING)
        return;
    m_model.state = GLOBE_LOADING;
    m_model.localIsJudge = judge;
    m_model.liveSession = live;
    // The loading view turns from portrait to landscape, showing the player
    // to turn the phone; a display that has turned already shows it upright.
    m_model.loadingAngle = out().displayTurnsWithGlobe() ? SGMath::PI_HALF : 0;
    m_model.pickerOpen = false;
    hideJudgeTextScreens();
    out().showJudgingMenuButton(false);
    m_model.judgesFound = 1;
    m_model.cancelPressed = false;
    m_model.alertMePressed = false;
    // Before initOnLoad there is no scene: the session state is set all the same, and only the
    // drawing setup is left out.
    if (!m_scene)
        return;
    // Holds only until the next update, which works the up vector out from loadingAngle: 0 gives
    // (0, 1), a quarter turn gives (-1, 0).
    setLoadingCamera();
    m_scene->particles.clear();
    redrawLoadingText();
    GlobeScene& s = *m_scene;
    const bool performer = m_model.isPerformer();
    const float x = performer ? -128.0f : -45.5f, y = performer ? 30.0f : 50.0f;
    // Each button is handed its own texture rectangle again, so its picture stays while its place
    // follows the role. The normal and pressed pictures must share x and y, or the button would
    // jump when pressed.
    s.cancelNormal.init(x, y, 91, 41, s.cancelNormal.texRect.x, s.cancelNormal.texRect.y, s.cancelNormal.texRect.width,
                        s.cancelNormal.texRect.height);
    s.cancelPressed.init(x, y, 91, 41, s.cancelPressed.texRect.x, s.cancelPressed.texRect.y,
                         s.cancelPressed.texRect.width, s.cancelPressed.texRect.height);
    s.alertMeNormal.setVisible(performer);
    s.alertMePressed.setVisible(performer);
    s.performerNote.setVisible(performer);
}

void GlobeController::setLoadingCamera()
{
    if (m_scene)
        setCamera(m_scene->camera, -1, 0);
}

// Ends the session's state and view but keeps the names and texts; terminateSession clears those
// as well.
void GlobeController::resetGlobe()
{
    m_model.state = GLOBE_IDLE;
    if (m_scene)
        setCamera(m_scene->camera, 0, 1);
    out().showJudgingMenuButton(false);
}

// Empties the texts only. Coordinates, scores and judgeCount stay until newJudgeSession writes
// them again.
void GlobeController::clearTrack()
{
    for (JudgeSlot& judge : m_model.judges) {
        judge.handle.clear();
        judge.level.clear();
        judge.countryCode.clear();
        judge.finalComment.clear();
    }
    m_model.performer.handle.clear();
    m_model.performer.countryCode.clear();
    m_model.songName.clear();
    m_model.performer.dateText.clear();
}

void GlobeController::terminateSession()
{
    resetGlobe();
    clearTrack();
}

void GlobeController::cancelByRole()
{
    m_model.cancelPressed = false;
    out().cancelJudgingWithAlert(false);
    // The state goes idle before the role's outlet is called, so a session started from inside
    // that call is not set back to idle afterwards.
    m_model.state = GLOBE_IDLE;
    if (m_model.isObserver())
        out().sessionCancelledObserver();
    else if (m_model.isPerformer())
        out().sessionCancelledPerformer();
    else
        out().sessionCancelledJudge();
}

void GlobeController::simulateHitCancel() { cancelByRole(); }

// --- the network manager's side ----------------------------------------------------------

void GlobeController::updateNrOfJudges(int judges)
{
    judges = std::clamp(judges, 0, 3);
    // Compared after clamping, so a count of 5 following a 3 redraws nothing. Each start sets the
    // count to 1.
    if (judges == m_model.judgesFound)
        return;
    m_model.judgesFound = judges;
    redrawLoadingText();
}

// The pointer need only live through the call, since the other overload copies what it uses into
// the model.
void GlobeController::newJudgeSession(std::shared_ptr<const JudgeSession> session) { newJudgeSession(session.get()); }

// Fills the model but leaves the state alone; loadingCompleted starts the presentation. The
// textures are not touched here either: newSession makes the next update rebuild them. A null
// session leaves the previous record as it was.
void GlobeController::newJudgeSession(const JudgeSession* session)
{
    if (!session) {
        SG_log("Session object is NULL, aborting.");
        return;
    }
    clearTrack();
    m_model.localIsJudge = session->localIsJudge;
    m_model.liveSession = session->liveSession;
    // Bounds the search by handle only; the loop below fills every slot whatever the count.
    m_model.judgeCount = std::clamp(session->nrJudges, 0, GlobeModel::kJudges);

    for (int i = 0; i < GlobeModel::kJudges; ++i) {
        const JudgeInfo& info = session->judges[i];
        JudgeSlot& judge = m_model.judges[i];
        judge.handle = shownPart(info.name, kShownHandle);
        judge.countryCode = info.countryId;
        judge.level = shownPart(info.level, kShownLabel);
        judge.alignment = int(info.alignment);
        judge.latitude = info.posLat;
        judge.longitude = info.posLong;
        // The unit direction also serves as the surface normal; times 100 it is the point on the
        // earth's surface.
        judge.normal = globe_math::getEarthPos(judge.latitude, judge.longitude);
        judge.position = judge.normal * 100.0f;
        // Until this is set the judge stays at their place on the earth, not at the seat.
        judge.seated = false;
        judge.slot = i;
        judge.emoticon = m_emoticons ? m_emoticons->getIcon(info.iconId) : nullptr;
        judge.iconFrame = 0;
        // A random start within the half second that a frame lasts keeps the judges' icons from
        // changing all at the same moment.
        judge.iconFrameTime = random01() * 0.5f;
        judge.finalScore = info.finalScore;
        judge.finalComment = shownPart(info.finalComment, kShownComment);
        judge.iconPulse = 0;
    }
    m_model.presentedIndex = 0;
    aimAtJudge(0);

    GlobePerformer& performer = m_model.performer;
    performer.handle = shownPart(session->performer.name, kShownHandle);
    performer.level = shownPart(session->performer.level, kShownLabel);
    performer.latitude = session->performer.posLat;
    performer.longitude = session->performer.posLong;
    performer.countryCode = session->performer.countryId;
    m_model.songName = shownPart(session->song.name, kShownLabel);
    performer.dateText = shownPart(session->performer.dateStr, kShownLabel);
    performer.point = globe_math::getEarthPos(performer.latitude, performer.longitude) * 100.0f;

    // Only a recorded session has events to replay. The start time set here is provisional:
    // resetMelody replaces it when the song begins, and no event plays before that.
    if (!m_model.liveSession) {
        m_model.playbackStart = getCurrentMediaTime();
        for (int k = 0; k < GlobeModel::kJudges; ++k) {
            ReplayStream& stream = m_model.replay[k];
            // One event per line, with tab-separated time, handle, emoticon id and comment.
            stream.lines = splitLines(session->judgeEvents[k], '\n');
            stream.next = 0;
            stream.ended = false;
            stream.nextTime = 0;
            // Two parts mean at least one newline: "1.5\tAnn\t3\tBravo\n" splits into the event
            // and an empty rest, and nextTime becomes 1.5. A text without a newline, the empty one
            // included, ends the stream at once.
            if (stream.lines.size() >= 2)
                stream.nextTime = std::atof(splitLines(stream.lines[0], '\t')[0].c_str());
            else
                stream.ended = true;
        }
    }

    m_model.playbackStarted = false;
    m_model.newSession = true;
    m_model.judgeHintTimer = 10;
    m_model.observerHintTimer = 10;
    m_model.hearted = false;
    m_model.okPressed = false;
    m_model.shimmerAngle = 0;
    m_model.noteBeamAngle = 0;
}

// Runs from update, ahead of the state's own step, so the first frame after a new record already
// works with its texts. The drawn screens are then hidden until their state calls for them.
void GlobeController::rebuildSessionTexts()
{
    m_model.newSession = false;
    redrawJudgeTextScreens();
    clearAllJudgeComments();
    if (m_scene)
        for (SGText& score : m_scene->finalScoreText) {
            score.clear();
            score.updateTexture();
        }
    hideJudgeTextScreens();
    if (m_scene)
        m_scene->particles.clear();
}

void GlobeController::loadingCompleted()
{
    SG_log("loading completed!!!");
    // A call that arrives after a cancel, or once the presentation runs, is ignored and cannot
    // restart it.
    if (m_model.state != GLOBE_LOADING && m_model.state != GLOBE_GATHERING)
        return;
    m_model.presentedIndex = 0;
    // Entries 0 to 2 stand for the judges and entry 3 for the performer; updatePresentation sets
    // the others as their turn comes.
    m_model.presented[0] = true;
    m_model.presented[1] = m_model.presented[2] = m_model.presented[3] = false;
    m_model.state = GLOBE_PRESENT_JUDGES;
    aimAtJudge(0);
    hidePresentJudgeTextScreens();
    // Loading may finish before the view has turned fully, so the camera is put straight at the
    // end position.
    setLoadingCamera();
}

// The index must be 0 to 2, the size of the offset tables. Judge 0 at latitude 50, longitude 10
// gets offsets 4 and 8: pitch 54 degrees (0.942) and yaw -18 degrees (-0.314). Resetting turning
// gives each target the full time limit of its own.
void GlobeController::aimAtJudge(int index)
{
    const JudgeSlot& judge = m_model.judges[index];
    const globe_math::EarthTarget target =
        globe_math::earthTargetFor(judge.latitude, judge.longitude, kJudgeDLat[index], kJudgeDLon[index]);
    m_model.earth.targetYaw = target.yaw;
    m_model.earth.targetPitch = target.pitch;
    m_model.dwell = kJudgeDwell[index];
    m_model.turning = 0;
}

void GlobeController::aimAtPerformer()
{
    const globe_math::EarthTarget target =
        globe_math::earthTargetFor(m_model.performer.latitude, m_model.performer.longitude, 4, -8);
    m_model.earth.targetYaw = target.yaw;
    m_model.earth.targetPitch = target.pitch;
    m_model.dwell = 4;
    m_model.turning = 0;
}

// Stores the digits without drawing them; songTimeStep redraws once they change. 95 seconds gives
// 1 and 35, and the first step below 95 brings up 1 and 34.
void GlobeController::setSongTime(float seconds)
{
    m_model.songTimeLeft = seconds;
    const globe_math::SongClock clock = globe_math::songClock(seconds);
    m_model.minutesShown = clock.minutes;
    m_model.secondsShown = clock.seconds;
}

// Releases the countdown and the replay, which both wait for playbackStarted. mediaTime must come
// from the same clock as getCurrentMediaTime, because updateJudgePlayback subtracts one from the
// other.
void GlobeController::resetMelody(double mediaTime)
{
    SG_log("reset GlobeController melody");
    m_noteOn.store(false, std::memory_order_relaxed);
    m_noteLevel.store(0.0f, std::memory_order_relaxed);
    if (!m_model.localIsJudge)
        m_model.playbackStart = mediaTime;
    m_model.playbackStarted = true;
}

// May run on another thread than the frame. The two atomics are relaxed and independent, so no
// other data may be handed over by way of them. The clamp keeps the level within the range
// noteBeamLook works with.
void GlobeController::setNoteOn(float level)
{
    m_noteLevel.store(std::clamp(level, 0.0f, 1.0f), std::memory_order_relaxed);
    m_noteOn.store(true, std::memory_order_relaxed);
}

void GlobeController::setNoteOff() { m_noteOn.store(false, std::memory_order_relaxed); }

void GlobeController::updateJudgeEmoticon(const std::string& handle, int emoticonId)
{
    // Outside the performance a late emoticon is dropped, so it cannot replace the final-score
    // icon given to all judges at the end.
    if (m_model.state == GLOBE_PERFORMANCE)
        setIcon(handle, emoticonId);
}

void GlobeController::setIcon(const std::string& handle, int emoticonId)
{
    const Emoticon* icon = m_emoticons ? m_emoticons->getIcon(emoticonId) : nullptr;
    if (!icon)
        return;
    const int slot = slotOf(handle);
    if (slot < 0)
        return;
    SG_log("setting icon for judge:%s", m_model.judges[slot].handle.c_str());
    JudgeSlot& judge = m_model.judges[slot];
    // The pulse starts only on a real change; sending the same emoticon again does nothing.
    if (judge.emoticon != icon) {
        judge.emoticon = icon;
        judge.iconPulse = 1;
    }
}

// Covers every slot, past judgeCount too, and starts no pulse, unlike setIcon.
void GlobeController::setEveryEmoticon(int emoticonId)
{
    const Emoticon* icon = m_emoticons ? m_emoticons->getIcon(emoticonId) : nullptr;
    if (!icon)
        return;
    for (JudgeSlot& judge : m_model.judges)
        judge.emoticon = icon;
}

// For a judge or performer, playbackEnded switches the scores off; they stay off until this call.
void GlobeController::showFinalScore() { m_model.showFinalScores = true; }

// The end of the song leads each role elsewhere: a judge goes on to give a score, a performer to
// results with the scores still hidden, an observer to results with the recorded scores shown.
// Outside the performance only the clock and the note are stopped.
void GlobeController::playbackEnded()
{
    m_model.songTimeLeft = 0;
    m_noteOn.store(false, std::memory_order_relaxed);
    if (m_model.state != GLOBE_PERFORMANCE)
        return;
    if (m_model.isJudge()) {
        SG_log("goto GET_FINAL_SCORE");
        m_model.showFinalScores = false;
        m_model.state = GLOBE_GET_FINAL_SCORE;
        out().showJudgingMenuButton(false);
        return;
    }
    setEveryEmoticon(kEmoticonFinalScore);
    if (m_model.isPerformer()) {
        // A performer judges nobody, so an empty result, score 0 and no comment, is submitted on
        // reaching the results.
        out().finalScoreSubmit(0, "");
        m_model.showFinalScores = false;
        m_model.state = GLOBE_RESULTS;
    } else {
        // The recording already holds the final scores and comments, so they are drawn now and
        // shown without waiting for showFinalScore.
        for (const JudgeSlot& judge : m_model.judges) {
            updateJudgeFinalScore(judge.handle, judge.finalScore);
            if (!judge.finalComment.empty())
                updateJudgeComment(judge.handle, judge.finalComment);
        }
        m_model.showFinalScores = true;
        m_model.state = GLOBE_RESULTS;
    }
    out().showJudgingMenuButton(true);
    out().pingJudgingMenuButton(true);
}

// Serves two moments. In GLOBE_FINAL_COMMENT the text closes the judging and is sent with the
// score, even when empty, since the session must move on to the results. In other states it is a
// comment during the session, and an empty one is dropped.
void GlobeController::playerCommentUpdate(const char* text)
{
    const std::string comment = text ? text : "";
    // The local player's comment is filed under judge slot 0.
    const std::string own = m_model.judges[0].handle;
    if (m_model.state == GLOBE_FINAL_COMMENT) {
        updateJudgeComment(own, comment);
        out().finalScoreSubmit(m_model.scoreDrawn, comment);
        setEveryEmoticon(kEmoticonFinalScore);
        updateJudgeFinalScore(own, m_model.scoreDrawn);
        m_model.state = GLOBE_RESULTS;
        out().showJudgingMenuButton(true);
        out().pingJudgingMenuButton(true);
        return;
    }
    if (m_model.judgeCount > 0 && !comment.empty()) {
        updateJudgeComment(own, comment);
        out().judgeCommentUpdate(own, comment);
    }
}

// --- update -------------------------------------------------------------------------------

void GlobeController::setUpdateLoadingCameraPosition(float dt)
{
    // At 0.4 radians a second the quarter turn takes about 3.9 seconds. Where the angle started at
    // the full quarter, the first update already completes it.
    m_model.loadingAngle = std::min(m_model.loadingAngle + 0.4f * dt, SGMath::PI_HALF);
    if (m_scene) {
        SGCamera& camera = m_scene->camera;
        // (0, 1, 0) turned about z by the angle.
        camera.up[0] = -std::sin(m_model.loadingAngle);
        camera.up[1] = std::cos(m_model.loadingAngle);
        camera.up[2] = 0;
        camera.resetTargets();
    }
    if (m_model.loadingAngle >= SGMath::PI_HALF) {
        hidePresentJudgeTextScreens();
        // update does nothing in this state; the view waits for loadingCompleted.
        m_model.state = GLOBE_GATHERING;
    }
}

// Puts seated judges at their seats and runs the icon animation: four frames of half a second, one
// cycle in about two seconds. At most one frame is advanced per call, however long dt is.
void GlobeController::seatAndIconStep(float dt)
{
    for (JudgeSlot& judge : m_model.judges) {
        if (judge.seated) {
            judge.position = judge.seatPosition;
            judge.normal = judge.seatNormal;
        }
        judge.iconFrameTime += dt;
        if (judge.iconFrameTime > 0.5f) {
            judge.iconFrameTime = 0;
            judge.iconFrame = (judge.iconFrame + 1) % 4;
        }
    }
}

void GlobeController::calcEarthRotation(float dt)
{
    m_model.earth.step(dt);
    if (m_scene)
        m_scene->earthNode.setOrientation(m_model.earth.orientation());
}

void GlobeController::updatePresentation(float dt)
{
    m_model.shimmerAngle = std::fmod(m_model.shimmerAngle + 0.25f * dt, SGMath::TWO_PI);
    if (m_scene)
        m_scene->camera.update(dt);
    calcEarthRotation(dt);
    // Dwell runs down while the earth is still turning, so a long turn can use it up and the step
    // ends on arrival.
    m_model.dwell = std::max(0.0f, m_model.dwell - dt);
    m_model.turning += dt;
    seatAndIconStep(dt);
    updatePresentJudgeTextScreens();

    // A target the earth cannot reach (a place off the earth) holds the
    // step no longer than the farthest place on the earth would.
    static const float longestTurn = globe_math::longestTurnSeconds();
    const bool turned = m_model.earth.arrived() || m_model.turning >= longestTurn;
    if (!turned || m_model.dwell > 0)
        return;
    if (m_model.state == GLOBE_PRESENT_JUDGES) {
        // The seat is only noted here. The judge stays on the earth until the performer has been
        // presented, when all judges are seated together.
        JudgeSlot& judge = m_model.judges[m_model.presentedIndex];
        const int seat = std::clamp(judge.slot, 0, 2);
        judge.seatPosition = Vector3(kSeatPosition[seat][0], kSeatPosition[seat][1], kSeatPosition[seat][2]);
        judge.seatNormal = Vector3(kSeatNormal[seat][0], kSeatNormal[seat][1], kSeatNormal[seat][2]);
        // Indices 0, 1 and 2 are presented in turn whatever judgeCount says, then the performer.
        if (m_model.presentedIndex < 2) {
            ++m_model.presentedIndex;
            m_model.presented[m_model.presentedIndex] = true;
            aimAtJudge(m_model.presentedIndex);
        } else {
            m_model.state = GLOBE_PRESENT_PERFORMER;
            aimAtPerformer();
            m_model.presented[3] = true;
        }
    } else if (m_model.state == GLOBE_PRESENT_PERFORMER) {
        // GLOBE_FADE_OUT runs neither seatAndIconStep nor calcEarthRotation, so the move to the
        // seats and the turn back to 0 begin only with GLOBE_FADE_IN, once the fade is full.
        for (JudgeSlot& judge : m_model.judges)
            judge.seated = true;
        m_model.state = GLOBE_FADE_OUT;
        m_model.earth.targetYaw = 0;
        m_model.earth.targetPitch = 0;
        m_model.fade = 0;
    }
}

void GlobeController::songTimeStep(float dt)
{
    if (!m_model.playbackStarted)
        return;
    m_model.songTimeLeft = std::max(0.0f, m_model.songTimeLeft - dt);
    const globe_math::SongClock clock = globe_math::songClock(m_model.songTimeLeft);
    // Drawing the text on every frame would be wasted work, as the digits change once a second.
    if (clock.minutes != m_model.minutesShown || clock.seconds != m_model.secondsShown) {
        m_model.minutesShown = clock.minutes;
        m_model.secondsShown = clock.seconds;
        redrawSongTime();
    }
}

// Once the results show, the recording's later events stay unplayed: the
// judges' final comments, drawn at the end of playback, are what remains.
void GlobeController::updateJudgePlayback()
{
    if (m_model.liveSession || !m_model.playbackStarted || m_model.state == GLOBE_RESULTS)
        return;
    const double elapsed = getCurrentMediaTime() - m_model.playbackStart;
    for (int k = 0; k < GlobeModel::kJudges; ++k) {
        ReplayStream& stream = m_model.replay[k];
        // One event per judge and frame at most: after a long frame, overdue events catch up over
        // the next frames.
        if (stream.ended || stream.nextTime > elapsed)
            continue;
        if (stream.next >= stream.lines.size()) {
            stream.ended = true;
            continue;
        }
        const std::vector<std::string> fields = splitLines(stream.lines[stream.next], '\t');
        // The empty part after a closing newline has a single field, so it ends the stream by the
        // same test as a malformed line.
        if (fields.size() < 4) {
            stream.ended = true; // a malformed line ends this judge's stream only
            continue;
        }
        const std::string& handle = fields[1];
        // Icons change only during the performance, while the comment is still drawn in the
        // final-score state.
        if (m_model.state == GLOBE_PERFORMANCE)
            setIcon(handle, std::atoi(fields[2].c_str()));
        updateJudgeComment(handle, fields[3]);
        ++stream.next;
        if (stream.next < stream.lines.size()) {
            // Looks ahead for the time the next event is due. With "4\tAnn\t5\t" the empty comment
            // still makes four fields, and nextTime becomes 4.
            const std::vector<std::string> next = splitLines(stream.lines[stream.next], '\t');
            if (next.size() < 4)
                stream.ended = true;
            else
                stream.nextTime = std::atof(next[0].c_str());
        } else {
            stream.ended = true;
        }
    }
}

void GlobeController::update(float dt)
{
    if (m_model.newSession)
        rebuildSessionTexts();
    GlobeScene* s = m_scene.get();
    switch (m_model.state) {
    case GLOBE_IDLE:
        if (s)
            setCamera(s->camera, 0, 1);
        break;
    case GLOBE_LOADING:
        setUpdateLoadingCameraPosition(dt);
        break;
    case GLOBE_PRESENT_JUDGES:
    case GLOBE_PRESENT_PERFORMER:
        updatePresentation(dt);
        break;
    case GLOBE_FADE_OUT:
        // The fade out takes about two thirds of a second, the fade in a full one.
        m_model.fade += 1.5f * dt;
        if (m_model.fade > 1) {
            m_model.fade = 1;
            m_model.state = GLOBE_FADE_IN;
            // Only the targets are set, so the camera moves from the whole earth to the seats, at
            // height 115 to 120, during the fade in.
            if (s) {
                s->camera.fovTarget = 35;
                s->camera.eyeTarget[0] = 0, s->camera.eyeTarget[1] = 190, s->camera.eyeTarget[2] = 140;
                s->camera.centerTarget[0] = 0, s->camera.centerTarget[1] = 115, s->camera.centerTarget[2] = 0;
                s->camera.easeTime = 0.01f;
            }
            // Called once per presentation, since the state has already left GLOBE_FADE_OUT.
            out().startReadyCheck();
        }
        break;
    case GLOBE_FADE_IN:
        if (m_model.fade > 0)
            m_model.fade = std::max(0.0f, m_model.fade - dt);
        if (s)
            s->camera.update(dt);
        seatAndIconStep(dt);
        calcEarthRotation(dt);
        if (m_model.fade <= 0) {
            m_model.state = GLOBE_PERFORMANCE;
            if (s)
                s->particles.clear();
            out().showJudgingMenuButton(true);
            // Counts 8 seconds down: the panels open after 2.5, when it falls below 5.5, and close
            // as it runs out. Below 2 they are no longer forced open on each frame.
            m_model.panelCountdown = 8;
            for (bool& open : m_model.panelOpen)
                open = false;
            m_model.performerPanel = false;
        }
        break;
    case GLOBE_PERFORMANCE:
        m_model.judgeHintTimer = std::max(0.0f, m_model.judgeHintTimer - dt);
        m_model.observerHintTimer = std::max(0.0f, m_model.observerHintTimer - dt);
        m_model.noteBeamAngle = std::fmod(m_model.noteBeamAngle + dt, SGMath::TWO_PI);
        if (m_model.panelCountdown > 2 && m_model.panelCountdown < 5.5f)
            for (bool& open : m_model.panelOpen)
                open = true;
        if (m_model.panelCountdown > 0) {
            m_model.panelCountdown -= dt;
            if (m_model.panelCountdown < 0) {
                m_model.panelCountdown = 0;
                for (bool& open : m_model.panelOpen)
                    open = false;
                m_model.performerPanel = true;
                // The hints would last 10 seconds by their own timers; closing the panels ends
                // them after 8.
                m_model.judgeHintTimer = 0;
                m_model.observerHintTimer = 0;
            }
        }
        // The performance also needs the replay, seats, particles and texts of the two later
        // states.
        [[fallthrough]];
    case GLOBE_GET_FINAL_SCORE:
    case GLOBE_RESULTS:
        updateJudgePlayback();
        seatAndIconStep(dt);
        calcEarthRotation(dt);
        if (s)
            s->particles.update(dt);
        updateJudgeTextScreens();
        // The state is read afresh instead of relying on the case, as three states share these
        // lines and the clock stands still in the results.
        if (m_model.state != GLOBE_RESULTS)
            songTimeStep(dt);
        // The slider settles on a whole number only once the finger is lifted; otherwise it would
        // pull against the drag.
        if (m_model.state == GLOBE_GET_FINAL_SCORE && !m_model.fingerDown)
            m_model.sliderValue = globe_math::sliderSnap(m_model.sliderValue, dt);
        break;
    // GLOBE_GATHERING and GLOBE_FINAL_COMMENT land here: they end through loadingCompleted and
    // playerCommentUpdate, not with time.
    default:
        break;
    }
}
