// A user's statistics: the world rankings list users, and the main user's
// record is also the local progress store.
#pragma once

#include "TQAutoLoadArray.h"
#include "TQNamedID.h"

// Carries one user's counters and level texts, and binds each of them to a key spelt like the
// field. Counters start at 0 and texts at none, so a fresh record reads as a user without
// progress. A new field needs a line in declareProperties as well, or it is neither loaded nor
// saved with the others.
class UserStats : public TQNamedID
{
public:
    std::optional<std::string> countryCode;
    std::uint32_t tokens = 0;
    std::optional<std::string> performerLevelDescription;
    std::uint32_t performances = 0;
    std::uint32_t chickenExits = 0;
    std::optional<std::string> judgeLevelDescription;
    std::uint32_t performancesJudged = 0;
    std::uint32_t performancesBailed = 0;
    std::uint32_t alignmentValue = 0;
    std::uint32_t tokenPracticeCount = 0;
    std::uint32_t tokenJudgeSessionCount = 0;
    std::uint32_t playerLastPreview = 0;
    std::uint32_t playerLastPractice = 0;
    std::uint32_t playerARPerformances = 0;
    std::uint32_t playerARJudges = 0;

    void declareProperties(TQPropertyList& list) override
    {
        // Adds the inherited keys; without this call the record would be declared without them.
        TQNamedID::declareProperties(list);
        list.add("countryCode", countryCode);
        list.add("tokens", tokens);
        list.add("performerLevelDescription", performerLevelDescription);
        list.add("performances", performances);
        list.add("chickenExits", chickenExits);
        list.add("judgeLevelDescription", judgeLevelDescription);
        list.add("performancesJudged", performancesJudged);
        list.add("performancesBailed", performancesBailed);
        list.add("alignmentValue", alignmentValue);
        list.add("tokenPracticeCount", tokenPracticeCount);
        list.add("tokenJudgeSessionCount", tokenJudgeSessionCount);
        list.add("playerLastPreview", playerLastPreview);
        list.add("playerLastPractice", playerLastPractice);
        list.add("playerARPerformances", playerARPerformances);
        list.add("playerARJudges", playerARJudges);
    }
    // Only objID is handed over from this record, so its counters and texts play no part: a change
    // in tokens alone does not alter the result.
    bool isEqual(const TQNamedID& other) const override { return tqSameRecord<UserStats>(other, objID); }
};

using UserStatsList = TQNamedObjectsOf<UserStats>;
