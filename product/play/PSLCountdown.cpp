// The performance countdown, the slide zone and the busy rule of the mode controller.
#include "PSLCountdown.h"

#include <algorithm>

void PSLCountdown::update(float dt)
{
    if (!countdownActive)
        return;
    countdownTime -= dt;
    if (countdownTime < 0.0f)
        countdownActive = false;
}

int PSLCountdown::digitIndex() const
{
    return 2 - std::min(std::max(static_cast<int>(countdownTime), 0), 2);
}

bool PSLController_isUserBusy(const PSLBusyState& s)
{
    if (s.idEntryActive || s.judgeRequested || s.uploadPending || s.screenShown)
        return true;
    if (s.mode == 1)
        return !s.globeSessionIdle;
    if (s.mode == 2)
        return s.isAnimating;
    return true;
}
