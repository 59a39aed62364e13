// The countdown shown before a performance: three seconds, one digit a second.
#pragma once

class PSLCountdown {
public:
    static constexpr float kLength = 3.0f;

    void start()
    {
        countdownTime = kLength;
        countdownActive = true;
    }
    void cancel() { countdownActive = false; }
    // Runs the countdown down by dt seconds; it ends once below 0.
    void update(float dt);
    // Which digit shows: 0 for "3" while at least 2 s remain, 1 for "2", 2 for "1".
    int digitIndex() const;

    bool countdownActive = false;
    float countdownTime = 0.0f;
};

// Play-mode touches right of this window x move the instrument; the left
// side belongs to the valves.
constexpr float kSlideZoneLeft = 180.0f;
inline bool PSLController_isSlideTouch(float x) { return x > kSlideZoneLeft; }

// Whether the user is busy, so that Arena prompts wait. Mode 1 is the globe, 2 play.
struct PSLBusyState {
    bool idEntryActive = false;
    bool judgeRequested = false;
    bool uploadPending = false;
    bool screenShown = false;
    int mode = 2;
    bool globeSessionIdle = true; // globe mode: the globe's session state
    bool isAnimating = false;     // play mode: the main loop runs
};
bool PSLController_isUserBusy(const PSLBusyState& s);
