// The mode controller: owns the play-mode scene (light, camera, Petal, note
// markers, music box, valves, countdown) and switches between play and globe
// mode. The main view calls update and render once per frame.
#pragma once

#include "CircleMarkers.h"
#include "MusicBoxVisuals.h"
#include "Petal.h"
#include "ValveVisuals.h"

struct CurrentTouches;

class PSLController {
public:
    static PSLController& getInstance();

    void initOnLoad();
    void afterSplashScreen();
    void update(float dt);
    void render();
    void touchEvent(CurrentTouches& touches);

    void goGlobeMode();
    void goPlayMode();
    void goJudgeSongMode();
    void goObserveJudgeSongMode();
    void goPerformerObserveSongMode();
    void terminateArenaSession();
    void goPerformSongMode();
    void practiceCurrentSong();
    void previewCurrentSong();
    void enterInstrument();
    void slidePetalTo(float x, float y);
    void setOctaveMode(int octave);
    void setOctaveMarker(int octave);
    void playerCommentUpdate(const char* text);
    void rootChanged() {}
    bool isUserBusy() const;

    Petal petal;
    CircleMarkers markers;
    MusicBoxVisuals musicBox;
    ValveVisuals valves;

private:
    PSLController() = default;
};
