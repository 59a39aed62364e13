// One judging of a performance, and the list of them with its update stamp.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "PerformanceMetaData.h"
#include "TQAutoLoadArray.h"
#include "TQNamedID.h"

class JudgingSessionMetaData : public TQNamedID
{
public:
    std::uint32_t song = 0;
    std::optional<std::string> songName;
    std::uint32_t timestamp = 0;
    std::optional<std::string> judge1Name, judge2Name, judge3Name;
    std::uint32_t judge1 = 0, judge2 = 0, judge3 = 0;
    float rating = 0.0f;

    // The performance it belongs to; set by the screens, never saved.
    const std::shared_ptr<PerformanceMetaData>& performance() const { return mPerformance; }
    void setPerformance(std::shared_ptr<PerformanceMetaData> performance) { mPerformance = std::move(performance); }

    void declareProperties(TQPropertyList& list) override
    {
        TQNamedID::declareProperties(list);
        list.add("song", song);
        list.add("songName", songName);
        list.add("timestamp", timestamp);
        list.add("judge1Name", judge1Name);
        list.add("judge2Name", judge2Name);
        list.add("judge3Name", judge3Name);
        list.add("judge1", judge1);
        list.add("judge2", judge2);
        list.add("judge3", judge3);
        list.add("rating", rating);
    }
    bool isEqual(const TQNamedID& other) const override { return tqSameRecord<JudgingSessionMetaData>(other, objID); }

private:
    std::shared_ptr<PerformanceMetaData> mPerformance;
};

class JudgingSessionList : public TQNamedObjectsOf<JudgingSessionMetaData>
{
public:
    void updateTimestamp() { mLastUpdate = std::chrono::system_clock::now(); }
    // Seconds from now to the last update: negative for a past one, 0 when never stamped.
    double age() const
    {
        if (!mLastUpdate)
            return 0.0;
        return std::chrono::duration<double>(*mLastUpdate - std::chrono::system_clock::now()).count();
    }

private:
    std::optional<std::chrono::system_clock::time_point> mLastUpdate;
};
