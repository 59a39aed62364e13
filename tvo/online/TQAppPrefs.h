// Base of the application's preferences: what they add to the saved usage
// statistics, and a hook for after they are loaded.
#pragma once

#include <optional>

#include "TQPersistable.h"
#include "TQSessionStats.h"

class TQAppPrefs : public TQPersistable
{
public:
    // Entries merged into the session record at termination; none in the base.
    virtual std::optional<TQStatsRecord> getStatsAddendum() { return std::nullopt; }
    // Called after the preferences file has been loaded.
    virtual void prefsLoaded() {}
};
