// The mode controller's scene forwarding; its modes and frame are built on top.
#include "PSLController.h"

PSLController& PSLController::getInstance()
{
    static PSLController* controller = new PSLController; // lives until the process ends
    return *controller;
}

void PSLController::slidePetalTo(float x, float y) { petal.setSlideToPos(x, y); }
void PSLController::setOctaveMode(int octave) { markers.setOctaveMode(octave); }
void PSLController::setOctaveMarker(int octave) { valves.setOctaveMarker(octave); }

// Placeholders until the modes land.
void PSLController::initOnLoad() {}
void PSLController::afterSplashScreen() {}
void PSLController::update(float /*dt*/) {}
void PSLController::render() {}
void PSLController::touchEvent(CurrentTouches& /*touches*/) {}
void PSLController::goGlobeMode() {}
void PSLController::goPlayMode() {}
void PSLController::goJudgeSongMode() {}
void PSLController::goObserveJudgeSongMode() {}
void PSLController::goPerformerObserveSongMode() {}
void PSLController::terminateArenaSession() {}
void PSLController::goPerformSongMode() {}
void PSLController::practiceCurrentSong() {}
void PSLController::previewCurrentSong() {}
void PSLController::enterInstrument() {}
void PSLController::playerCommentUpdate(const char* /*text*/) {}
bool PSLController::isUserBusy() const { return false; }
