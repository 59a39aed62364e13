// The touches of the current touch event, handed from the main view to the
// mode controller and the scene. Main thread only.
#pragma once

#include <cstdint>

struct CurrentTouches {
    static constexpr int kMaxTouches = 5;
    struct Touch {
        float x, y; // window points
        uint32_t reserved[2];
    };
    Touch touches[kMaxTouches] = {};
    int count = 0; // 0: no finger on the screen

    void clear() { count = 0; }
    // Appends a touch; a sixth simultaneous touch is ignored (false).
    bool add(float x, float y)
    {
        if (count >= kMaxTouches)
            return false;
        touches[count++] = {x, y, {0, 0}};
        return true;
    }
};
static_assert(sizeof(CurrentTouches::Touch) == 16);

extern CurrentTouches currentTouches;
