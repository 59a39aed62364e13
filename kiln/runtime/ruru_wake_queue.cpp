// The wake queue: groups of shreds due at one time, in a min-heap by
// (wake time, scheduling number).
#include "ruru_wake_queue.h"

#include "ruru_vm.h"

#include <algorithm>

namespace {

bool before(const Ruru_Wake_Group* a, const Ruru_Wake_Group* b)
{
    return a->wake < b->wake || (a->wake == b->wake && a->seq < b->seq);
}

// A shred that wakes touches its record and the tops of its two stacks,
// all long out of cache, the stacks' page also out of the processor's
// address translations: misses one after the other, the larger part of a
// wake. They are asked for ahead, in two stages, the second reading only
// what the first brought in: the records, then the stack tops. Each stage
// asks for a batch of shreds at once, so that the processor looks up
// their pages' translations together instead of one wake after another.
constexpr size_t k_ready_distance = 4;
constexpr size_t k_ready_batch = 16;

// A prefetch the compiler keeps: it drops __builtin_prefetch of an address
// read through pointers.
[[gnu::always_inline]] inline void ready_line(const void* at)
{
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" ::"m"(*static_cast<const char*>(at)));
#else
    __builtin_prefetch(at);
#endif
}

void ready_record(const Ruru_VM_Shred* s)
{
    const char* at = reinterpret_cast<const char*>(s);
    for (size_t line = 0; line < sizeof(Ruru_VM_Shred); line += 64) ready_line(at + line);
}

void ready_stack_tops(const Ruru_VM_Shred* s)
{
    // The frame's variables lie below the memory stack's top; the operand
    // stack is pushed at its top and popped below it.
    const t_RRBYTE* mem = s->mem->sp;
    const t_RRBYTE* reg = s->reg->sp;
    if (!mem || !reg) return; // stacks not made yet
    ready_line(mem - sizeof(t_RRUINT));
    ready_line(mem);
    ready_line(reg - sizeof(t_RRUINT));
    ready_line(reg);
}

} // namespace

Ruru_Wake_Queue::Ruru_Wake_Queue() { m_heap.reserve(256); }

Ruru_Wake_Queue::~Ruru_Wake_Queue() = default;

Ruru_Wake_Group* Ruru_Wake_Queue::new_group(t_RRTIME wake, uint64_t seq)
{
    Ruru_Wake_Group* g;
    if (!m_spare.empty()) {
        g = m_spare.back();
        m_spare.pop_back();
    } else {
        m_groups.push_back(std::make_unique<Ruru_Wake_Group>());
        g = m_groups.back().get();
        m_spare.reserve(m_groups.size()); // giving a group back never allocates
    }
    g->wake = wake;
    g->seq = seq;
    g->shreds.clear();
    g->first = 0;
    g->live = 0;
    g->stacks_readied = g->records_readied = 0;
    m_heap.push_back(g);
    sift_up(m_heap.size() - 1, g);
    return g;
}

void Ruru_Wake_Queue::drop_group(Ruru_Wake_Group* g)
{
    if (m_newest == g) m_newest = nullptr;
    const size_t slot = g->heap_slot;
    Ruru_Wake_Group* last = m_heap.back();
    m_heap.pop_back();
    if (slot < m_heap.size()) {
        // The last group fills the hole and moves whichever way its key needs.
        if (slot > 0 && before(last, m_heap[(slot - 1) / 2])) sift_up(slot, last);
        else sift_down(slot, last);
    }
    m_spare.push_back(g);
}

void Ruru_Wake_Queue::sift_up(size_t slot, Ruru_Wake_Group* g)
{
    while (slot > 0) {
        const size_t parent = (slot - 1) / 2;
        if (!before(g, m_heap[parent])) break;
        place(slot, m_heap[parent]);
        slot = parent;
    }
    place(slot, g);
}

void Ruru_Wake_Queue::sift_down(size_t slot, Ruru_Wake_Group* g)
{
    const size_t n = m_heap.size();
    for (;;) {
        size_t child = 2 * slot + 1;
        if (child >= n) break;
        if (child + 1 < n && before(m_heap[child + 1], m_heap[child])) child++;
        if (!before(m_heap[child], g)) break;
        place(slot, m_heap[child]);
        slot = child;
    }
    place(slot, g);
}

void Ruru_Wake_Queue::push(Ruru_VM_Shred* shred)
{
    Ruru_Wake_Group* g = m_newest;
    if (!g || g->wake != shred->wake_time) g = m_newest = new_group(shred->wake_time, shred->wake_seq);
    shred->wake_group = g;
    shred->wake_index = g->shreds.size();
    g->shreds.push_back(shred);
    g->live++;
}

Ruru_VM_Shred* Ruru_Wake_Queue::pop()
{
    Ruru_Wake_Group* g = m_heap.front();
    Ruru_VM_Shred* shred = g->shreds[g->first];
    shred->wake_group = nullptr;
    if (--g->live == 0) {
        drop_group(g);
        return shred;
    }
    do g->first++;
    while (!g->shreds[g->first]);
    ready_ahead(g);
    // Shreds that yield keep their group from emptying: its taken front is
    // let go once it is half the list.
    if (g->first >= k_compact_after && 2 * g->first >= g->shreds.size()) compact(g);
    return shred;
}

void Ruru_Wake_Queue::ready_ahead(Ruru_Wake_Group* g)
{
    // The group's shreds wake one after another from `first`; those taken
    // out are null. The stack tops are readied up to a batch past `first`
    // and a few more, the records up to a batch further.
    const size_t stacks_from = g->first + k_ready_distance;
    ready_batch(g, g->stacks_readied, stacks_from, ready_stack_tops);
    ready_batch(g, g->records_readied, stacks_from + k_ready_distance + k_ready_batch, ready_record);
}

void Ruru_Wake_Queue::ready_batch(Ruru_Wake_Group* g, size_t& readied, size_t from,
                                  void (*ready)(const Ruru_VM_Shred*))
{
    const size_t n = g->shreds.size();
    if (readied >= from + k_ready_distance || readied >= n) return;
    const size_t to = std::min(n, from + k_ready_distance + k_ready_batch);
    for (size_t i = std::max(readied, from); i < to; i++)
        if (g->shreds[i]) ready(g->shreds[i]);
    readied = to;
}

void Ruru_Wake_Queue::compact(Ruru_Wake_Group* g)
{
    size_t to = 0;
    for (size_t i = g->first; i < g->shreds.size(); i++) {
        Ruru_VM_Shred* s = g->shreds[i];
        if (s) s->wake_index = to;
        g->shreds[to++] = s;
    }
    g->shreds.resize(to);
    g->first = 0;
    g->stacks_readied = g->records_readied = 0;
}

void Ruru_Wake_Queue::remove(Ruru_VM_Shred* shred)
{
    Ruru_Wake_Group* g = shred->wake_group;
    shred->wake_group = nullptr;
    g->shreds[shred->wake_index] = nullptr;
    if (--g->live == 0) {
        drop_group(g);
        return;
    }
    while (!g->shreds[g->first]) g->first++;
}

void Ruru_Wake_Queue::collect(std::vector<Ruru_VM_Shred*>& out) const
{
    for (const Ruru_Wake_Group* g : m_heap)
        for (size_t i = g->first; i < g->shreds.size(); i++)
            if (g->shreds[i]) out.push_back(g->shreds[i]);
}
