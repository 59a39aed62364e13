// The mode controller: owns the play-mode scene (light, camera, Petal, note
// markers, music box, valves, countdown) and switches between play and globe
// mode. The main view calls update and render once per frame. Its play
// pieces reach each other through it (their PlayOutlets); it reaches the
// application through the SceneOutlets the application hands it.
#pragma once

#include <memory>

#include "CircleMarkers.h"
#include "CurrentTouches.h"
#include "EmoticonMgr.h"
#include "GlobeController.h"
#include "MusicBoxVisuals.h"
#include "PSLCountdown.h"
#include "Petal.h"
#include "PlayOutlets.h"
#include "SGCamera.h"
#include "SGRenderObject.h"
#include "SGUIElement.h"
#include "TouchRecordQueue.h"
#include "ValveVisuals.h"

class PSLRuruBridgeDelegateImpl;
class PSLSceneTrace;
class SceneOutlets;

class PSLController final : public PlayOutlets {
public:
    enum { kGlobeMode = 1, kPlayMode = 2 };

    // The application's controller, made on first use and never destroyed.
    static PSLController& getInstance();
    // Tests make their own; the application uses getInstance().
    PSLController();
    ~PSLController() override;
    PSLController(const PSLController&) = delete;
    PSLController& operator=(const PSLController&) = delete;

    // The application this controller reports to (null: the idle outlets).
    void setAppOutlets(SceneOutlets* outlets);
    SceneOutlets& appOutlets() const;

    void initOnLoad();
    // Gives the product bridge (when one exists) the delegate that passes the
    // engine's note events to the markers and the music box.
    void afterSplashScreen();
    void update(float dt);
    void render();
    // Takes the touches of a touch event; the next update reads every
    // change since the last one (TouchRecordQueue).
    void touchEvent(CurrentTouches& touches);

    void goGlobeMode();
    void goPlayMode();
    void goJudgeSongMode();
    void goObserveJudgeSongMode();
    void goPerformerObserveSongMode();
    void terminateArenaSession();
    // From the Arena (globe mode) only: the performance screen.
    void goPerformSongMode();
    // The play view in a performance: the countdown, the song's markers
    // and the music box, in whatever mode the controller was.
    void performCurrentSong();
    void practiceCurrentSong();
    void previewCurrentSong();
    // Free play, whatever the markers and the song modes were: the player's
    // touches sound the instrument again.
    void enterFreePlay();
    void enterInstrument();
    // The play pieces' outlets: each passes its move to the piece it concerns.
    void slidePetalTo(float x, float y) override;
    void setOctaveMode(int octave) override;
    void setOctaveMarker(int octave) override;
    const PSLPrefs* playPrefs() const override;
    void playerCommentUpdate(const char* text);
    void rootChanged() {}
    bool isUserBusy() const;

    int getMode() const { return mode; }
    bool isLoaded() const { return loaded; }
    bool isPerforming() const { return perform; }
    bool isPracticing() const { return practice; }
    bool isPreviewing() const { return preview; }
    bool isGlobeLoaded() const { return globeLoaded; }
    const PSLCountdown& countdown() const { return countdownState; }
    // The countdown digit the overlay shows (0 for "3", 1 for "2", 2 for
    // "1"), or -1 while no countdown shows.
    int countdownDigitShown() const;
    PSLRuruBridgeDelegateImpl* getBridgeDelegate() const { return bridgeDelegate.get(); }

    // The shared play-mode textures (0 until initOnLoad, or when one failed).
    unsigned woodTexture = 0;
    unsigned backgroundTexture = 0;
    unsigned petalTexture = 0;
    unsigned glowTexture = 0;
    EmoticonMgr emoticons;
    SGLight light;
    SGCamera camera{};
    Petal petal;
    CircleMarkers markers;
    MusicBoxVisuals musicBox;
    ValveVisuals valves;
    GlobeController globe;

    // Written by the main controller and the performance browser; they hold
    // the Arena prompts back (isUserBusy).
    bool judgeRequested = false;
    bool uploadPending = false;
    bool screenShown = false;
    bool idEntryActive = false;

    // Tests only: hears the scene calls of every frame.
    PSLSceneTrace* sceneTrace = nullptr;

private:
    void doTouchEvents();
    void doTouchEvent(const CurrentTouches& touches);
    void loadGlobeOnce();
    void renderCountdown();

    SceneOutlets* m_app = nullptr;
    int mode = 0; // kGlobeMode or kPlayMode once loaded
    bool loaded = false;
    std::unique_ptr<PSLRuruBridgeDelegateImpl> bridgeDelegate;
    bool perform = false;
    PSLCountdown countdownState;
    bool practice = false;
    bool preview = false;
    unsigned countdownTexture = 0;
    SGUIElement countdownFrame;
    SGUIElement countdownDigits[3]; // in the order shown: "3", "2", "1"
    bool globeLoaded = false;
    bool visualsLoaded = false;
    bool instrumentEntered = false;
    TouchRecordQueue pendingTouches;
};
