// Compiled units: their uses, the list of those whose last use has gone, the
// looks at what their statics hold, and the destruction of a unit's records
// together.
#include "ruru_unit.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_set>
#include <vector>

#include "ruru_type.h"
#include "ruru_unit_statics.h"

namespace {

// Units whose last use went, pushed from any thread, taken by the machine.
std::atomic<Ruru_Unit*> g_unused{nullptr};
// Units whose statics the machine is to look at, likewise.
std::atomic<Ruru_Unit*> g_to_look{nullptr};
// Units whose objects something outside held at the last look; the
// soonest next look among them (machine's thread only).
std::vector<Ruru_Unit*> g_watched;
double g_soonest_look_seconds = 0;
// A watched unit is looked at again after a second, later when the walk
// is long: the looks take at most about a thousandth of the machine's time.
constexpr double k_look_interval_seconds = 1.0;
constexpr double k_seconds_per_walked_object = 1e-4;

double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The newest live unit; each links to the one made before it.
Ruru_Unit* g_newest = nullptr;
// The records of the unit being destroyed, while it is.
const std::unordered_set<const void*>* g_doomed = nullptr;

template <class T>
void forget_all(std::vector<T*>& list)
{
    for (T* record : list) {
        record->ctx_list = nullptr;
        record->unit = nullptr;
    }
    list.clear();
}

template <class T>
void doom(std::vector<T*>& list, std::unordered_set<const void*>& doomed, std::vector<Ruru_VM_Object*>& order)
{
    for (T* record : list) {
        record->ctx_list = nullptr;
        doomed.insert(record);
        order.push_back(record);
    }
    list.clear();
}

} // namespace

void Ruru_Record_Lists::forget()
{
    forget_all(types);
    forget_all(values);
    forget_all(funcs);
    forget_all(nspcs);
}

bool rr_record_doomed(const void* record) { return g_doomed && record && g_doomed->count(record) != 0; }

Ruru_Unit::Ruru_Unit() : m_older(g_newest)
{
    if (g_newest) g_newest->m_newer = this;
    g_newest = this;
}

Ruru_Unit::~Ruru_Unit()
{
    watch(false);
    if (m_kept) records.forget();
    else free_records();
    if (m_newer) m_newer->m_older = m_older;
    else g_newest = m_older;
    if (m_older) m_older->m_newer = m_newer;
}

void Ruru_Unit::unuse()
{
    if (m_uses.fetch_sub(1, std::memory_order_acq_rel) == 1 && !m_kept) wait_to_be_freed();
}

// The use given back is still held while a look is asked for: a unit is
// freed only once its uses are gone, so it is whole while it is listed.
void Ruru_Unit::unuse_code()
{
    const long code_before = m_code_uses.fetch_sub(1, std::memory_order_acq_rel);
    // The last code gone, objects of the unit may be all that is left, and
    // the statics all that holds them.
    if (!m_kept && code_before == 1 && !m_no_static_objects.load(std::memory_order_relaxed) &&
        m_uses.load(std::memory_order_relaxed) > 1)
        wait_for_a_look();
    if (m_uses.fetch_sub(1, std::memory_order_acq_rel) == 1 && !m_kept) wait_to_be_freed();
}

void Ruru_Unit::wait_to_be_freed()
{
    if (m_waiting.exchange(true, std::memory_order_acq_rel)) return;
    Ruru_Unit* head = g_unused.load(std::memory_order_relaxed);
    do {
        m_next_unused = head;
    } while (!g_unused.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

void Ruru_Unit::wait_for_a_look()
{
    if (m_look_waiting.exchange(true, std::memory_order_acq_rel)) return;
    Ruru_Unit* head = g_to_look.load(std::memory_order_relaxed);
    do {
        m_next_to_look = head;
    } while (!g_to_look.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

void Ruru_Unit::look(double now)
{
    const long uses = m_uses.load(std::memory_order_acquire);
    // Code that runs again asks for a look when it ends.
    if (uses == 0 || m_kept || m_code_uses.load(std::memory_order_acquire) != 0) {
        watch(false);
        return;
    }
    const Ruru_Statics_Look found = rr_look_at_statics(records, this, uses);
    if (!found.any_static_objects) m_no_static_objects.store(true, std::memory_order_relaxed);
    if (!found.any_static_objects || found.let_go) {
        watch(false);
        return;
    }
    m_next_look_seconds =
        now + std::max(k_look_interval_seconds, static_cast<double>(found.walked) * k_seconds_per_walked_object);
    watch(true);
}

void Ruru_Unit::watch(bool on)
{
    if (on == m_watched) return;
    m_watched = on;
    if (on) g_watched.push_back(this);
    else g_watched.erase(std::find(g_watched.begin(), g_watched.end(), this));
}

// The units asked for, then the watched units whose time has come.
void look_at_waiting_units()
{
    const bool asked = g_to_look.load(std::memory_order_relaxed) != nullptr;
    if (!asked && g_watched.empty()) return;
    const double now = now_seconds();
    if (!asked && now < g_soonest_look_seconds) return;
    if (asked) {
        Ruru_Unit* unit = g_to_look.exchange(nullptr, std::memory_order_acquire);
        while (unit) {
            Ruru_Unit* next = unit->m_next_to_look;
            unit->look(now);
            unit->m_look_waiting.store(false, std::memory_order_release);
            unit = next;
        }
    }
    // A look lets go of objects only: no unit is freed meanwhile.
    std::vector<Ruru_Unit*> due;
    for (Ruru_Unit* unit : g_watched)
        if (unit->m_next_look_seconds <= now) due.push_back(unit);
    for (Ruru_Unit* unit : due) unit->look(now);
    g_soonest_look_seconds = std::numeric_limits<double>::infinity();
    for (Ruru_Unit* unit : g_watched)
        g_soonest_look_seconds = std::min(g_soonest_look_seconds, unit->m_next_look_seconds);
}

void Ruru_Unit::free_records()
{
    // What the statics hold goes first, while every record is whole. None
    // of it is of this unit's types (such an object would have kept the
    // unit in use), so none of the unit's records goes with it.
    for (Ruru_Namespace* info : records.nspcs) rr_release_static_objects(info);
    // Counts between the unit's own records are not given back: every one of
    // them goes here, whatever its count, so cycles among them go too.
    // Counts they hold on records of the type system or of earlier units
    // are given back as usual.
    std::unordered_set<const void*> doomed;
    std::vector<Ruru_VM_Object*> order;
    doom(records.nspcs, doomed, order);
    doom(records.funcs, doomed, order);
    doom(records.values, doomed, order);
    doom(records.types, doomed, order);
    const auto* outer = g_doomed;
    g_doomed = &doomed;
    for (Ruru_VM_Object* record : order) delete record;
    g_doomed = outer;
}

void rr_free_unused_units()
{
    look_at_waiting_units();
    if (!g_unused.load(std::memory_order_relaxed)) return;
    Ruru_Unit* unit = g_unused.exchange(nullptr, std::memory_order_acquire);
    while (unit) {
        Ruru_Unit* next = unit->m_next_unused;
        unit->m_waiting.store(false, std::memory_order_relaxed);
        // A unit asked to be looked at meanwhile (a look that let go of
        // another unit's objects) is freed once that look is over.
        if (unit->m_look_waiting.load(std::memory_order_acquire)) unit->wait_to_be_freed();
        // A use taken since it was listed lists it again when it goes.
        else if (unit->m_uses.load(std::memory_order_acquire) == 0 && !unit->m_kept) delete unit;
        unit = next;
    }
}

void rr_free_all_units()
{
    g_unused.store(nullptr, std::memory_order_relaxed);
    g_to_look.store(nullptr, std::memory_order_relaxed);
    while (g_newest) delete g_newest;
    // Units list themselves as their records' objects go with them.
    g_unused.store(nullptr, std::memory_order_relaxed);
    g_to_look.store(nullptr, std::memory_order_relaxed);
}
