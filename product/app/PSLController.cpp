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
