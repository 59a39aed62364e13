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

namespace {

bool is_uana_type(const Ruru_Type* type)
{
    // Every analyzer class gets the analyzer record, with or without a
    // tock function: its members treat the object as one.
    return type->ugen_info->tock || isa(const_cast<Ruru_Type*>(type), t_uana);
}

// The record of the type's kind, not yet initialised; null when memory has run out.
Ruru_Object* make_object_record(const Ruru_Type* type)
{
    Ruru_Type* t = const_cast<Ruru_Type*>(type);
    if (type->ugen_info) return is_uana_type(type) ? make_record<Ruru_UAna>() : make_record<Ruru_UGen>();
    if (isa(t, t_event)) return make_record<Ruru_Event>();
    if (isa(t, t_string)) return rr_alloc_fails(rr_alloc_record) ? nullptr : g_make_string_record();
    if (isa(t, t_shred)) return make_record<Ruru_VM_Shred>();
    return make_record<Ruru_Object>();
}

// What a heap block for `bytes` takes: the allocator's header word, rounded
// up to its 16-byte granule, 32 bytes at least.
size_t heap_block(size_t bytes)
{
    const size_t block = (bytes + sizeof(size_t) + 15) / 16 * 16;
    return block < 32 ? 32 : block;
}

// The record of the type's kind with what its own constructor allocates.
size_t record_bytes(const Ruru_Type* type)
{
    Ruru_Type* t = const_cast<Ruru_Type*>(type);
    if (type->ugen_info) return heap_block(is_uana_type(type) ? sizeof(Ruru_UAna) : sizeof(Ruru_UGen));
    if (isa(t, t_event)) {
        size_t bytes = heap_block(sizeof(Ruru_Event));
        for (size_t block : Ruru_Event::k_empty_queue_blocks) bytes += heap_block(block);
        return bytes;
    }
    if (isa(t, t_string)) return heap_block(sizeof(Ruru_String));
    if (isa(t, t_shred)) return heap_block(sizeof(Ruru_VM_Shred));
    return heap_block(sizeof(Ruru_Object));
}

} // namespace

Ruru_Object* instantiate_and_initialize_object(Ruru_Type* type, Ruru_VM_Shred* shred)
{
    assert(type != nullptr && "type != NULL");
    assert(type->info != nullptr && "type->info != NULL");
    Ruru_VM* vm = shred ? shred->vm_ref : g_vm;
    Ruru_Object* object = make_object_record(type);
    if (!object) {
        out_of_memory(type);
        return nullptr;
    }
    if (type->ugen_info) {
        auto* ugen = static_cast<Ruru_UGen*>(object);
        if (shred) shred->add(ugen);
        const t_RRUINT block = vm && vm->shreduler() ? vm->shreduler()->m_max_block_size : 0;
        if (block && (rr_alloc_fails(rr_alloc_samples) || !ugen->alloc_v(block))) {
            out_of_memory(type);
            delete object;
            return nullptr;
        }
    }
    if (!initialize_object(object, type)) {
        delete object;
        return nullptr;
    }
    // Made for a running shred: a temporary until a holder takes a count.
    if (shred && !shred->keep_temp(object)) {
        out_of_memory(type);
        Ruru_VM_Alloc::instance()->free_object(object); // none of its constructors ran
        return nullptr;
    }
    return object;
}

size_t rr_instance_bytes(const Ruru_Type* type, t_RRUINT block_size)
{
    size_t bytes = record_bytes(type) + heap_block(sizeof(Ruru_Obj_VTable)) +
                   heap_block(type->info->obj_v_table.funcs.size() * sizeof(Ruru_Func*));
    if (type->obj_size) bytes += heap_block(type->obj_size);
    // The native state each class of the chain makes in its constructor.
    for (const Ruru_Type* t = type; t; t = t->parent)
        if (t->native_state_size) bytes += heap_block(t->native_state_size);
    if (const Ruru_UGen_Info* info = type->ugen_info) {
        if (block_size) bytes += 2 * heap_block(block_size * sizeof(SAMPLE));
        const t_RRUINT channels = info->num_ins > info->num_outs ? info->num_ins : info->num_outs;
        if (channels) bytes += heap_block(channels * sizeof(Ruru_UGen*));
        if (channels > 1) bytes += channels * rr_instance_bytes(t_ugen, block_size);
    }
    return bytes;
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
        if (!ugen->alloc_multi_chan(info->num_ins, info->num_outs)) {
            out_of_memory(type);
            return false;
        }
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
