// What the static variables of one compiled unit's classes hold, for a
// unit that no code runs any more: whether anything else reaches an object
// of the unit, and letting it all go when nothing does.
#pragma once

#include "ruru_type.h"

class Ruru_Unit;

struct Ruru_Statics_Look {
    bool any_static_objects = false; // the unit's classes have object-typed statics
    long walked = 0;                 // objects reached from them
    bool let_go = false;             // they were let go
};

// Walks the objects the statics of the unit's classes reach through object
// members and object arrays. Those that something else holds too (a count
// the walk did not meet: another file's variable or static, a shred's
// stack, a native object's own link) and all they reach stay reachable.
// When no object of one of the unit's types is among those, and the walk
// met every object the unit counts (`object_uses`), nothing outside can
// reach the unit any more: the statics and the links among what only they
// hold are cleared, and those objects go. Runs on the machine's thread
// between shreds.
Ruru_Statics_Look rr_look_at_statics(const Ruru_Record_Lists& records, const Ruru_Unit* unit, long object_uses);
