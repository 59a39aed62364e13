// The machine's instruction loop over decoded code (ruru_vm_decode.h).
//
// Each operation ends by jumping straight to the next one's label (computed
// goto), and the program counter, the operand stack top and the frame base
// live in locals. The shred holds them again whenever an instruction runs
// through its own `execute` (the `slow` operation) and when the loop ends,
// so every such instruction sees the shred as the one-call-per-instruction
// loop left it: pc the instruction's index, next_pc the one after.
//
// Stops: that loop checked the machine's running flag, the shred's abort
// flag and the shred's running flag before every instruction. On this
// thread only instructions run through `execute` change them, so all three
// are checked after each of those. A stop or abort from another thread is
// seen at the next taken jump or call, which every loop and every
// recursion passes through; the shred is then left at the jump's or call's
// target, as the plain loop would have left it between two instructions.
#include <cassert>
#include <functional>

#include "ruru_call_frame.h"
#include "ruru_instr.h"
#include "ruru_int32.h"
#include "ruru_type.h"
#include "ruru_vm.h"
#include "ruru_vm_decode.h"

namespace {

constexpr size_t W = sz_WORD;

inline bool keeps_running(const Ruru_VM* vm, const Ruru_VM_Shred* shred)
{
    return vm->m_is_running.load(std::memory_order_relaxed) && !shred->is_abort && shred->is_running;
}

// Set from another thread between two instructions of compiled code.
inline bool stop_requested(const Ruru_VM* vm, const Ruru_VM_Shred* shred)
{
    return !vm->m_is_running.load(std::memory_order_relaxed) || shred->is_abort;
}

inline Ruru_Decoded_Instr* entries_of(Ruru_VM_Code* code)
{
    Ruru_Decoded_Code* d = code->decoded.load(std::memory_order_acquire);
    return (d ? d : rr_decoded(code))->entries;
}

// Gives the shred the state the loop keeps in locals, as the plain loop
// left it before running instruction `pc`.
inline void hand_back(Ruru_VM_Shred* shred, Ruru_VM_Code* code, t_RRUINT pc, t_RRBYTE* sp, t_RRBYTE* fp)
{
    shred->pc = pc;
    shred->next_pc = pc + 1;
    shred->reg->sp = sp;
    shred->mem->sp = fp;
    shred->code = code;
    shred->instr = code->instr.data();
}

// a b -> op(a, b) for ints (a word each, sign-extended); comparisons give 1 or 0.
template <class Op>
inline t_RRBYTE* int_binary(t_RRBYTE* sp, Op op)
{
    sp -= W;
    rr_store_int(sp - W, static_cast<t_RRINT>(op(rr_load_int(sp - W), rr_load_int(sp))));
    return sp;
}

template <class Op>
inline t_RRBYTE* float_binary(t_RRBYTE* sp, Op op)
{
    sp -= W;
    rr_store_float(sp - W, op(rr_load_float(sp - W), rr_load_float(sp)));
    return sp;
}

template <class Op>
inline t_RRBYTE* float_compare(t_RRBYTE* sp, Op op)
{
    sp -= W;
    rr_store_int(sp - W, op(rr_load_float(sp - W), rr_load_float(sp)) ? 1 : 0);
    return sp;
}

// v &x -> r with r = op(x, v) stored into x and pushed.
template <class Load, class Store, class Op>
inline t_RRBYTE* assign_op(t_RRBYTE* sp, Load load, Store store, Op op)
{
    sp -= W;
    void* x = rr_load_ptr(sp);
    const auto r = op(load(x), load(sp - W));
    store(x, r);
    store(sp - W, r);
    return sp;
}

// -> op(variable, k): a variable and an immediate, as int or float.
template <class Op>
inline void push_int_op(t_RRBYTE*& sp, const t_RRBYTE* variable, t_RRWORD k, Op op)
{
    rr_push_int(sp, op(rr_load_int(variable), static_cast<t_RRINT>(k)));
}

template <class Op>
inline void push_float_op(t_RRBYTE*& sp, const t_RRBYTE* variable, const t_RRWORD& k, Op op)
{
    rr_push_float(sp, op(rr_load_float(variable), rr_load_float(&k)));
}

// An immediate operand word as an int or a float.
inline t_RRINT int_imm(const t_RRWORD& k) { return static_cast<t_RRINT>(k); }
inline double float_imm(const t_RRWORD& k) { return rr_load_float(&k); }

// The second half of a multiply-add into a variable: `product` plus or minus
// the immediate of the {add,sub}_float_imm_to_{local,global} entry three
// after `at`, stored into that entry's variable. Rounded as the two
// operations round one after the other (this file is built without
// contraction into fused multiply-adds).
inline void mul_then_store(const Ruru_Decoded_Instr* at, double product, t_RRBYTE* fp, t_RRBYTE* globals)
{
    const Ruru_Decoded_Instr& then = at[3];
    const bool adds = then.op == rr_op_add_float_imm_to_local || then.op == rr_op_add_float_imm_to_global;
    const bool local = then.op == rr_op_add_float_imm_to_local || then.op == rr_op_sub_float_imm_to_local;
    const double k = float_imm(then.a);
    rr_store_float((local ? fp : globals) + then.b, adds ? product + k : product - k);
}

// a b -> ; true when rel(a, b)
template <class Pop, class Rel>
inline bool pop_two(t_RRBYTE*& sp, Pop pop, Rel rel)
{
    const auto b = pop(sp);
    const auto a = pop(sp);
    return rel(a, b);
}

} // namespace

void rr_run_decoded(Ruru_VM* vm, Ruru_VM_Shred* shred)
{
    static const void* const k_labels[] = {
#define RR_DECODED_LABEL(name) &&op_##name,
        RR_DECODED_OPS(RR_DECODED_LABEL)
#undef RR_DECODED_LABEL
    };
    static_assert(sizeof k_labels / sizeof k_labels[0] == rr_op_count);

    if (!keeps_running(vm, shred)) return;

    Ruru_VM_Code* code = shred->code;
    Ruru_Decoded_Instr* base = entries_of(code);
    Ruru_Decoded_Instr* ip = base + shred->pc;
    t_RRBYTE* sp = shred->reg->sp; // operand stack top
    t_RRBYTE* fp = shred->mem->sp; // frame base
    t_RRBYTE* globals = shred->base_ref;
    const t_RRBYTE* const mem_max = shred->mem->sp_max;
    const t_RRBYTE* reg_max = shred->reg->sp_max; // moves when the stack leaves its first room

#define DISPATCH() goto* k_labels[ip->op]
#define NEXT()                                                                                     \
    do {                                                                                           \
        ++ip;                                                                                      \
        DISPATCH();                                                                                \
    } while (0)
// The six comparisons of one kind, each giving 1 or 0.
#define RR_COMPARISONS(kind, apply)                                                                \
    op_lt_##kind : sp = apply(sp, std::less<>());                                                  \
    NEXT();                                                                                        \
    op_gt_##kind : sp = apply(sp, std::greater<>());                                               \
    NEXT();                                                                                        \
    op_le_##kind : sp = apply(sp, std::less_equal<>());                                            \
    NEXT();                                                                                        \
    op_ge_##kind : sp = apply(sp, std::greater_equal<>());                                         \
    NEXT();                                                                                        \
    op_eq_##kind : sp = apply(sp, std::equal_to<>());                                              \
    NEXT();                                                                                        \
    op_neq_##kind : sp = apply(sp, std::not_equal_to<>());                                         \
    NEXT();
// One operation on a frame variable and one on a base stack variable.
#define RR_VARIABLE_WITH_IMM(name, apply, op)                                                      \
    op_##name##_local_imm : apply(sp, fp + ip->a, ip->b, op);                                      \
    ip += 3;                                                                                       \
    DISPATCH();                                                                                    \
    op_##name##_global_imm : apply(sp, globals + ip->a, ip->b, op);                                \
    ip += 3;                                                                                       \
    DISPATCH();
// The loop test on a variable: run on when it is below the bound. A jump
// to the test runs it at once, from the test's entry (a jump may stop the
// shred first, as every jump may).
#define RR_JUMP_UNLESS_LT(where, variables)                                                        \
    op_jump_to_lt_##where##_test:                                                                  \
    ip = base + ip->a;                                                                             \
    if (stop_requested(vm, shred)) goto stopped;                                                   \
    op_jump_unless_lt_##where##_imm:                                                               \
    if (!(rr_load_int((variables) + ip->a) < static_cast<t_RRINT>(ip->b & 0xFFFFFFFFu)))          \
        JUMP(ip->b >> 32);                                                                         \
    ip += 5;                                                                                       \
    DISPATCH();
// Enters `callee_` in the frame Ruru_Instr_Func_Call lays out, c and L
// already off the stack; `at` is the call instruction's entry, and
// `holds_` whether the call holds `this` when the callee needs one. A code
// not decoded yet, and a call whose callee would not fit on the stacks
// (which raises the exception), go through that instruction itself with c
// and L back in place.
#define RR_ENTER(callee_, locals_, at, holds_)                                                     \
    do {                                                                                           \
        Ruru_VM_Code* const callee = (callee_);                                                    \
        const t_RRWORD locals = (locals_);                                                         \
        Ruru_Decoded_Instr* const call_at = (at);                                                  \
        Ruru_Decoded_Code* const decoded = callee->decoded.load(std::memory_order_acquire);        \
        const size_t push = rr_call_push_words(fp, locals);                                        \
        const size_t args = rr_arg_words(callee);                                                  \
        if (!decoded || !rr_compiled_call_fits(fp, push, args, callee, mem_max, sp, reg_max)) {    \
            rr_push_ptr(sp, callee);                                                               \
            rr_push_word(sp, locals);                                                              \
            ip = call_at;                                                                          \
            goto op_slow;                                                                          \
        }                                                                                          \
        const t_RRUINT back = static_cast<t_RRUINT>(call_at - base) + 1;                           \
        if (callee->need_this) {                                                                   \
            const bool holds = (holds_);                                                           \
            fp = rr_push_frame(fp, push, code, back, args, holds);                                 \
            rr_move_args(sp, fp, args, true);                                                      \
            if (holds) rr_hold_frame_this(fp);                                                     \
        } else {                                                                                   \
            fp = rr_push_frame(fp, push, code, back, args);                                        \
            rr_move_args(sp, fp, args, false);                                                     \
        }                                                                                          \
        code = callee;                                                                             \
        base = decoded->entries;                                                                   \
        JUMP(0);                                                                                   \
    } while (0)
// v -> ; op(v, k) stored into a frame or a base stack variable.
#define RR_IMM_TO_VARIABLE(name, load, store, imm, op)                                             \
    op_##name##_imm_to_local : sp -= W;                                                            \
    store(fp + ip->b, op(load(sp), imm(ip->a)));                                                   \
    ip += 5;                                                                                       \
    DISPATCH();                                                                                    \
    op_##name##_imm_to_global : sp -= W;                                                           \
    store(globals + ip->b, op(load(sp), imm(ip->a)));                                              \
    ip += 5;                                                                                       \
    DISPATCH();
#define JUMP(target)                                                                               \
    do {                                                                                           \
        ip = base + (target);                                                                      \
        if (stop_requested(vm, shred)) goto stopped;                                               \
        DISPATCH();                                                                                \
    } while (0)

    DISPATCH();

op_slow: {
    hand_back(shred, code, static_cast<t_RRUINT>(ip - base), sp, fp);
    ip->instr->execute(vm, shred);
    const t_RRUINT next = shred->next_pc;
    shred->pc = next;
    shred->next_pc = next + 1;
    sp = shred->reg->sp;
    reg_max = shred->reg->sp_max;
    fp = shred->mem->sp;
    globals = shred->base_ref;
    if (shred->code != code) {
        code = shred->code;
        base = entries_of(code);
    }
    ip = base + next;
    if (!keeps_running(vm, shred)) return; // the shred holds it all already
    DISPATCH();
}

// --- stacks and variables -----------------------------------------------------------------
op_push_imm:
    rr_push_word(sp, ip->a);
    NEXT();
op_push_local:
    rr_push_word(sp, rr_load<t_RRWORD>(fp + ip->a));
    NEXT();
op_push_global:
    rr_push_word(sp, rr_load<t_RRWORD>(globals + ip->a));
    NEXT();
op_push_local2:
    std::memcpy(sp, fp + ip->a, 2 * W);
    sp += 2 * W;
    NEXT();
op_push_global2:
    std::memcpy(sp, globals + ip->a, 2 * W);
    sp += 2 * W;
    NEXT();
op_addr_local:
    rr_push_ptr(sp, fp + ip->a);
    NEXT();
op_addr_global:
    rr_push_ptr(sp, globals + ip->a);
    NEXT();
op_dup:
    rr_push_word(sp, rr_load<t_RRWORD>(sp - W));
    NEXT();
op_pop:
    sp -= ip->a;
    NEXT();
op_set_local:
    rr_store(fp + ip->a, ip->b);
    NEXT();
op_alloc_local:
    std::memset(fp + ip->a, 0, ip->b);
    rr_push_ptr(sp, fp + ip->a);
    NEXT();
op_assign: {
    void* x = rr_pop_ptr(sp);
    std::memcpy(x, sp - ip->a, ip->a);
    NEXT();
}

// --- int ------------------------------------------------------------------------------------
op_add_int:
    sp = int_binary(sp, rr_int_add);
    NEXT();
op_sub_int:
    sp = int_binary(sp, rr_int_sub);
    NEXT();
op_mul_int:
    sp = int_binary(sp, rr_int_mul);
    NEXT();
    RR_COMPARISONS(int, int_binary)
op_and_int:
    sp = int_binary(sp, [](t_RRINT a, t_RRINT b) { return a != 0 && b != 0; });
    NEXT();
op_or_int:
    sp = int_binary(sp, [](t_RRINT a, t_RRINT b) { return a != 0 || b != 0; });
    NEXT();
op_add_int_assign:
    sp = assign_op(sp, rr_load_int, rr_store_int, rr_int_add);
    NEXT();
op_sub_int_assign:
    sp = assign_op(sp, rr_load_int, rr_store_int, rr_int_sub);
    NEXT();
op_step_int: {
    t_RRBYTE* x = static_cast<t_RRBYTE*>(rr_load_ptr(sp - W));
    const t_RRINT old = rr_load_int(x);
    const t_RRINT now = rr_int_add(old, static_cast<t_RRINT>(ip->a));
    rr_store_int(x, now);
    rr_store_int(sp - W, ip->b ? now : old);
    NEXT();
}

// --- float ----------------------------------------------------------------------------------
op_add_float:
    sp = float_binary(sp, [](double a, double b) { return a + b; });
    NEXT();
op_sub_float:
    sp = float_binary(sp, [](double a, double b) { return a - b; });
    NEXT();
op_mul_float:
    sp = float_binary(sp, [](double a, double b) { return a * b; });
    NEXT();
op_div_float:
    sp = float_binary(sp, [](double a, double b) { return a / b; });
    NEXT();
    RR_COMPARISONS(float, float_compare)
op_add_float_assign:
    sp = assign_op(sp, rr_load_float, rr_store_float, [](double x, double v) { return x + v; });
    NEXT();
op_sub_float_assign:
    sp = assign_op(sp, rr_load_float, rr_store_float, [](double x, double v) { return x - v; });
    NEXT();
op_mul_float_assign:
    sp = assign_op(sp, rr_load_float, rr_store_float, [](double x, double v) { return x * v; });
    NEXT();
op_int_to_float:
    rr_store_float(sp - W, static_cast<double>(rr_load_int(sp - W)));
    NEXT();
op_float_to_int:
    rr_store_int(sp - W, rr_double_to_int(rr_load_float(sp - W)));
    NEXT();

// --- flow -----------------------------------------------------------------------------------
op_jump:
    JUMP(ip->a);
op_jump_eq_int:
    if (pop_two(sp, rr_pop_int, [](t_RRINT a, t_RRINT b) { return a == b; })) JUMP(ip->a);
    NEXT();
op_jump_neq_int:
    if (pop_two(sp, rr_pop_int, [](t_RRINT a, t_RRINT b) { return a != b; })) JUMP(ip->a);
    NEXT();
op_jump_eq_float:
    if (pop_two(sp, rr_pop_float, [](double a, double b) { return a == b; })) JUMP(ip->a);
    NEXT();
op_jump_neq_float:
    if (pop_two(sp, rr_pop_float, [](double a, double b) { return a != b; })) JUMP(ip->a);
    NEXT();
op_init_counter:
    rr_store_int(fp + ip->a, rr_int_abs(rr_pop_int(sp)));
    NEXT();
op_dec_counter:
    rr_store_int(fp + ip->a, rr_int_sub(rr_load_int(fp + ip->a), 1));
    NEXT();
op_func_to_code: {
    auto* f = static_cast<Ruru_Func*>(rr_load_ptr(sp - W));
    assert(f != nullptr && "function reference is null");
    rr_store_ptr(sp - W, f->code);
    NEXT();
}
op_member_func: {
    auto* const obj = static_cast<Ruru_Object*>(rr_load_ptr(sp - W));
    if (!obj) goto op_slow; // the instruction ends the shred with its exception
    rr_store_ptr(sp - W, obj->vtable->funcs[ip->a]);
    NEXT();
}
op_keep_temp: {
    auto* const obj = static_cast<Ruru_Object*>(rr_load_ptr(sp - W));
    if (obj) {
        std::vector<Ruru_VM_Shred::Temp>& temps = shred->temps;
        if (temps.size() == temps.capacity()) goto op_slow; // the instruction grows the list
        temps.push_back({obj, fp});
        obj->add_ref_here();
    }
    NEXT();
}
op_release_temps:
    // What the releases run (destructors) reads nothing the loop keeps.
    if (!shred->temps.empty() && shred->temps.back().frame >= fp) shred->release_temps(fp);
    NEXT();
op_call: {
    // args c L -> ; the call entry itself, c and L taken off the stack.
    const t_RRWORD caller_locals = rr_pop_word(sp);
    auto* const code_called = static_cast<Ruru_VM_Code*>(rr_pop_ptr(sp));
    RR_ENTER(code_called, caller_locals, ip, ip->a != 0);
}
op_call_func: {
    // The run push_imm f; func_to_code; push_imm L; call, with c = f's code.
    auto* f = reinterpret_cast<Ruru_Func*>(static_cast<uintptr_t>(ip->a));
    assert(f != nullptr && "function reference is null");
    RR_ENTER(f->code, ip->b, ip + 3, ip[3].a != 0);
}
op_ret: {
    t_RRUINT return_pc = 0;
    Ruru_Object* held = nullptr;
    code = rr_pop_frame(fp, return_pc, held);
    shred->adopt_temps(fp);
    base = entries_of(code);
    ip = base + return_pc;
    if (held) held->release_here();
    DISPATCH();
}

// --- runs of instructions (ruru_vm_decode.h) ---------------------------------------------
op_add_int_imm:
    rr_store_int(sp - W, rr_int_add(rr_load_int(sp - W), static_cast<t_RRINT>(ip->a)));
    ip += 2;
    DISPATCH();
op_sub_int_imm:
    rr_store_int(sp - W, rr_int_sub(rr_load_int(sp - W), static_cast<t_RRINT>(ip->a)));
    ip += 2;
    DISPATCH();
op_lt_int_imm:
    rr_store_int(sp - W, rr_load_int(sp - W) < static_cast<t_RRINT>(ip->a) ? 1 : 0);
    ip += 2;
    DISPATCH();
op_add_float_imm:
    rr_store_float(sp - W, rr_load_float(sp - W) + rr_load_float(&ip->a));
    ip += 2;
    DISPATCH();
op_sub_float_imm:
    rr_store_float(sp - W, rr_load_float(sp - W) - rr_load_float(&ip->a));
    ip += 2;
    DISPATCH();
op_mul_float_imm:
    rr_store_float(sp - W, rr_load_float(sp - W) * rr_load_float(&ip->a));
    ip += 2;
    DISPATCH();
op_mul_float_local_imm_then:
    mul_then_store(ip, rr_load_float(fp + ip->a) * float_imm(ip->b), fp, globals);
    ip += 8;
    DISPATCH();
op_mul_float_global_imm_then:
    mul_then_store(ip, rr_load_float(globals + ip->a) * float_imm(ip->b), fp, globals);
    ip += 8;
    DISPATCH();
op_jump_unless_lt_imm:
    if (!(rr_pop_int(sp) < static_cast<t_RRINT>(ip->a))) JUMP(ip->b);
    ip += 4;
    DISPATCH();
op_store_local:
    sp -= W;
    rr_store(fp + ip->a, rr_load<t_RRWORD>(sp));
    ip += 3;
    DISPATCH();
op_store_global:
    sp -= W;
    rr_store(globals + ip->a, rr_load<t_RRWORD>(sp));
    ip += 3;
    DISPATCH();
op_step_local:
    rr_store_int(fp + ip->a, rr_int_add(rr_load_int(fp + ip->a), static_cast<t_RRINT>(ip->b)));
    ip += 3;
    DISPATCH();
op_step_global:
    rr_store_int(globals + ip->a, rr_int_add(rr_load_int(globals + ip->a), static_cast<t_RRINT>(ip->b)));
    ip += 3;
    DISPATCH();

    RR_VARIABLE_WITH_IMM(add_int, push_int_op, rr_int_add)
    RR_VARIABLE_WITH_IMM(sub_int, push_int_op, rr_int_sub)
    RR_VARIABLE_WITH_IMM(add_float, push_float_op, std::plus<>())
    RR_VARIABLE_WITH_IMM(sub_float, push_float_op, std::minus<>())
    RR_VARIABLE_WITH_IMM(mul_float, push_float_op, std::multiplies<>())
    RR_IMM_TO_VARIABLE(add_int, rr_load_int, rr_store_int, int_imm, rr_int_add)
    RR_IMM_TO_VARIABLE(sub_int, rr_load_int, rr_store_int, int_imm, rr_int_sub)
    RR_IMM_TO_VARIABLE(add_float, rr_load_float, rr_store_float, float_imm, std::plus<>())
    RR_IMM_TO_VARIABLE(sub_float, rr_load_float, rr_store_float, float_imm, std::minus<>())
    RR_IMM_TO_VARIABLE(mul_float, rr_load_float, rr_store_float, float_imm, std::multiplies<>())
    RR_JUMP_UNLESS_LT(local, fp)
    RR_JUMP_UNLESS_LT(global, globals)

stopped:
    hand_back(shred, code, static_cast<t_RRUINT>(ip - base), sp, fp);
#undef JUMP
#undef RR_ENTER
#undef RR_COMPARISONS
#undef RR_VARIABLE_WITH_IMM
#undef RR_JUMP_UNLESS_LT
#undef RR_IMM_TO_VARIABLE
#undef NEXT
#undef DISPATCH
}
