// An identified record: the server's unsigned 32-bit id and a display name.
// Songs, genres, creators, performances, judging sessions and users' statistics
// are kinds of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TQPersistable.h"

class TQNamedID : public TQPersistable
{
public:
    std::uint32_t objID = 0;
    std::optional<std::string> name;

    void declareProperties(TQPropertyList& list) override
    {
        list.add("objID", objID);
        list.add("name", name);
    }
    // The named-item interface of list screens.
    const std::optional<std::string>& getName() const { return name; }
    // Records that compare by id say so by overriding this.
    virtual bool isEqual(const TQNamedID& other) const { return this == &other; }
    std::size_t hash() const { return std::hash<std::uint32_t>()(objID); }
};

// Equal when `other` is a Record (or derived from it) with the same id.
template <class Record>
bool tqSameRecord(const TQNamedID& other, std::uint32_t objID)
{
    return dynamic_cast<const Record*>(&other) != nullptr && other.objID == objID;
}
