// The Arena globe's own copy of the session it shows and the state of its
// flow: roles, judges, performer, presentation, performance, replay of an
// observed session and the final score. Main thread only.
#pragma once

#include "GlobeMath.h"

#include <array>
#include <string>
#include <vector>

struct Emoticon;

enum GlobeState {
    GLOBE_IDLE = 0,
    GLOBE_LOADING = 1,
    GLOBE_GATHERING = 3,
    GLOBE_PRESENT_JUDGES = 5,
    GLOBE_PRESENT_PERFORMER = 6,
    GLOBE_FADE_OUT = 7,
    GLOBE_FADE_IN = 8,
    GLOBE_PERFORMANCE = 9,
    GLOBE_GET_FINAL_SCORE = 10,
    GLOBE_FINAL_COMMENT = 11,
    GLOBE_RESULTS = 12,
};

struct JudgeSlot {
    std::string handle;
    std::string countryCode;
    const Emoticon* emoticon = nullptr; // the current emoticon, none when unknown
    std::string level;
    int alignment = 0;
    int iconFrame = 0;
    float iconFrameTime = 0;
    float latitude = 0, longitude = 0;
    Vector3 position; // on the earth, radius 100
    Vector3 normal; // unit
    int slot = 0;
    Vector3 seatPosition, seatNormal;
    bool seated = false;
    int finalScore = 0;
    std::string finalComment;
    float iconPulse = 0;
};

struct GlobePerformer {
    std::string handle;
    std::string countryCode;
    std::string level;
    float latitude = 0, longitude = 0;
    Vector3 point;
    std::string dateText; // observed sessions only
};

// One judge's recorded events of an observed session.
struct ReplayStream {
    std::vector<std::string> lines;
    size_t next = 0;
    double nextTime = 0;
    bool ended = true;
};

struct GlobeModel {
    static constexpr int kJudges = 3;

    int state = GLOBE_IDLE;
    bool localIsJudge = false;
    bool liveSession = false;
    int judgeCount = 0;
    std::array<JudgeSlot, kJudges> judges;
    GlobePerformer performer;
    std::string songName;

    // Presentation.
    int presentedIndex = 0;
    bool presented[4] = {}; // judges 0, 1, 2, the performer
    globe_math::EarthTurn earth;
    float dwell = 0;
    float turning = 0; // seconds since the earth's present target was set

    // Loading.
    float loadingAngle = 0;
    int judgesFound = 0;

    // Performance.
    float fade = 0;
    float panelCountdown = 0;
    bool panelOpen[kJudges] = {};
    bool commentVisible[kJudges] = {};
    bool performerPanel = false;
    float judgeHintTimer = 0, observerHintTimer = 0;
    bool hearted = false;
    bool pickerOpen = false;
    float shimmerAngle = 0;
    float noteBeamAngle = 0;

    // Playback.
    bool playbackStarted = false;
    double playbackStart = 0;
    float songTimeLeft = 0;
    int minutesShown = 0, secondsShown = 0;

    std::array<ReplayStream, kJudges> replay;

    // Final score.
    float sliderValue = 1; // kept between sessions
    int scoreDrawn = 0;
    bool showFinalScores = false;
    bool fingerDown = false;
    bool cancelPressed = false;
    bool alertMePressed = false;
    bool okPressed = false;

    bool newSession = false;

    bool isJudge() const { return localIsJudge && liveSession; }
    bool isPerformer() const { return !localIsJudge && liveSession; }
    bool isObserver() const { return !liveSession; }
};
