// One achievement of the user, and the list of them kept in achievements.txt.
#pragma once

#include "TQAutoLoadArray.h"
#include "TQNamedID.h"

class UserAchievement : public TQNamedID
{
public:
    std::uint32_t aid = 0;      // the id the server knows, 1 to 9
    std::uint32_t badgeId = 0;  // badge picture index: the position in the list
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::uint32_t completed = 0; // 1 when earned

    void declareProperties(TQPropertyList& list) override
    {
        TQNamedID::declareProperties(list);
        list.add("aid", aid);
        list.add("badgeId", badgeId);
        list.add("title", title);
        list.add("description", description);
        list.add("completed", completed);
    }
};

using UserAchievementList = TQNamedObjectsOf<UserAchievement>;
