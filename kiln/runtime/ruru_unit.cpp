// Compiled units: their uses, the list of those whose last use has gone, and
// the destruction of a unit's records together.
#include "ruru_unit.h"

#include <unordered_set>

#include "ruru_type.h"

namespace {

// Units whose last use went, pushed from any thread, taken by the machine.
std::atomic<Ruru_Unit*> g_unused{nullptr};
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
    if (m_kept) records.forget();
    else free_records();
    if (m_newer) m_newer->m_older = m_older;
    else g_newest = m_older;
    if (m_older) m_older->m_newer = m_newer;
}

void Ruru_Unit::unuse()
{
    if (m_uses.fetch_sub(1, std::memory_order_acq_rel) != 1 || m_kept) return;
    if (m_waiting.exchange(true, std::memory_order_acq_rel)) return;
    Ruru_Unit* head = g_unused.load(std::memory_order_relaxed);
    do {
        m_next_unused = head;
    } while (!g_unused.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

void Ruru_Unit::free_records()
{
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
    if (!g_unused.load(std::memory_order_relaxed)) return;
    Ruru_Unit* unit = g_unused.exchange(nullptr, std::memory_order_acquire);
    while (unit) {
        Ruru_Unit* next = unit->m_next_unused;
        unit->m_waiting.store(false, std::memory_order_relaxed);
        // A use taken since it was listed lists it again when it goes.
        if (unit->m_uses.load(std::memory_order_acquire) == 0 && !unit->m_kept) delete unit;
        unit = next;
    }
}

void rr_free_all_units()
{
    g_unused.store(nullptr, std::memory_order_relaxed);
    while (g_newest) delete g_newest;
}
