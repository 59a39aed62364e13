// The sample classes the library carries to show the introspector's rules: a
// base class with a field that is not a declared property, and a derived
// class with an auto-loaded array of base objects.
#pragma once

#include "TQPersistable.h"

class baseClassForIntrospectorTest : public TQPersistable
{
public:
    float floatValue = 0.0f;
    std::uint32_t uint32Value = 0;
    std::uint32_t hiddenUInt32Value = 0; // not a property: never saved

    void declareProperties(TQPropertyList& list) override
    {
        list.add("floatValue", floatValue);
        list.add("uint32Value", uint32Value);
    }
};

class derivedClassForIntrospectorTest : public baseClassForIntrospectorTest, public TQAutoLoadObject
{
public:
    TQRecordArray aMutableArray;
    std::uint32_t uint32DerivedValue = 0;
    std::optional<std::string> nsStringValue;

    // Starts with three base objects: (1, 0.0), (2, 12.0), (3, 24.0).
    derivedClassForIntrospectorTest();
    void declareProperties(TQPropertyList& list) override
    {
        baseClassForIntrospectorTest::declareProperties(list);
        list.add("aMutableArray", aMutableArray);
        list.add("uint32DerivedValue", uint32DerivedValue);
        list.add("nsStringValue", nsStringValue);
    }
    TQRecordArray* createObjectsForArray(std::int32_t count, const char* arrayName) override;
};
