// Reference counting of engine objects: adding and releasing references,
// locking, and the deleter run when the last one goes.
#include "ruru_oo.h"

#include <cassert>
#include <cstdlib>
#include <typeinfo>

#include "ruru_errmsg.h"
#include "ruru_type.h"
#include "ruru_unit.h"
#include "ruru_vm.h"

std::atomic<bool> Ruru_VM_Object::our_locks_in_effect{true};
Ruru_VM_Alloc* Ruru_VM_Alloc::our_instance = nullptr;

const char* rr_class_name(const Ruru_VM_Object* obj)
{
    return mini_type(typeid(*obj).name());
}

void Ruru_VM_Object::init_ref()
{
    m_ref_count.store(0, std::memory_order_relaxed);
    m_locked = false;
}

void Ruru_VM_Object::add_ref()
{
    if (m_ref_count.fetch_add(1, std::memory_order_relaxed) == 0) {
        Ruru_VM_Alloc::instance();
        if (g_loglevel >= RR_LOG_ALL)
            EM_log(RR_LOG_ALL, "adding '%s' (0x%lx)...", rr_class_name(this),
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    }
}

void Ruru_VM_Object::release()
{
    t_RRUINT before = m_ref_count.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "m_ref_count > 0");
    if (before != 1) return;
    if (our_locks_in_effect && m_locked) {
        EM_error2(0, "internal error: releasing locked VM object!");
        assert(!"releasing locked VM object");
        std::abort();
    }
    Ruru_VM_Alloc::instance()->free_object(this);
}

void Ruru_VM_Object::lock_all()
{
    EM_log(RR_LOG_SYSTEM, "locking down special objects...");
    our_locks_in_effect = true;
}

void Ruru_VM_Object::unlock_all()
{
    EM_log(RR_LOG_SYSTEM, "unprotecting special objects...");
    our_locks_in_effect = false;
}

// Native classes keep state outside the object (buffers, tables) that only
// their destructor frees: run each class's native destructor, the object's
// own class first, while the object is still whole. Classes that share one
// namespace (array types and their parent) run it once.
static void run_native_destructors(Ruru_Object* object)
{
    const Ruru_Namespace* previous = nullptr;
    for (const Ruru_Type* t = object->type_ref; t; t = t->parent) {
        const Ruru_Namespace* info = t->info;
        if (!info || info == previous) continue;
        previous = info;
        if (info->dtor && info->dtor->native_func)
            reinterpret_cast<f_dtor>(info->dtor->native_func)(object, nullptr);
    }
}

// Member variables of object type that a program's class declares hold one
// count each (assignment adds it): they give it back with their object.
// Classes imported from native code manage their own members.
static void release_object_members(Ruru_Object* object)
{
    rr_each_object_member(object, [](t_RRBYTE* member) {
        auto* held = static_cast<Ruru_VM_Object*>(rr_load_ptr(member));
        rr_store_ptr(member, nullptr);
        if (held) held->release();
    });
}

Ruru_VM_Alloc* Ruru_VM_Alloc::instance()
{
    if (!our_instance) {
        our_instance = new Ruru_VM_Alloc;
        assert(our_instance != nullptr && "our_instance != NULL");
    }
    return our_instance;
}

void Ruru_VM_Alloc::free_object(Ruru_VM_Object* obj)
{
    assert(obj && obj->ref_count() == 0 && "obj && obj->m_ref_count == 0");
    if (g_loglevel >= RR_LOG_FINEST)
        EM_log(RR_LOG_FINEST, "freeing '%s' (0x%lx)...", rr_class_name(obj),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(obj)));
    if (auto* object = dynamic_cast<Ruru_Object*>(obj)) {
        run_native_destructors(object);
        release_object_members(object);
    }
    delete obj;
}

Ruru_Object::Ruru_Object() : vtable(nullptr), type_ref(nullptr), size(0), data(nullptr)
{
    Ruru_VM_Alloc::instance();
    if (g_loglevel >= RR_LOG_ALL)
        EM_log(RR_LOG_ALL, "adding '%s' (0x%lx)...", rr_class_name(this),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
}

Ruru_Object::~Ruru_Object()
{
    delete vtable;
    vtable = nullptr;
    if (type_ref) {
        Ruru_Type* t = type_ref;
        Ruru_Unit* unit = t->unit;
        type_ref = nullptr;
        t->release();
        if (unit) unit->unuse();
    }
    delete[] data;
    data = nullptr;
    size = 0;
}
