// The derived sample's starting contents and its element factory.
#include "TQPropertyListSamples.h"

#include <memory>

// Fills the sample's array with three numbered elements, and replaces them with default ones for
// the introspector to fill.
derivedClassForIntrospectorTest::derivedClassForIntrospectorTest()
{
    for (std::uint32_t i = 1; i <= 3; ++i) {
        auto element = std::make_shared<baseClassForIntrospectorTest>();
        element->uint32Value = i;
        element->floatValue = 12.0f * static_cast<float>(i - 1);
        aMutableArray.push_back(element);
    }
}

TQRecordArray* derivedClassForIntrospectorTest::createObjectsForArray(std::int32_t count, const char*)
{
    // Without this, loading two records would leave five elements, the first three being the
    // constructor's.
    aMutableArray.clear();
    for (std::int32_t i = 0; i < count; ++i)
        aMutableArray.push_back(std::make_shared<baseClassForIntrospectorTest>());
    return &aMutableArray;
}
