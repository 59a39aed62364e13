// The Arena globe view as the mode controller drives it. The globe itself
// (earth, judges, emoticons, session flow) is not built yet: this placeholder
// keeps only the session state, draws nothing and ignores touches, so that
// globe mode shows an empty screen until the Arena view replaces it.
#pragma once

struct CurrentTouches;

enum GlobeState {
    GLOBE_IDLE = 0,
    GLOBE_LOADING = 1,
    GLOBE_RESULTS = 12,
};

class GlobeController {
public:
    void initOnLoad() { m_loaded = true; }
    bool isLoaded() const { return m_loaded; }
    void update(float /*dt*/) {}
    void render() {}
    void touchEvent(const CurrentTouches& /*touches*/) {}

    // A start operation enters the loading state in its role; terminating or
    // cancelling returns to idle.
    void startJudgeSession() { m_state = GLOBE_LOADING; }
    void startObserveSession() { m_state = GLOBE_LOADING; }
    void startPerformerSession() { m_state = GLOBE_LOADING; }
    void terminateSession() { m_state = GLOBE_IDLE; }
    void simulateHitCancel() { m_state = GLOBE_IDLE; }

    void playerCommentUpdate(const char* /*text*/) {}
    void setNoteOn(float /*pitch*/) {}
    void setNoteOff() {}
    void playbackEnded() {}

    int sessionState() const { return m_state; }

private:
    int m_state = GLOBE_IDLE;
    bool m_loaded = false;
};
