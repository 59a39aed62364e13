// Reference-counted engine objects: the counted base, the deleter, and the
// base of every object a language program can hold.
#pragma once

#include <atomic>
#include <vector>

#include "ruru_def.h"

struct Ruru_Type;
struct Ruru_Func;
struct Ruru_VM_Shred;
struct Ruru_VM;

// Counted base of every engine object and engine record.
//
// Counts start at 0; `add_ref` adds a holder and `release` drops one, deleting
// the object when the count goes from 1 to 0. The count is atomic because one
// path legitimately crosses threads: an event posted to the machine's queue
// from another thread holds a count until the machine has broadcast it.
// Such objects are marked `shared`; every other count changes on the
// machine's thread only.
struct Ruru_VM_Object {
    Ruru_VM_Object() { init_ref(); }
    virtual ~Ruru_VM_Object() = default;

    Ruru_VM_Object(const Ruru_VM_Object&) = delete;
    Ruru_VM_Object& operator=(const Ruru_VM_Object&) = delete;

    void init_ref();
    void add_ref();
    void release();
    void lock() { m_locked = true; }

    // The same for the machine's own hot paths (a call holding the object
    // its method runs on), inline: a plain increment and decrement where no
    // other thread counts the object, the atomic ones where one may. The
    // object already has a holder, so the first count's log line is not
    // needed; a count that goes to zero goes through `release`.
    void add_ref_here()
    {
        if (m_shared) return add_ref();
        m_ref_count.store(m_ref_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void release_here()
    {
        const t_RRUINT count = m_ref_count.load(std::memory_order_relaxed);
        if (m_shared || count <= 1) return release();
        m_ref_count.store(count - 1, std::memory_order_relaxed);
    }

    t_RRUINT ref_count() const { return m_ref_count.load(std::memory_order_relaxed); }
    bool locked() const { return m_locked; }

    // Special objects (built-in types, the audio roots) are locked; while locks
    // are in effect, releasing one to zero is an internal error.
    static void lock_all();
    static void unlock_all();
    // Atomic: the machine's shut-down clears it on the host's thread while
    // the render thread may still be releasing objects.
    static std::atomic<bool> our_locks_in_effect;

    std::atomic<t_RRUINT> m_ref_count;
    bool m_locked;
    bool m_shared = false; // counted from other threads too (see above)
};

// Deletes objects whose count reached zero.
struct Ruru_VM_Alloc {
    static Ruru_VM_Alloc* instance();
    void free_object(Ruru_VM_Object* obj);

private:
    Ruru_VM_Alloc() = default;
    static Ruru_VM_Alloc* our_instance;
};

// An object's own copy of its class's member-function table.
struct Ruru_Obj_VTable {
    std::vector<Ruru_Func*> funcs; // not counted
};

// Base of every object a language program can hold.
struct Ruru_Object : Ruru_VM_Object {
    Ruru_Object();
    ~Ruru_Object() override;

    Ruru_Obj_VTable* vtable;
    Ruru_Type* type_ref; // counted
    t_RRUINT size;       // bytes of the data block
    t_RRBYTE* data;      // members at the offsets the type system assigned
};

// Takes a counted reference: adds to the new value before releasing the old.
template <class T>
inline void rr_assign_ref(T*& slot, T* value)
{
    if (value) value->add_ref();
    T* old = slot;
    slot = value;
    if (old) old->release();
}

// Readable most-derived class name of an engine object (for log lines).
const char* rr_class_name(const Ruru_VM_Object* obj);
