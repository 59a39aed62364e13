// The language's event: shreds wait on it and are woken one at a time or
// all at once; other threads may ask the machine to broadcast it.
#pragma once

#include <deque>

#include "ruru_oo.h"
#include "util_thread.h"

struct Ruru_Event : Ruru_Object {
    Ruru_Event() { m_shared = true; } // queue_broadcast counts it from other threads
    ~Ruru_Event() override;

    void wait(Ruru_VM_Shred* shred, Ruru_VM* vm);
    void signal();
    void broadcast();
    t_RRUINT remove(Ruru_VM_Shred* shred);
    void queue_broadcast(); // any thread

    // Slot of `can_wait` in Event's member-function table; set when the class
    // registers. A native can_wait runs under the event's queue lock: it
    // must not signal, broadcast or wait on the event.
    static t_RRUINT our_can_wait;

    // What the queue allocates on its own while empty, in blocks: the
    // standard library's deque makes its map of eight node pointers and a
    // first 512-byte node when it is made (instantiate prices them).
    static constexpr size_t k_empty_queue_blocks[] = {8 * sizeof(void*), 512};

private:
    std::deque<Ruru_VM_Shred*> m_queue;
    XMutex m_queue_lock;
};
