// One Arena session as the network manager builds it and the globe draws
// it: three judges, the performer and the performance with its song. The
// manager and the globe share the record: whoever lets go last frees it.
#pragma once

#include <array>
#include <string>

struct JudgeInfo {
    int judgeId = 0; // not filled
    std::string name; // the judge's handle
    std::string countryId; // upper-case country code
    int iconId = 0; // the judge's current emoticon (100 at start)
    std::string comment; // the current live comment
    std::string level;
    float alignment = 0.0f;
    float posLat = 0.0f;
    float posLong = 0.0f;
    int finalScore = 0; // observed sessions only
    std::string finalComment; // observed sessions only
};

struct PerformerInfo {
    int performerId = 0; // not filled
    std::string name;
    std::string countryId;
    std::string level;
    int totalPerformances = 0; // not filled
    int totalChicken = 0; // not filled
    float posLat = 0.0f;
    float posLong = 0.0f;
    std::string dateStr; // observed sessions only
};

struct SongInfo {
    int performanceId = 0;
    int songId = 0;
    std::string name;
};

struct JudgeSession {
    static constexpr int kJudges = 3;

    int nrJudges = kJudges;
    std::array<JudgeInfo, kJudges> judges;
    PerformerInfo performer;
    SongInfo song;
    std::string sessionId;
    // The local user judges (slot 0 is theirs); false for a performer and
    // for an observed session.
    bool localIsJudge = false;
    // The local user takes part (judge or performer): the readiness check and
    // the live updates run only then.
    bool liveSession = false;
    // Observed sessions only: each judge's recorded events, lines of
    // "seconds\thandle\temoticon\tcomment" separated by "\n".
    std::array<std::string, kJudges> judgeEvents;
    bool hasJudgeEvents = false;

    // The first judge slot whose handle is `handle`, or -1.
    int slotOfJudge(const std::string& handle) const
    {
        for (int k = 0; k < nrJudges && k < kJudges; ++k)
            if (judges[k].name == handle)
                return k;
        return -1;
    }
};
