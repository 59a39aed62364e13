// The octave valves' touch table.
#include "ValveTouches.h"

#include <algorithm>

// Counts the touches inside each valve's region and reports a press only when one valve alone is
// touched.
ValvePress ValveVisuals_pressForTouches(const CurrentTouches& touches)
{
    int onUpper = 0, onLower = 0;
    // Keeps the index inside the fixed touch array, whatever count says.
    int count = std::clamp(touches.count, 0, CurrentTouches::kMaxTouches);
    for (int i = 0; i < count; ++i) {
        const CurrentTouches::Touch& t = touches.touches[i];
        if (t.x >= kValveMaxX)
            continue;
        if (t.y > kUpperValveTop && t.y < kUpperValveBottom)
            ++onUpper;
        if (t.y > kLowerValveTop && t.y < kLowerValveBottom)
            ++onLower;
    }
    ValvePress press;
    // Touches at y = 80 and y = 200 hit both valves and cancel to state 0.
    if (onUpper > 0 && onLower == 0) {
        press.upper = true;
        press.state = -1;
    } else if (onLower > 0 && onUpper == 0) {
        press.lower = true;
        press.state = 1;
    }
    return press;
}
