// The mode controller: loading the play-mode scene, the song modes and the
// countdown, the touches, and each frame's update and drawing.
#include "PSLController.h"

#include <GLES/gl.h>

#include "PSLNetworkMgr.h"
#include "PSLRuruBridge.h"
#include "PSLRuruBridgeDelegateImpl.h"
#include "PSLSceneTrace.h"
#include "PlayViewLighting.h"
#include "SGMatrixFunctions.h"
#include "SGTexture.h"
#include "SceneOutlets.h"

namespace {

// The Arena network manager's session operations; nothing while the process
// has no network manager.
void networkStartJudgeSession()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->startJudgeSession();
}

void networkStartObserveSession()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->startObserveSession();
}

void networkStartPerformerSession()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->startPerformerSession();
}

void networkTerminateSession()
{
    if (PSLNetworkMgr* manager = getNetworkMgr())
        manager->terminateSession();
}

} // namespace

PSLController& PSLController::getInstance()
{
    // Held by pointer and not deleted, so no destructor runs for it while other statics are torn
    // down at process exit. The language makes the first construction happen once, even if threads
    // race here.
    static PSLController* controller = new PSLController; // lives until the process ends
    return *controller;
}

// The members are already built when this body runs, so the three pieces can be handed the
// controller as their PlayOutlets. A request from one piece then reaches another through the
// forwarders below, such as slidePetalTo.
PSLController::PSLController()
{
    petal.setOutlets(*this);
    markers.setOutlets(*this);
    valves.setOutlets(*this);
}

void PSLController::setAppOutlets(SceneOutlets* outlets) { m_app = outlets; }

SceneOutlets& PSLController::appOutlets() const
{
    // One idle object serves every controller without an application, so callers get a usable
    // reference and need no null test.
    static SceneOutlets idle;
    return m_app ? *m_app : idle;
}

PSLController::~PSLController()
{
    // A bridge outliving this controller must not deliver to its delegate.
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance()) {
        // The exchange clears the bridge's pointer only if it still names this controller's
        // delegate, so one that another controller installed later stays in place. A failed
        // exchange overwrites its first argument, hence the local copy. The members are destroyed
        // after this body, so the delegate is still alive while it is unhooked.
        PSLRuruBridgeDelegate* mine = bridgeDelegate.get();
        bridge->pslDelegate.compare_exchange_strong(mine, nullptr);
    }
}

void PSLController::initOnLoad()
{
    // A second call changes nothing: the textures stay, and a running mode or countdown is not
    // reset.
    if (loaded)
        return;

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    woodTexture = SGTexture::loadCompressedTexture("wooden.pvr");
    backgroundTexture = SGTexture::loadCompressedTexture("Icon1b-Tri_BG.pvr");
    petalTexture = SGTexture::loadCompressedTexture("Petalmap.pvr", false);
    glowTexture = SGTexture::loadCompressedTexture("circle_glow.pvr", false);

    light = PlayView_light();
    camera = PlayView_camera();

    petal.initOnLoad();
    petal.setCurrentTouchPos(300.0f, 240.0f);
    musicBox.initOnLoad();
    markers.initOnLoad();
    visualsLoaded = true;
    valves.initOnLoad();

    mode = kPlayMode;
    perform = false;
    countdownState.cancel();
    judgeRequested = false;
    uploadPending = false;
    screenShown = false;

    // The frame and the digits share a centre: 82.5 + 155/2 and 124 + 72/2 both give 160, and 173
    // + 134/2 and 198 + 84/2 both give 240. The digitU values step by 0.28125, a digit's own width
    // on the sheet, so the digits lie side by side there.
    countdownFrame.init(82.5f, 173.0f, 155.0f, 134.0f, 0.0f, 0.0f, 0.60546875f, 0.5234375f);
    const float digitU[3] = {0.0f, 0.28125f, 0.5625f};
    for (int i = 0; i < 3; ++i)
        countdownDigits[i].init(124.0f, 198.0f, 72.0f, 84.0f, digitU[i], 0.55859375f, 0.28125f, 0.328125f);

    // Set once the scene is built, because from here on doTouchEvents passes touches to it.
    loaded = true;
    idEntryActive = false;
    globeLoaded = false;
    instrumentEntered = false;
}

void PSLController::afterSplashScreen()
{
    if (!bridgeDelegate)
        bridgeDelegate = std::make_unique<PSLRuruBridgeDelegateImpl>();
    bridgeDelegate->setCircleMarker(&markers);
    bridgeDelegate->setMusicBoxVisuals(&musicBox);
    bridgeDelegate->setController(this);
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance()) {
        // Stored after the three setters above, so the first event delivered through the bridge
        // already finds its markers, music box and controller.
        bridge->pslDelegate = bridgeDelegate.get();
        bridge->setMusicBoxPreloadTime(5.0);
    }
}

// --- modes ---------------------------------------------------------------------------------

void PSLController::loadGlobeOnce()
{
    // The globe is loaded on first need and then kept. initOnLoad must run before this: until then
    // petalTexture and glowTexture are 0, and it sets globeLoaded back to false, which would load
    // the globe a second time.
    if (globeLoaded)
        return;
    PSL_trace(sceneTrace, "emoticons.initOnLoad");
    emoticons.initOnLoad();
    PSL_trace(sceneTrace, "globe.initOnLoad");
    globe.setSharedResources(&emoticons, petalTexture, glowTexture);
    globe.initOnLoad();
    globeLoaded = true;
}

void PSLController::goGlobeMode()
{
    if (mode == kGlobeMode)
        return;
    loadGlobeOnce();
    mode = kGlobeMode;
}

void PSLController::goPlayMode() { mode = kPlayMode; }

void PSLController::goJudgeSongMode()
{
    // Outside globe mode the request is dropped before either the network or the globe is asked to
    // start a session.
    if (mode != kGlobeMode)
        return;
    networkStartJudgeSession();
    PSL_trace(sceneTrace, "globe.startJudgeSession");
    globe.startJudgeSession();
}

void PSLController::goObserveJudgeSongMode()
{
    if (mode != kGlobeMode)
        return;
    networkStartObserveSession();
    PSL_trace(sceneTrace, "globe.startObserveSession");
    globe.startObserveSession();
}

void PSLController::goPerformerObserveSongMode()
{
    // Globe mode updates and draws the globe from the next frame on: a
    // globe never shown before is loaded first.
    loadGlobeOnce();
    mode = kGlobeMode;
    networkStartPerformerSession();
    PSL_trace(sceneTrace, "globe.startPerformerSession");
    globe.startPerformerSession();
}

void PSLController::terminateArenaSession()
{
    // The globe ends its session before the network does, the reverse of the order in which the
    // sessions start.
    PSL_trace(sceneTrace, "globe.terminateSession");
    globe.terminateSession();
    networkTerminateSession();
}

void PSLController::goPerformSongMode()
{
    // A performance starts from the Arena: in play mode nothing changes.
    if (mode == kPlayMode)
        return;
    performCurrentSong();
}

void PSLController::performCurrentSong()
{
    // The overlay draws from the countdown sheet: without it the digits
    // would show as blank quads.
    enterInstrument();
    // The flags perform, practice and preview exclude each other: each song mode sets its own and
    // clears the other two, and free play clears all three. A new mode has to keep this, since
    // perform is what lets the countdown run and show.
    perform = true;
    countdownState.start();
    practice = false;
    preview = false;
    markers.setGameMode();
    mode = kPlayMode;
}

// The markers work as in a performance, but without a countdown. The controller's mode is left
// alone, so a call made in globe mode keeps the globe on screen.
void PSLController::practiceCurrentSong()
{
    practice = true;
    perform = false;
    preview = false;
    countdownState.cancel();
    markers.setGameMode();
}

void PSLController::previewCurrentSong()
{
    preview = true;
    perform = false;
    practice = false;
    countdownState.cancel();
    // This marker mode is also what makes doTouchEvent ignore touches in play mode.
    markers.setPreviewMode();
}

void PSLController::enterFreePlay()
{
    preview = false;
    perform = false;
    practice = false;
    countdownState.cancel();
    markers.setFreeplayMode();
}

void PSLController::enterInstrument()
{
    if (instrumentEntered)
        return;
    countdownTexture = SGTexture::loadTexture("Countdown.png");
    countdownFrame.setTexture(countdownTexture);
    for (SGUIElement& digit : countdownDigits)
        digit.setTexture(countdownTexture);
    instrumentEntered = true;
}

void PSLController::slidePetalTo(float x, float y) { petal.setSlideToPos(x, y); }
void PSLController::setOctaveMode(int octave) { markers.setOctaveMode(octave); }
void PSLController::setOctaveMarker(int octave) { valves.setOctaveMarker(octave); }
const PSLPrefs* PSLController::playPrefs() const { return appOutlets().playPrefs(); }
void PSLController::playerCommentUpdate(const char* text) { globe.playerCommentUpdate(text); }

bool PSLController::isUserBusy() const
{
    // The state is copied into plain values here; the decision itself is made by
    // PSLController_isUserBusy.
    PSLBusyState state;
    state.idEntryActive = idEntryActive;
    state.judgeRequested = judgeRequested;
    state.uploadPending = uploadPending;
    state.screenShown = screenShown;
    state.mode = mode;
    state.globeSessionIdle = globe.sessionState() == GLOBE_IDLE;
    state.isAnimating = appOutlets().isAnimating();
    return PSLController_isUserBusy(state);
}

int PSLController::countdownDigitShown() const
{
    // These are the conditions under which render draws the digit, so a countdown still active
    // behind the globe gives -1.
    if (mode != kPlayMode || !perform || !countdownState.countdownActive)
        return -1;
    return countdownState.digitIndex();
}

// --- touches -------------------------------------------------------------------------------

void PSLController::touchEvent(CurrentTouches& touches) { pendingTouches.push(touches); }

void PSLController::doTouchEvents()
{
    // The scene is not built before initOnLoad.
    pendingTouches.drain([this](const CurrentTouches& touches) {
        if (loaded)
            doTouchEvent(touches);
    });
}

void PSLController::doTouchEvent(const CurrentTouches& touches)
{
    if (mode == kGlobeMode) {
        PSL_trace(sceneTrace, "globe.touchEvent", {static_cast<double>(touches.count)});
        globe.touchEvent(touches);
        return;
    }
    // Returning here keeps touches during a preview from the petal, the markers, the bridge and
    // the valves alike.
    if (mode == kPlayMode && markers.mode() == CircleMarkers::kPreviewMode)
        return;

    bool onSlide = false;
    // Slide touches are passed on in array order, so with two fingers on the slide the petal and
    // the markers end at the later one. Touches elsewhere, such as on a valve, are skipped.
    for (int i = 0; i < touches.count; ++i) {
        const float x = touches.touches[i].x;
        const float y = touches.touches[i].y;
        if (!PSLController_isSlideTouch(x))
            continue;
        PSL_trace(sceneTrace, "petal.setCurrentTouchPos", {x, y});
        petal.setCurrentTouchPos(x, y);
        PSL_trace(sceneTrace, "markers.setCurrentTouchPos", {x, y});
        markers.setCurrentTouchPos(x, y);
        onSlide = true;
    }
    PSLRuruBridge* bridge = PSLRuruBridge::instance();
    // When the last finger lifts, count is 0, the loop does not run and onSlide stays false: the
    // markers get noTouch and the bridge gets setTouchOn(false). Touching a valve alone has the
    // same effect on both.
    if (!onSlide) {
        PSL_trace(sceneTrace, "markers.noTouch");
        markers.noTouch();
    }
    if (bridge)
        bridge->setTouchOn(onSlide);
    // The valves get the whole set, slide touches and empty sets included, so a release reaches
    // them too.
    PSL_trace(sceneTrace, "valves.touchEvent", {static_cast<double>(touches.count)});
    valves.touchEvent(touches);
}

// --- frame ---------------------------------------------------------------------------------

void PSLController::update(float dt)
{
    // Touches are read first in either mode, so this frame's movement already follows them.
    doTouchEvents();
    // The play scene and its countdown stand still while the globe is shown.
    if (mode == kGlobeMode) {
        PSL_trace(sceneTrace, "globe.update", {dt});
        globe.update(dt);
        return;
    }
    if (mode != kPlayMode)
        return;
    if (perform)
        countdownState.update(dt);
    PSL_trace(sceneTrace, "petal.update", {dt});
    petal.update(dt);
    if (visualsLoaded) {
        PSL_trace(sceneTrace, "musicBox.update", {dt});
        musicBox.update(dt);
        PSL_trace(sceneTrace, "markers.update", {dt});
        markers.update(dt);
    }
    PSL_trace(sceneTrace, "valves.update", {dt});
    valves.update(dt);
}

void PSLController::render()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    if (mode == kGlobeMode) {
        PSL_trace(sceneTrace, "globe.render");
        globe.render();
        return;
    }
    // While mode is still 0 the frame is just the black clear.
    if (mode != kPlayMode)
        return;

    glFrontFace(GL_CCW);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    PSL_trace(sceneTrace, "camera.applyCamera");
    // GL transforms a light's position by the modelview matrix in force when it is set, so the
    // camera comes before the light.
    camera.applyCamera();
    glEnable(GL_LIGHTING);
    PSL_trace(sceneTrace, "light.applyLight");
    light.applyLight();
    if (visualsLoaded) {
        PSL_trace(sceneTrace, "markers.render");
        markers.render();
    }
    PSL_trace(sceneTrace, "valves.render");
    valves.render();
    PSL_trace(sceneTrace, "petal.render");
    petal.render();

    // The music box lies over the instrument whatever its depth.
    PSL_trace(sceneTrace, "clearDepth");
    glClear(GL_DEPTH_BUFFER_BIT);
    // Lighting is set up again for the music box, so it does not depend on the state the petal's
    // drawing left behind.
    glEnable(GL_LIGHTING);
    PSL_trace(sceneTrace, "light.applyLight");
    light.applyLight();
    if (visualsLoaded && markers.mode() != CircleMarkers::kFreeplayMode) {
        PSL_trace(sceneTrace, "musicBox.render");
        musicBox.render();
    }

    // Drawn last, so that the overlay covers the instrument and the music box.
    if (perform && countdownState.countdownActive)
        renderCountdown();
}

void PSLController::renderCountdown()
{
    push2DMode();
    glDisable(GL_LIGHTING);
    // Without the depth test, drawing order decides what is on top: the frame goes first and the
    // digit over it. The next play frame turns lighting and the depth test back on in render.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // render selects GL_MODULATE, which multiplies texture and colour, so white leaves the sheet's
    // own colours unchanged.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    PSL_trace(sceneTrace, "countdown.frame");
    countdownFrame.render();
    // The index goes unchecked into an array of three, so this method must be called only while a
    // countdown is active, as render does.
    const int digit = countdownState.digitIndex();
    PSL_trace(sceneTrace, "countdown.digit", {static_cast<double>(digit)});
    countdownDigits[digit].render();
    pop2DMode();
}
