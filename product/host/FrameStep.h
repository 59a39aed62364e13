// The main loop's time step: each animated frame updates by the media time
// since the previous update, except the first frame and frames after a
// stall, which update by one timer period.
#pragma once

class Clock;

class FrameStep {
public:
    // One timer period as the update receives it (1/30 narrowed to a float).
    static constexpr float kDefaultStep = 1.0f / 30.0f;
    // Steps longer than this (a stall) fall back to the default step.
    static constexpr double kMaxStep = 1.0;

    explicit FrameStep(const Clock& clock) : m_clock(clock) {}

    // The step for this frame's update. Reads the clock once for the step and
    // once more after it, so the next step starts where this update began.
    float next();

    // The next frame counts as a first frame again.
    void reset() { time1 = -1.0; }

    double time1 = -1.0; // clock reading after the previous step; -1: none yet
    double time2 = 0.0;  // clock reading at the start of this frame
    float frameRate = kDefaultStep;

private:
    const Clock& m_clock;
};
