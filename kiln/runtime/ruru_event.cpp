// The language's event: waiting shreds, signal and broadcast, and a
// broadcast queued from another thread.
#include "ruru_event.h"

#include <cassert>

#include "ruru_errmsg.h"
#include "ruru_type.h"
#include "ruru_vm.h"

t_RRUINT Ruru_Event::our_can_wait = 0;

// Waiting shreds hold a count of their event, so an event can't be freed
// under a shred that still waits on it; the count goes on wake-up or removal.

Ruru_Event::~Ruru_Event() = default;

static bool event_can_wait(Ruru_Event* event, Ruru_VM_Shred* shred)
{
    if (!event->vtable || Ruru_Event::our_can_wait >= event->vtable->funcs.size()) return true;
    Ruru_Func* func = event->vtable->funcs[Ruru_Event::our_can_wait];
    if (!func || !func->code || !func->code->native_func) return true;
    Ruru_DL_Return result{};
    reinterpret_cast<f_mfun>(func->code->native_func)(event, nullptr, &result, shred);
    return result.v_int != 0;
}

void Ruru_Event::wait(Ruru_VM_Shred* shred, Ruru_VM* vm)
{
    EM_log(7, "shred '%d' wait on event '%x'...", shred->xid, static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    assert(shred->vm_ref == vm && "shred->vm_ref == vm");

    // The check and the joining are one step for `queue_broadcast`: another
    // thread that makes the event ready (a message arriving) either does so
    // before the check, which then lets the shred go on, or finds the shred
    // already queued and posts the wake-up.
    m_queue_lock.acquire();
    if (!event_can_wait(this, shred)) {
        m_queue_lock.release();
        rr_push_float(shred->reg->sp, shred->now);
        return;
    }
    shred->is_running = false;
    m_queue.push_back(shred);
    m_queue_lock.release();
    assert(shred->event == nullptr && "shred->event == NULL");
    shred->event = this;
    add_ref();
    vm->shreduler()->add_blocked(shred);
}

void Ruru_Event::signal()
{
    m_queue_lock.acquire();
    if (m_queue.empty()) {
        m_queue_lock.release();
        return;
    }
    Ruru_VM_Shred* shred = m_queue.front();
    m_queue.pop_front();
    m_queue_lock.release();

    Ruru_VM_Shreduler* sh = shred->vm_ref->shreduler();
    shred->event = nullptr;
    sh->remove_blocked(shred);
    sh->shredule(shred);
    rr_push_float(shred->reg->sp, sh->now_system);
    release(); // the woken shred's count; may free this event last
}

void Ruru_Event::broadcast()
{
    // Nobody waits: leave the count alone, so that broadcasting an event no
    // one holds yet does not free it.
    m_queue_lock.acquire();
    bool none = m_queue.empty();
    m_queue_lock.release();
    if (none) return;
    // Keep the event alive while its last waiter is woken.
    add_ref();
    for (;;) {
        m_queue_lock.acquire();
        bool empty = m_queue.empty();
        m_queue_lock.release();
        if (empty) break;
        signal();
    }
    release();
}

t_RRUINT Ruru_Event::remove(Ruru_VM_Shred* shred)
{
    t_RRUINT found = 0;
    m_queue_lock.acquire();
    std::deque<Ruru_VM_Shred*> kept;
    for (Ruru_VM_Shred* s : m_queue) {
        if (s == shred) {
            found++;
            s->event = nullptr;
        } else {
            kept.push_back(s);
        }
    }
    m_queue.swap(kept);
    m_queue_lock.release();
    if (found) {
        add_ref();
        for (t_RRUINT i = 0; i < found; i++) release();
        release();
    }
    return found ? 1 : 0;
}

void Ruru_Event::queue_broadcast()
{
    m_queue_lock.acquire();
    if (m_queue.empty()) {
        m_queue_lock.release();
        return;
    }
    Ruru_VM* vm = m_queue.front()->vm_ref;
    // The queued record holds a count until the machine has broadcast it.
    // It is taken while the waiting shred's own count still keeps the event
    // alive: once the lock is let go the shred may be woken or removed and
    // the event freed.
    add_ref();
    m_queue_lock.release();
    if (!vm->queue_event(this, 1)) release();
}
