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
//
// Its classes' static variables are reachable only through its code and
// its objects: once no code of the unit runs, objects that nothing but
// those statics holds keep the unit in use to no end (a class holding an
// instance of itself). When the unit's last code goes, the machine looks at
// what the statics hold (ruru_unit_statics.h) and lets it go when nothing
// else reaches any object of the unit; the unit goes with its last object.
// While something else does, it looks again from time to time.
#pragma once

#include <atomic>

#include "ruru_type.h"

class Ruru_Unit {
public:
    Ruru_Unit();
    Ruru_Unit(const Ruru_Unit&) = delete;
    Ruru_Unit& operator=(const Ruru_Unit&) = delete;

    // An object of one of its types; from any thread.
    void use() { m_uses.fetch_add(1, std::memory_order_relaxed); }
    // The last use gone, the unit waits to be freed; from any thread.
    void unuse();
    // Its top-level code body, or a shred running one of its code bodies.
    void use_code()
    {
        m_code_uses.fetch_add(1, std::memory_order_relaxed);
        use();
    }
    void unuse_code();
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
    friend void look_at_waiting_units();
    friend void rr_free_all_units();
    void free_records();
    void wait_to_be_freed();
    // Asks the machine to look at what the statics hold; the machine's look.
    void wait_for_a_look();
    void look(double now_seconds);
    void watch(bool on);

    std::atomic<long> m_uses{0};
    std::atomic<long> m_code_uses{0};        // part of m_uses
    std::atomic<bool> m_waiting{false};      // on the list of unused units
    std::atomic<bool> m_look_waiting{false}; // on the list of units to look at
    Ruru_Unit* m_next_to_look = nullptr;
    // Its classes have no object-typed statics: no look is ever needed.
    std::atomic<bool> m_no_static_objects{false};
    // A look found objects of the unit held from outside: the machine looks
    // again from time to time (machine's thread only).
    bool m_watched = false;
    double m_next_look_seconds = 0;
    bool m_kept = false;
    bool m_dying = false;
    Ruru_Unit* m_next_unused = nullptr;
    // Every live unit, oldest first.
    Ruru_Unit* m_older = nullptr;
    Ruru_Unit* m_newer = nullptr;
};

// Lets go of what only the statics of unused units hold, then frees the
// units whose last use has gone. The machine calls it between shreds; it
// must not run while a compile does.
void rr_free_unused_units();
// The compiler's end: every unit goes, newest first (a later unit may hold
// counts on an earlier one's records). Units kept for good leave their
// records to the type system's own end.
void rr_free_all_units();
// Whether `record` is one of the records of a unit being destroyed (for
// the records' destructors: such a count is not given back).
bool rr_record_doomed(const void* record);
