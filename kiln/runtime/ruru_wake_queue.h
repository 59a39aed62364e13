// The shreds waiting for a time, in the order they wake: wake time first,
// then the order in which they were scheduled.
//
// Shreds scheduled one after another for the same wake time share a group,
// a list in scheduling order: shreds of one period that woke together sleep
// again together, so ten thousand shreds of a hundred periods make a
// hundred groups, and scheduling one costs an append. The groups wait in a
// min-heap by (wake time, scheduling number of their first shred); a shred
// joins the newest group only, so every shred of a group comes after every
// shred of an earlier group of the same time, and the groups' order is the
// shreds' order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ruru_def.h"

struct Ruru_VM_Shred;

struct Ruru_Wake_Group {
    t_RRTIME wake = 0;
    uint64_t seq = 0;                    // its first shred's scheduling number
    std::vector<Ruru_VM_Shred*> shreds;  // in scheduling order; null where one was taken out
    size_t first = 0;                    // the first shred still in it
    size_t live = 0;                     // shreds still in it
    size_t stacks_readied = 0;           // the shreds before it have had their stack tops readied
    size_t records_readied = 0;          // and those before this one their records
    size_t heap_slot = 0;
};

class Ruru_Wake_Queue {
public:
    Ruru_Wake_Queue();
    ~Ruru_Wake_Queue();

    bool empty() const { return m_heap.empty(); }
    // The next shred to wake; null when none waits.
    Ruru_VM_Shred* front() const
    {
        if (m_heap.empty()) return nullptr;
        const Ruru_Wake_Group* g = m_heap.front();
        return g->shreds[g->first];
    }
    // Adds the shred by its wake_time and wake_seq (which must exceed every
    // scheduling number the queue holds).
    void push(Ruru_VM_Shred* shred);
    // Takes out the front shred, and readies the memory of those that wake
    // soon after it.
    Ruru_VM_Shred* pop();
    void remove(Ruru_VM_Shred* shred);
    // Every shred in it, in no particular order.
    void collect(std::vector<Ruru_VM_Shred*>& out) const;

private:
    Ruru_Wake_Group* new_group(t_RRTIME wake, uint64_t seq);
    void drop_group(Ruru_Wake_Group* g);
    void sift_up(size_t slot, Ruru_Wake_Group* g);
    void sift_down(size_t slot, Ruru_Wake_Group* g);
    static constexpr size_t k_compact_after = 1024;
    void compact(Ruru_Wake_Group* g);
    void ready_ahead(Ruru_Wake_Group* g);
    static void ready_batch(Ruru_Wake_Group* g, size_t& readied, size_t from, void (*ready)(const Ruru_VM_Shred*));
    void place(size_t slot, Ruru_Wake_Group* g)
    {
        m_heap[slot] = g;
        g->heap_slot = slot;
    }

    std::vector<Ruru_Wake_Group*> m_heap;
    std::vector<std::unique_ptr<Ruru_Wake_Group>> m_groups; // every group made
    std::vector<Ruru_Wake_Group*> m_spare;                  // emptied groups, kept with their room
    Ruru_Wake_Group* m_newest = nullptr;                    // the group made last, while it holds shreds
};
