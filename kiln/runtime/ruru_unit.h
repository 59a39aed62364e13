// What one compiled file leaves to the machine: the type-system records made
// while it was compiled (its types, values, functions and namespaces), which
// its code bodies name without counts, and whatever else the compiler keeps
// for it (its syntax tree).
//
// A unit is in use while its top-level code body lives, while a shred runs
// one of its code bodies and while an object whose type is one of its
// records lives. When the last use goes the unit waits until the machine
// frees it between two shreds (rr_free_unused_units), when none of its
// instructions can be running; the compiler's end frees the rest. A unit
// whose names the global namespace took (a public class) is kept for good.
#pragma once

#include <atomic>

#include "ruru_type.h"

class Ruru_Unit {
public:
    Ruru_Unit();
    Ruru_Unit(const Ruru_Unit&) = delete;
    Ruru_Unit& operator=(const Ruru_Unit&) = delete;

    void use() { m_uses.fetch_add(1, std::memory_order_relaxed); }
    // The last use gone, the unit waits to be freed; from any thread.
    void unuse();
    // Frees a unit nothing has used (a file that did not compile) at once.
    void discard() { delete this; }
    void keep_for_good() { m_kept = true; }
    bool kept_for_good() const { return m_kept; }
    // While its records are being destroyed together: none of them gives
    // back a count it holds on another of them.
    bool dying() const { return m_dying; }

    Ruru_Record_Lists records;

protected:
    // Destroys the listed records, then the derived class what it keeps.
    virtual ~Ruru_Unit();

private:
    friend void rr_free_unused_units();
    friend void rr_free_all_units();
    void free_records();

    std::atomic<long> m_uses{0};
    std::atomic<bool> m_waiting{false}; // on the list of unused units
    bool m_kept = false;
    bool m_dying = false;
    Ruru_Unit* m_next_unused = nullptr;
    // Every live unit, oldest first.
    Ruru_Unit* m_older = nullptr;
    Ruru_Unit* m_newer = nullptr;
};

// Frees the units whose last use has gone. The machine calls it between
// shreds; it must not run while a compile does.
void rr_free_unused_units();
// The compiler's end: every unit goes, newest first (a later unit may hold
// counts on an earlier one's records). Units kept for good leave their
// records to the type system's own end.
void rr_free_all_units();
// Whether `record` is one of the records of a unit being destroyed (for
// the records' destructors: such a count is not given back).
bool rr_record_doomed(const void* record);
