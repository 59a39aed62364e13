// Element creation for auto-loaded lists, and lookup by id.
#include "TQAutoLoadArray.h"
#include "TQLog.h"

#include <cstdio>
#include <cstdlib>

TQRecordArray* TQAutoLoadArray::createObjectsForArray(std::int32_t count, const char*)
{
    objects.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        std::shared_ptr<TQPersistable> element = newObjectForArray();
        if (!element) {
            // A list class that cannot make its elements is a programming error.
            TQ_tell("newObject");
            std::abort();
        }
        objects.push_back(std::move(element));
    }
    return &objects;
}

std::shared_ptr<TQNamedID> TQAutoLoadNamedObjects::getObjectByID(std::uint32_t objID) const
{
    for (const auto& element : objects)
        if (auto named = std::dynamic_pointer_cast<TQNamedID>(element); named && named->objID == objID)
            return named;
    return nullptr;
}
