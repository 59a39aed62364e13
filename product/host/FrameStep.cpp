// The main loop's time step from the injectable clock.
#include "FrameStep.h"

#include "clock.h"

float FrameStep::next()
{
    time2 = m_clock.now();
    // A reading of exactly 0 is a real previous frame (a clock that starts at
    // 0), so only the -1 sentinel marks the first frame.
    if (time1 >= 0.0) {
        double step = time2 - time1;
        frameRate = step > kMaxStep ? kDefaultStep : static_cast<float>(step);
    } else {
        frameRate = kDefaultStep;
    }
    time1 = m_clock.now();
    return frameRate;
}
