// The wake-time min-heap of the shreduler: push, remove and the sift steps
// that keep wake-time-then-scheduling order.
#include "ruru_wake_heap.h"

#include "ruru_vm.h"

void Ruru_Wake_Heap::place(size_t slot, const Item& item)
{
    m_items[slot] = item;
    item.shred->heap_slot = static_cast<long>(slot);
}

void Ruru_Wake_Heap::sift_up(size_t slot, Item item)
{
    while (slot > 0) {
        size_t parent = (slot - 1) / 2;
        if (!(item.key < m_items[parent].key)) break;
        place(slot, m_items[parent]);
        slot = parent;
    }
    place(slot, item);
}

void Ruru_Wake_Heap::sift_down(size_t slot, Item item)
{
    const size_t n = m_items.size();
    for (;;) {
        size_t child = 2 * slot + 1;
        if (child >= n) break;
        if (child + 1 < n && m_items[child + 1].key < m_items[child].key) child++;
        if (!(m_items[child].key < item.key)) break;
        place(slot, m_items[child]);
        slot = child;
    }
    place(slot, item);
}

void Ruru_Wake_Heap::push(Ruru_VM_Shred* shred, Ruru_Wake_Key key)
{
    m_items.push_back(Item{key, shred});
    sift_up(m_items.size() - 1, Item{key, shred});
}

void Ruru_Wake_Heap::remove(Ruru_VM_Shred* shred)
{
    const size_t slot = static_cast<size_t>(shred->heap_slot);
    shred->heap_slot = -1;
    Item last = m_items.back();
    m_items.pop_back();
    if (slot == m_items.size()) return; // it was the last item
    // The last item fills the hole and moves whichever way its key needs.
    if (slot > 0 && last.key < m_items[(slot - 1) / 2].key) sift_up(slot, last);
    else sift_down(slot, last);
}
