// A recorded performance; its name is the song's name, also read and written
// as `songName`.
#pragma once

#include "TQAutoLoadArray.h"
#include "TQNamedID.h"

// Holds one performance and declares its keys on top of those of TQNamedID. Song and performer are
// kept as numeric ids next to their display names. The song's name has no field of its own: the
// accessors and the songName key all work on the inherited name, so there is no second copy to
// keep in step.
class PerformanceMetaData : public TQNamedID
{
public:
    std::uint32_t timestamp = 0;
    std::uint32_t song = 0;
    std::optional<std::string> performerName;
    std::uint32_t performer = 0;
    float rating = 0.0f;
    std::uint32_t numberOfJudgingSessions = 0;
    std::uint32_t defaultJudgingSession = 0;

    const std::optional<std::string>& songName() const { return name; }
    void setSongName(std::optional<std::string> value) { name = std::move(value); }

    void declareProperties(TQPropertyList& list) override
    {
        TQNamedID::declareProperties(list);
        list.add("timestamp", timestamp);
        list.add("song", song);
        // Both lambdas capture this, so they must not be called after the record is gone.
        list.addString("songName", [this] { return name; }, [this](std::optional<std::string> v) { name = std::move(v); });
        list.add("performerName", performerName);
        list.add("performer", performer);
        list.add("rating", rating);
        list.add("numberOfJudgingSessions", numberOfJudgingSessions);
        list.add("defaultJudgingSession", defaultJudgingSession);
    }
    bool isEqual(const TQNamedID& other) const override { return tqSameRecord<PerformanceMetaData>(other, objID); }
};

using PerformanceList = TQNamedObjectsOf<PerformanceMetaData>;
