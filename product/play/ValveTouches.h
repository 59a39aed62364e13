// The octave valves' touch table: which touches press which valve, and the
// valve state that the engine and the note markers receive.
#pragma once

#include "CurrentTouches.h"

// Touch regions of the two valves, screen points (edges excluded).
constexpr float kValveMaxX = 120.0f;
constexpr float kUpperValveTop = 36.0f, kUpperValveBottom = 125.0f;
constexpr float kLowerValveTop = 161.0f, kLowerValveBottom = 247.0f;

struct ValvePress {
    bool upper = false;
    bool lower = false;
    // -1 octave down (upper only), +1 octave up (lower only), 0 for both or neither.
    int state = 0;
};

// Reads the first count touches of the record (at most five).
ValvePress ValveVisuals_pressForTouches(const CurrentTouches& touches);
