// The control-flow instructions: branches, calls into compiled and native
// code with their frames, returns, and spork.
#include "ruru_instr_flow.h"

#include <cassert>
#include <functional>

#include "ruru_call_frame.h"
#include "ruru_native_call.h"
#include "ruru_int32.h"
#include "ruru_type.h"
#include "ruru_vm.h"

Ruru_Instr_Func_Call g_func_call;
Ruru_Instr_Func_Call_Member g_func_call_member(kind_VOID);

namespace {

constexpr size_t W = sz_WORD;

// True (after raising the exception) when a call does not fit (`fits`
// false). Checked before anything is written, so that no call writes
// outside the stack areas however large the caller's frame is.
bool stack_overflow(Ruru_VM_Shred* s, bool fits)
{
    if (fits) return false;
    rr_throw(s, "Exception StackOverflow");
    return true;
}

// A native's arguments, `need` bytes of the memory stack from `from` on.
bool native_overflow(Ruru_VM_Shred* s, const t_RRBYTE* from, size_t need)
{
    return stack_overflow(s, rr_call_fits(from, need, s->mem->sp_max, s->reg->sp, 0, s->reg->sp_max));
}

inline bool valid_result_kind(t_RRWORD kind)
{
    return kind == kind_VOID || kind == kind_WORD || kind == kind_FLOAT || kind == kind_PAIR;
}

// Pushes the first `kind` bytes of a native result.
inline void push_result(Ruru_VM_Shred* s, const Ruru_DL_Return& r, t_RRWORD kind)
{
    const size_t bytes = rr_kind_bytes(static_cast<unsigned>(kind));
    std::memcpy(s->reg->sp, r.bytes, bytes);
    s->reg->sp += bytes;
}

// a b -> ; jumps to `target` when rel(a, b). Both operands are popped either way.
template <class Pop, class Rel>
inline void branch_if(Ruru_VM_Shred* s, t_RRUINT target, Pop pop, Rel rel)
{
    const auto b = pop(s->reg->sp);
    const auto a = pop(s->reg->sp);
    if (rel(a, b)) s->next_pc = target;
}

template <class Fn>
inline Fn native(const Ruru_VM_Code* c)
{
    return reinterpret_cast<Fn>(c->native_func);
}

} // namespace

using VM = Ruru_VM;
using Shred = Ruru_VM_Shred;

// --- jumps -------------------------------------------------------------------------------
void Ruru_Instr_Goto::execute(VM*, Shred* s) { s->next_pc = m_target; }

void Ruru_Instr_Branch_Eq_int::execute(VM*, Shred* s) { branch_if(s, m_target, rr_pop_int, std::equal_to<>()); }
void Ruru_Instr_Branch_Neq_int::execute(VM*, Shred* s) { branch_if(s, m_target, rr_pop_int, std::not_equal_to<>()); }
void Ruru_Instr_Branch_Eq_double::execute(VM*, Shred* s) { branch_if(s, m_target, rr_pop_float, std::equal_to<>()); }
void Ruru_Instr_Branch_Neq_double::execute(VM*, Shred* s) { branch_if(s, m_target, rr_pop_float, std::not_equal_to<>()); }

void Ruru_Instr_EOC::execute(VM*, Shred* s)
{
    s->is_done = true;
    s->is_running = false;
}

// --- repeat-loop counter -------------------------------------------------------------------
void Ruru_Instr_Init_Loop_Counter::execute(VM*, Shred* s)
{
    rr_store_int(s->mem->sp + m_operand, rr_int_abs(rr_pop_int(s->reg->sp)));
}

void Ruru_Instr_Dec_int_Addr::execute(VM*, Shred* s)
{
    t_RRBYTE* counter = s->mem->sp + m_operand;
    rr_store_int(counter, rr_int_sub(rr_load_int(counter), 1));
}

// --- calls ---------------------------------------------------------------------------------
void Ruru_Instr_Func_To_Code::execute(VM*, Shred* s)
{
    t_RRBYTE* top = s->reg->sp - W;
    auto* f = static_cast<Ruru_Func*>(rr_load_ptr(top));
    assert(f != nullptr && "function reference is null");
    rr_store_ptr(top, f->code);
}

void Ruru_Instr_Func_Call::execute(VM*, Shred* s)
{
    t_RRBYTE*& reg = s->reg->sp;
    const t_RRWORD local_bytes = rr_pop_word(reg);
    auto* code = static_cast<Ruru_VM_Code*>(rr_pop_ptr(reg));
    t_RRBYTE* base = s->mem->sp;
    const size_t push = rr_call_push_words(base, local_bytes);
    const size_t args = rr_arg_words(code);
    if (!s->reg->make_room(code->operand_bytes)) return rr_throw(s, "OutOfMemory");
    if (stack_overflow(s, rr_compiled_call_fits(base, push, args, code, s->mem->sp_max, reg, s->reg->sp_max))) return;

    const bool holds_this = m_holds_this && code->need_this;
    t_RRBYTE* frame = rr_push_frame(base, push, s->code, s->pc + 1, args, holds_this);
    s->mem->sp = frame;
    s->next_pc = 0;
    s->code = code;
    s->instr = code->instr.data();
    rr_move_args(reg, frame, args, code->need_this);
    if (holds_this) rr_hold_frame_this(frame);
}

const char* Ruru_Instr_Func_Call::params() const { return m_holds_this ? "" : "this not held"; }

void Ruru_Instr_Func_Return::execute(VM*, Shred* s)
{
    t_RRUINT return_pc = 0;
    Ruru_Object* held = nullptr;
    s->code = rr_pop_frame(s->mem->sp, return_pc, held);
    s->adopt_temps(s->mem->sp);
    s->next_pc = return_pc;
    s->instr = s->code->instr.data();
    if (held) held->release_here(); // a returned `this` is a temporary of the caller's by now
}

Ruru_Instr_Func_Call_Static::Ruru_Instr_Func_Call_Static(t_RRWORD result_kind) : Ruru_Instr_Unary_Op(result_kind)
{
    assert(valid_result_kind(result_kind) && "native result kind is 0, 4, 8 or 16");
}

void Ruru_Instr_Func_Call_Static::execute(VM*, Shred* s)
{
    t_RRBYTE*& reg = s->reg->sp;
    const t_RRWORD local_bytes = rr_pop_word(reg);
    auto* code = static_cast<Ruru_VM_Code*>(rr_pop_ptr(reg));
    t_RRBYTE* const base = s->mem->sp;
    const size_t lift = rr_words_for_bytes(local_bytes);
    const size_t args = rr_arg_words(code);
    if (native_overflow(s, base, rr_words(lift + args))) return;

    t_RRBYTE* to = base + rr_words(lift);
    rr_move_args(reg, to, args, false);
    s->mem->sp = to;
    Ruru_DL_Return result;
    std::memset(&result, 0, sizeof result);
    try {
        native<f_sfun>(code)(to, &result, s);
    } catch (...) { // memory ran out in it: the shred ends at this call
        s->mem->sp = base;
        throw;
    }
    s->mem->sp = base;
    s->adopt_temps(base); // what the native made, its result among them
    push_result(s, result, m_operand);
}

Ruru_Instr_Func_Call_Member::Ruru_Instr_Func_Call_Member(t_RRWORD result_kind) : Ruru_Instr_Unary_Op(result_kind)
{
    assert(valid_result_kind(result_kind) && "native result kind is 0, 4, 8 or 16");
}

void Ruru_Instr_Func_Call_Member::execute(VM*, Shred* s)
{
    t_RRBYTE*& reg = s->reg->sp;
    const t_RRWORD local_bytes = rr_pop_word(reg);
    auto* code = static_cast<Ruru_VM_Code*>(rr_pop_ptr(reg));
    t_RRBYTE* const base = s->mem->sp;
    const size_t lift = rr_words_for_bytes(local_bytes);
    const size_t args = rr_arg_words(code);
    assert(args >= 1 && "a member call passes the object");
    if (native_overflow(s, base, rr_words(lift + args))) return;

    t_RRBYTE* to = base + rr_words(lift);
    rr_move_args(reg, to, args, true);
    s->mem->sp = to;
    auto* self = static_cast<Ruru_Object*>(rr_load_ptr(to));
    Ruru_DL_Return result;
    std::memset(&result, 0, sizeof result);
    try {
        switch (code->native_func_type) {
        case rr_native_ctor: native<f_ctor>(code)(self, to + W, s); break;
        case rr_native_dtor: native<f_dtor>(code)(self, s); break;
        default: native<f_mfun>(code)(self, to + W, &result, s); break;
        }
    } catch (...) { // memory ran out in it: the shred ends at this call
        s->mem->sp = base;
        throw;
    }
    s->mem->sp = base;
    s->adopt_temps(base); // what the native made, its result among them
    push_result(s, result, m_operand);
}

// --- spork ---------------------------------------------------------------------------------
void Ruru_Instr_Spork::execute(VM* vm, Shred* s)
{
    t_RRBYTE*& sp = s->reg->sp;
    auto* code = static_cast<Ruru_VM_Code*>(rr_pop_ptr(sp));
    Ruru_VM_Shred* child = vm->spork(code, s);
    // A child whose stacks could not be made never starts (the line names
    // the stack); the shred that asked for it ends, as on any allocation
    // that fails.
    if (!child) return rr_throw(s, "OutOfMemory");
    auto* f = static_cast<Ruru_Func*>(rr_pop_ptr(sp));
    void* self = f->is_member ? rr_pop_ptr(sp) : nullptr;

    // The argument words are plain copies. The child holds `this` and each
    // object argument until it ends, so none can be freed under it.
    if (self) child->hold(static_cast<Ruru_Object*>(self));
    if (!child->reg->make_room(m_operand + rr_words(2))) {
        vm->free(child, true, true);
        return rr_throw(s, "OutOfMemory");
    }
    t_RRBYTE*& to = child->reg->sp;
    sp -= m_operand;
    for (t_RRUINT at : m_object_args) child->hold(static_cast<Ruru_Object*>(rr_load_ptr(sp + at)));
    std::memcpy(to, sp, m_operand);
    to += m_operand;
    if (f->is_member) rr_push_ptr(to, self);
    rr_push_ptr(to, f);
    rr_push_ptr(sp, child);
}
