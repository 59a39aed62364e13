// The shreds that wake earlier than the wake-time list's tail: a binary
// min-heap by (wake time, scheduling number). With the list it keeps one
// order: wake time first, then the order in which shreds were scheduled.
#pragma once

#include <cstdint>
#include <vector>

#include "ruru_def.h"

struct Ruru_VM_Shred;

struct Ruru_Wake_Key {
    t_RRTIME wake;
    uint64_t seq;
    bool operator<(const Ruru_Wake_Key& o) const { return wake < o.wake || (wake == o.wake && seq < o.seq); }
};

class Ruru_Wake_Heap {
public:
    Ruru_Wake_Heap() { m_items.reserve(256); }

    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    Ruru_VM_Shred* top() const { return m_items.front().shred; }
    const Ruru_Wake_Key& top_key() const { return m_items.front().key; }
    Ruru_VM_Shred* at(size_t i) const { return m_items[i].shred; }

    // The shred's heap slot is kept in the shred (heap_slot, -1 when out).
    void push(Ruru_VM_Shred* shred, Ruru_Wake_Key key);
    void remove(Ruru_VM_Shred* shred);

private:
    struct Item {
        Ruru_Wake_Key key;
        Ruru_VM_Shred* shred;
    };
    void place(size_t slot, const Item& item);
    void sift_up(size_t slot, Item item);
    void sift_down(size_t slot, Item item);

    std::vector<Item> m_items;
};
