// Lists the introspector fills from a property-list array: a TQAutoLoadArray
// keeps its elements under the property "objects" and makes new ones through
// newObjectForArray; TQAutoLoadNamedObjects adds lookup by id.
#pragma once

#include <cstdint>
#include <memory>

#include "TQNamedID.h"
#include "TQPersistable.h"

class TQAutoLoadArray : public TQPersistable, public TQAutoLoadObject
{
public:
    TQRecordArray objects;

    void declareProperties(TQPropertyList& list) override { list.add("objects", objects); }
    // Empties `objects` and appends `count` new elements (the name is not looked at).
    TQRecordArray* createObjectsForArray(std::int32_t count, const char* arrayName) override;
    // One new element; every list class overrides it.
    virtual std::shared_ptr<TQPersistable> newObjectForArray() { return nullptr; }
};

class TQAutoLoadNamedObjects : public TQAutoLoadArray
{
public:
    // The first element with this id, in list order; null when none has it.
    std::shared_ptr<TQNamedID> getObjectByID(std::uint32_t objID) const;
};

// A list whose elements are records of class Item.
template <class Item>
class TQNamedObjectsOf : public TQAutoLoadNamedObjects
{
public:
    std::shared_ptr<TQPersistable> newObjectForArray() override { return std::make_shared<Item>(); }
};
