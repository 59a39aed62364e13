// The object instructions: instantiation, pre-constructors, and member
// and static data access.
#include "ruru_instr_object.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "ruru_instr_flow.h"
#include "ruru_type.h"
#include "ruru_vm.h"

// Operand texts: valid until the next call on this thread.
static thread_local char t_text[256];

// Pushes the value of the given kind stored at `where`, or its address.
static void push_value_or_address(t_RRBYTE*& sp, t_RRBYTE* where, t_RRUINT kind, t_RRUINT push_address)
{
    // The address points into the live storage, not at a copy, so an instruction that stores
    // through it changes the member itself.
    if (push_address) {
        rr_push_ptr(sp, where);
        return;
    }
    assert((kind == kind_WORD || kind == kind_FLOAT || kind == kind_PAIR) && "size is 4, 8 or 16");
    // The kind is not always the byte count: kind 4 stands for a whole stack word.
    size_t n = rr_kind_bytes(kind);
    // Copies raw bits. A reference read this way gets no extra count here.
    std::memcpy(sp, where, n);
    sp += n;
}

void Ruru_Instr_Instantiate_Object::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    Ruru_Object* obj = instantiate_and_initialize_object(m_type, shred);
    // Leaves before the push, so no null reference is put on the stack as if it were a new object.
    if (!obj) {
        rr_end_shred(shred); // the OutOfMemory line is written
        return;
    }
    rr_push_ptr(shred->reg->sp, obj);
}

const char* Ruru_Instr_Instantiate_Object::params() const
{
    std::snprintf(t_text, sizeof t_text, "%s", m_type->c_name());
    return t_text;
}

// Calls the pre-constructor as a member function of the object on top:
// a copy of the object becomes `this`, and the object itself stays.
void Ruru_Instr_Pre_Constructor::execute(Ruru_VM* vm, Ruru_VM_Shred* shred)
{
    assert(m_pre_ctor != nullptr && "pre_ctor != NULL");
    // A reference to the shred's own stack pointer, so the pushes below are visible to the call
    // instruction that runs on the same shred.
    t_RRBYTE*& sp = shred->reg->sp;
    // Reads the top entry without popping it. The stack goes from `o` to `o o code offset`, and
    // the call takes the upper three, leaving the first `o` for the next instruction.
    rr_push_ptr(sp, rr_load_ptr(sp - sz_WORD));
    rr_push_ptr(sp, m_pre_ctor);
    rr_push_word(sp, m_stack_offset);
    // A compiled pre-constructor returns to the instruction after this one.
    if (m_pre_ctor->native_func) g_func_call_member.execute(vm, shred);
    else g_func_call.execute(vm, shred);
}

void Ruru_Instr_Dot_Member_Data::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* obj = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    // Must come before the offset is applied, since finding the data block already reads the
    // object.
    if (!obj) {
        // The bracketed place names the member's offset.
        EM_printf("[ruru](VM): NullPointerException: shred[id=%u:%s:(%u)], PC=[%u]\n", shred->xid,
                  shred->name.c_str(), m_offset, shred->pc);
        rr_end_shred(shred);
        return;
    }
    // The popped object is replaced by the result: with offset 8 and kind 8, the eight bytes at
    // data + 8 are pushed.
    push_value_or_address(sp, obj->data + m_offset, m_size, m_push_address);
}

// Serves both the member and the static form, which share these operands. Each params() in this
// file that formats into t_text overwrites it, so a caller that keeps the text must copy it.
const char* Ruru_Instr_Dot_Data::params() const
{
    std::snprintf(t_text, sizeof t_text, "offset=%u, size=%u, emit_addr=%u", m_offset, m_size, m_push_address);
    return t_text;
}

// Looks the function up in the table of the object at hand, so the object's actual class decides
// which function is pushed, not the type known when the code was emitted.
void Ruru_Instr_Dot_Member_Func::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* obj = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    if (!obj) {
        EM_printf("[ruru](VM): NullPointerException: shred[id=%u:%s], PC=[%u]\n", shred->xid, shred->name.c_str(),
                  shred->pc);
        rr_end_shred(shred);
        return;
    }
    // The slot is checked in builds with assertions only; elsewhere the emitted slot has to be
    // right.
    assert(m_offset < obj->vtable->funcs.size() && "m_offset < obj->vtable->funcs.size()");
    // The object has been consumed by now, so a call that also needs it must have its own copy on
    // the stack.
    rr_push_ptr(sp, obj->vtable->funcs[m_offset]);
}

const char* Ruru_Instr_Dot_Member_Func::params() const
{
    std::snprintf(t_text, sizeof t_text, "offset=%u", m_offset);
    return t_text;
}

void Ruru_Instr_Dot_Static_Data::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* type = static_cast<Ruru_Type*>(rr_pop_ptr(sp));
    // The end of the value has to fit, not just its start: offset 8 with a 16-byte pair needs at
    // least 24 bytes of class data.
    assert(m_offset + rr_kind_bytes(m_size) <= type->info->class_data_size &&
           "offset + size <= class_data_size");
    push_value_or_address(sp, type->info->class_data + m_offset, m_size, m_push_address);
}

void Ruru_Instr_Dot_Static_Import_Data::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    // Pops nothing: the address was fixed when the instruction was made, so no class is needed on
    // the stack.
    push_value_or_address(shred->reg->sp, static_cast<t_RRBYTE*>(m_static_addr), m_size, m_push_address);
}

const char* Ruru_Instr_Dot_Static_Import_Data::params() const
{
    // Addresses are printed in decimal, not hexadecimal.
    std::snprintf(t_text, sizeof t_text, "addr=%" PRIuPTR ", size=%u, emit_addr=%u",
                  reinterpret_cast<uintptr_t>(m_static_addr), m_size, m_push_address);
    return t_text;
}

void Ruru_Instr_Dot_Static_Func::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    // Popped although its value isn't used, because the emitted code has pushed it and the
    // function must take its place.
    rr_pop_ptr(sp); // the class
    rr_push_ptr(sp, m_function);
}

const char* Ruru_Instr_Dot_Static_Func::params() const
{
    std::snprintf(t_text, sizeof t_text, "func=%" PRIuPTR, reinterpret_cast<uintptr_t>(m_function));
    return t_text;
}

const char* Ruru_Instr_Dot_Cmp::params() const
{
    std::snprintf(t_text, sizeof t_text, "is_mem=%u, emit_addr=%u", m_from_address, m_push_address);
    return t_text;
}

void Ruru_Instr_Dot_Cmp_First::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    if (m_from_address) {
        auto* where = static_cast<t_RRBYTE*>(rr_pop_ptr(sp));
        // The first part lies at the start of the pair, so the pair's address is also the address
        // of the part.
        if (m_push_address) rr_push_ptr(sp, where);
        else rr_push_float(sp, rr_load_float(where));
        return;
    }
    assert(!m_push_address && "no address of a value on the stack");
    // Dropping the upper word of `re im` leaves `re` on top, with nothing to copy.
    sp -= sz_WORD; // the first part stays where it lies
}

void Ruru_Instr_Dot_Cmp_Second::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    if (m_from_address) {
        // The second part follows one word after the first.
        auto* where = static_cast<t_RRBYTE*>(rr_pop_ptr(sp)) + sz_WORD;
        if (m_push_address) rr_push_ptr(sp, where);
        else rr_push_float(sp, rr_load_float(where));
        return;
    }
    assert(!m_push_address && "no address of a value on the stack");
    // The wanted part is on top, so it is saved, the part below is dropped, and the saved one is
    // pushed back: `3.0 4.0` becomes `4.0`.
    double second = rr_pop_float(sp);
    rr_pop_float(sp);
    rr_push_float(sp, second);
}
