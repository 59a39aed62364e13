// Making an object of a language type: the record of its kind, its data,
// its constructors, and the unit-generator set-up.
#include "ruru_instantiate.h"

#include <cassert>
#include <new>

#include "ruru_errmsg.h"
#include "ruru_event.h"
#include "ruru_string.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ruru_unit.h"
#include "ruru_vm.h"

void (*g_object_ctor)(Ruru_Object*, void*, Ruru_VM_Shred*) = nullptr;
bool (*g_alloc_fails)(rr_alloc_site) = nullptr;

// Makes the string record.
Ruru_Object* (*g_make_string_record)() = rr_make_string_record;

static void out_of_memory(Ruru_Type* type)
{
    EM_printf("[ruru](VM): OutOfMemory: while instantiating object '%s'\n", type->c_name());
}

template <class T>
static T* make_record()
{
    return rr_alloc_fails(rr_alloc_record) ? nullptr : new (std::nothrow) T;
}

Ruru_Object* instantiate_and_initialize_object(Ruru_Type* type, Ruru_VM_Shred* shred)
{
    assert(type != nullptr && "type != NULL");
    assert(type->info != nullptr && "type->info != NULL");
    Ruru_VM* vm = shred ? shred->vm_ref : g_vm;
    Ruru_Object* object = nullptr;

    if (!type->ugen_info) {
        if (isa(type, t_event)) object = make_record<Ruru_Event>();
        else if (isa(type, t_string)) object = rr_alloc_fails(rr_alloc_record) ? nullptr : g_make_string_record();
        else if (isa(type, t_shred)) object = make_record<Ruru_VM_Shred>();
        else object = make_record<Ruru_Object>();
    } else {
        // Every analyzer class gets the analyzer record, with or without a
        // tock function: its members treat the object as one.
        const bool is_uana = type->ugen_info->tock || isa(type, t_uana);
        Ruru_UGen* ugen = is_uana ? make_record<Ruru_UAna>() : make_record<Ruru_UGen>();
        if (ugen) {
            if (vm && vm->shreduler()) ugen->alloc_v(vm->shreduler()->m_max_block_size);
            if (shred) {
                ugen->shred = shred;
                shred->add(ugen);
            }
        }
        object = ugen;
    }
    if (!object) {
        out_of_memory(type);
        return nullptr;
    }
    if (!initialize_object(object, type)) {
        delete object;
        return nullptr;
    }
    // Made for a running shred: a temporary until a holder takes a count.
    if (shred) shred->keep_temp(object);
    return object;
}

bool initialize_object(Ruru_Object* object, Ruru_Type* type)
{
    assert(type != nullptr && "type != NULL");
    assert(type->info != nullptr && "type->info != NULL");

    object->vtable =
        rr_alloc_fails(rr_alloc_vtable) ? nullptr : new (std::nothrow) Ruru_Obj_VTable(type->info->obj_v_table);
    if (!object->vtable) {
        out_of_memory(type);
        return false;
    }
    type->add_ref();
    object->type_ref = type;
    if (type->unit) type->unit->use();
    object->size = type->obj_size;
    if (object->size) {
        object->data = rr_alloc_fails(rr_alloc_data) ? nullptr : new (std::nothrow) t_RRBYTE[object->size]();
        if (!object->data) {
            out_of_memory(type);
            delete object->vtable;
            object->vtable = nullptr;
            return false;
        }
    }

    if (Ruru_UGen_Info* info = type->ugen_info) {
        auto* ugen = static_cast<Ruru_UGen*>(object);
        if (info->tick) {
            ugen->tick = info->tick;
            ugen->tickv = info->tickv;
        }
        if (info->pmsg) ugen->pmsg = info->pmsg;
        if (ugen->m_is_uana && info->tock) static_cast<Ruru_UAna*>(ugen)->tock = info->tock;
        ugen->alloc_multi_chan(info->num_ins, info->num_outs);
        for (t_RRUINT i = 0; i < ugen->m_multi_chan_size; i++) {
            auto* chan = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(t_ugen, ugen->shred));
            if (!chan) return false;
            ugen->m_multi_chan[i] = chan;
            chan->add_ref();
            // The owner link is not counted (a counted one would make a
            // cycle that is never freed); the owner clears it when it goes.
            chan->owner = ugen;
        }
    }
    return true;
}
