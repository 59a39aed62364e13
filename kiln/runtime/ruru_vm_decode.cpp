// Decoding a code body's instructions into the threaded loop's entries,
// with the slow path for instructions it has no operation for.
#include "ruru_vm_decode.h"

#include <bit>
#include <new>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "ruru_instr_flow.h"
#include "ruru_instr_math.h"
#include "ruru_instr_object.h"
#include "ruru_instr_pool.h"
#include "ruru_instr_stack.h"
#include "ruru_vm.h"

namespace {

constexpr t_RRWORD W = sz_WORD;

Ruru_Decoded_Instr entry(Ruru_Decoded_Op op, t_RRWORD a = 0, t_RRWORD b = 0) { return {op, nullptr, a, b}; }

// Each decodable class has a decoder that makes its entry from an
// instruction of exactly that class (a subclass may execute differently);
// one may refuse an instruction, which then runs as `slow`.
using Decoder = bool (*)(const Ruru_Instr*, Ruru_Decoded_Instr&);

template <Ruru_Decoded_Op Op, t_RRWORD A = 0, t_RRWORD B = 0>
bool fixed(const Ruru_Instr*, Ruru_Decoded_Instr& out)
{
    out = entry(Op, A, B);
    return true;
}

// The instruction's one operand as `a`.
template <class I, Ruru_Decoded_Op Op>
bool operand(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    out = entry(Op, static_cast<const I*>(in)->get());
    return true;
}

// Variable access: frame or base stack, one word or two.
template <class I, Ruru_Decoded_Op Local, Ruru_Decoded_Op Global>
bool variable(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    const auto* m = static_cast<const I*>(in);
    out = entry(m->m_base ? Global : Local, m->src());
    return true;
}

// Zeroed local storage of `Kind`'s width.
template <class I, unsigned Kind>
bool alloc_local(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    out = entry(rr_op_alloc_local, static_cast<const I*>(in)->get(), rr_kind_bytes(Kind));
    return true;
}

bool push_float(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    out = entry(rr_op_push_imm, std::bit_cast<t_RRWORD>(static_cast<const Ruru_Instr_Reg_Push_Imm2*>(in)->get()));
    return true;
}

bool push_deref(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    const auto* d = static_cast<const Ruru_Instr_Reg_Push_Deref*>(in);
    const size_t bytes = rr_kind_bytes(d->m_size);
    if (bytes == W) out = entry(rr_op_push_local, d->get());
    else if (bytes == 2 * W) out = entry(rr_op_push_local2, d->get());
    else return false;
    return true;
}

bool pop_words(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    out = entry(rr_op_pop, rr_words(static_cast<const Ruru_Instr_Reg_Pop_Word3*>(in)->get()));
    return true;
}

bool call(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    out = entry(rr_op_call, static_cast<const Ruru_Instr_Func_Call*>(in)->m_holds_this ? 1 : 0);
    return true;
}

bool member_func(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    out = entry(rr_op_member_func, static_cast<const Ruru_Instr_Dot_Member_Func*>(in)->slot());
    return true;
}

bool set_local(const Ruru_Instr* in, Ruru_Decoded_Instr& out)
{
    const auto* s = static_cast<const Ruru_Instr_Mem_Set_Imm*>(in);
    out = entry(rr_op_set_local, s->m_offset, s->m_value);
    return true;
}

constexpr t_RRWORD up = 1, down = static_cast<t_RRWORD>(-1);
static_assert(rr_kind_bytes(kind_WORD) == W && rr_kind_bytes(kind_FLOAT) == W);
static_assert(rr_kind_bytes(kind_PAIR) == 2 * W);

struct Known {
    const std::type_info& type;
    Decoder decode;
};

const Known k_known[] = {
    // operations without operands
    {typeid(Ruru_Instr_Add_int), fixed<rr_op_add_int>},
    {typeid(Ruru_Instr_Minus_int), fixed<rr_op_sub_int>},
    {typeid(Ruru_Instr_Times_int), fixed<rr_op_mul_int>},
    {typeid(Ruru_Instr_Lt_int), fixed<rr_op_lt_int>},
    {typeid(Ruru_Instr_Gt_int), fixed<rr_op_gt_int>},
    {typeid(Ruru_Instr_Le_int), fixed<rr_op_le_int>},
    {typeid(Ruru_Instr_Ge_int), fixed<rr_op_ge_int>},
    {typeid(Ruru_Instr_Eq_int), fixed<rr_op_eq_int>},
    {typeid(Ruru_Instr_Neq_int), fixed<rr_op_neq_int>},
    {typeid(Ruru_Instr_And), fixed<rr_op_and_int>},
    {typeid(Ruru_Instr_Or), fixed<rr_op_or_int>},
    {typeid(Ruru_Instr_Add_int_Assign), fixed<rr_op_add_int_assign>},
    {typeid(Ruru_Instr_Minus_int_Assign), fixed<rr_op_sub_int_assign>},
    {typeid(Ruru_Instr_Add_double), fixed<rr_op_add_float>},
    {typeid(Ruru_Instr_Minus_double), fixed<rr_op_sub_float>},
    {typeid(Ruru_Instr_Times_double), fixed<rr_op_mul_float>},
    {typeid(Ruru_Instr_Divide_double), fixed<rr_op_div_float>},
    {typeid(Ruru_Instr_Lt_double), fixed<rr_op_lt_float>},
    {typeid(Ruru_Instr_Gt_double), fixed<rr_op_gt_float>},
    {typeid(Ruru_Instr_Le_double), fixed<rr_op_le_float>},
    {typeid(Ruru_Instr_Ge_double), fixed<rr_op_ge_float>},
    {typeid(Ruru_Instr_Eq_double), fixed<rr_op_eq_float>},
    {typeid(Ruru_Instr_Neq_double), fixed<rr_op_neq_float>},
    {typeid(Ruru_Instr_Add_double_Assign), fixed<rr_op_add_float_assign>},
    {typeid(Ruru_Instr_Minus_double_Assign), fixed<rr_op_sub_float_assign>},
    {typeid(Ruru_Instr_Times_double_Assign), fixed<rr_op_mul_float_assign>},
    {typeid(Ruru_Instr_Func_To_Code), fixed<rr_op_func_to_code>},
    {typeid(Ruru_Instr_Func_Call), call},
    {typeid(Ruru_Instr_Func_Return), fixed<rr_op_ret>},
    {typeid(Ruru_Instr_Dot_Member_Func), member_func},
    {typeid(Ruru_Instr_Keep_Temp), fixed<rr_op_keep_temp>},
    {typeid(Ruru_Instr_Release_Temps), fixed<rr_op_release_temps>},
    {typeid(Ruru_Instr_PreInc_int), fixed<rr_op_step_int, up, 1>},
    {typeid(Ruru_Instr_PostInc_int), fixed<rr_op_step_int, up, 0>},
    {typeid(Ruru_Instr_PreDec_int), fixed<rr_op_step_int, down, 1>},
    {typeid(Ruru_Instr_PostDec_int), fixed<rr_op_step_int, down, 0>},
    // variables
    {typeid(Ruru_Instr_Reg_Push_Mem), variable<Ruru_Instr_Reg_Push_Mem, rr_op_push_local, rr_op_push_global>},
    {typeid(Ruru_Instr_Reg_Push_Mem2), variable<Ruru_Instr_Reg_Push_Mem2, rr_op_push_local, rr_op_push_global>},
    {typeid(Ruru_Instr_Reg_Push_Mem4), variable<Ruru_Instr_Reg_Push_Mem4, rr_op_push_local2, rr_op_push_global2>},
    {typeid(Ruru_Instr_Reg_Push_Mem_Addr), variable<Ruru_Instr_Reg_Push_Mem_Addr, rr_op_addr_local, rr_op_addr_global>},
    // the stacks
    {typeid(Ruru_Instr_Reg_Push_Imm), operand<Ruru_Instr_Reg_Push_Imm, rr_op_push_imm>},
    {typeid(Ruru_Instr_Reg_Push_Imm2), push_float},
    {typeid(Ruru_Instr_Reg_Push_Deref), push_deref},
    {typeid(Ruru_Instr_Reg_Dup_Last), fixed<rr_op_dup>},
    {typeid(Ruru_Instr_Reg_Push_This), fixed<rr_op_push_local, 0>}, // the frame's first word
    {typeid(Ruru_Instr_Reg_Pop_Word), fixed<rr_op_pop, rr_kind_bytes(kind_WORD)>},
    {typeid(Ruru_Instr_Reg_Pop_Word2), fixed<rr_op_pop, rr_kind_bytes(kind_FLOAT)>},
    {typeid(Ruru_Instr_Reg_Pop_Word3), pop_words},
    {typeid(Ruru_Instr_Mem_Set_Imm), set_local},
    {typeid(Ruru_Instr_Alloc_Word), alloc_local<Ruru_Instr_Alloc_Word, kind_WORD>},
    {typeid(Ruru_Instr_Alloc_Word2), alloc_local<Ruru_Instr_Alloc_Word2, kind_FLOAT>},
    {typeid(Ruru_Instr_Alloc_Word4), alloc_local<Ruru_Instr_Alloc_Word4, kind_PAIR>},
    {typeid(Ruru_Instr_Assign_Primitive), fixed<rr_op_assign, rr_kind_bytes(kind_WORD)>},
    {typeid(Ruru_Instr_Assign_Primitive2), fixed<rr_op_assign, rr_kind_bytes(kind_FLOAT)>},
    {typeid(Ruru_Instr_Assign_Primitive4), fixed<rr_op_assign, rr_kind_bytes(kind_PAIR)>},
    {typeid(Ruru_Instr_Cast_int2double), fixed<rr_op_int_to_float>},
    {typeid(Ruru_Instr_Cast_double2int), fixed<rr_op_float_to_int>},
    // flow
    {typeid(Ruru_Instr_Goto), operand<Ruru_Instr_Goto, rr_op_jump>},
    {typeid(Ruru_Instr_Branch_Eq_int), operand<Ruru_Instr_Branch_Eq_int, rr_op_jump_eq_int>},
    {typeid(Ruru_Instr_Branch_Neq_int), operand<Ruru_Instr_Branch_Neq_int, rr_op_jump_neq_int>},
    {typeid(Ruru_Instr_Branch_Eq_double), operand<Ruru_Instr_Branch_Eq_double, rr_op_jump_eq_float>},
    {typeid(Ruru_Instr_Branch_Neq_double), operand<Ruru_Instr_Branch_Neq_double, rr_op_jump_neq_float>},
    {typeid(Ruru_Instr_Init_Loop_Counter), operand<Ruru_Instr_Init_Loop_Counter, rr_op_init_counter>},
    {typeid(Ruru_Instr_Dec_int_Addr), operand<Ruru_Instr_Dec_int_Addr, rr_op_dec_counter>},
};

// The decoder of a class, null when it has none. Class identities compare
// by name, character by character, so each thread keeps what it found for
// every class it met: the emitter decodes every body it finishes.
Decoder decoder_for(const std::type_info& type)
{
    thread_local std::unordered_map<const std::type_info*, Decoder> found;
    if (auto it = found.find(&type); it != found.end()) return it->second;
    Decoder decoder = nullptr;
    for (const Known& k : k_known) {
        if (k.type == type) {
            decoder = k.decode;
            break;
        }
    }
    found.emplace(&type, decoder);
    return decoder;
}

// The operation for the run of instructions starting at `at`, when it is one
// the loop runs as a whole; `one` holds each instruction's own entry.
bool fuse(const std::vector<Ruru_Decoded_Instr>& one, size_t at, Ruru_Decoded_Instr& out)
{
    auto op = [&](size_t k) { return at + k < one.size() ? one[at + k].op : rr_op_slow; };
    auto arg = [&](size_t k) { return one[at + k].a; };
    const Ruru_Decoded_Op first = op(0);
    if (first == rr_op_push_local || first == rr_op_push_global) {
        const bool local = first == rr_op_push_local;
        Ruru_Decoded_Instr rest;
        if (op(1) != rr_op_push_imm || !fuse(one, at + 1, rest)) return false;
        if (rest.op == rr_op_jump_unless_lt_imm) {
            const t_RRWORD bound_and_target = (rest.b << 32) | (rest.a & 0xFFFFFFFFu);
            out = entry(local ? rr_op_jump_unless_lt_local_imm : rr_op_jump_unless_lt_global_imm, arg(0),
                        bound_and_target);
            return true;
        }
        static const Ruru_Decoded_Op k_variable_with_imm[][3] = {
            {rr_op_add_int_imm, rr_op_add_int_local_imm, rr_op_add_int_global_imm},
            {rr_op_sub_int_imm, rr_op_sub_int_local_imm, rr_op_sub_int_global_imm},
            {rr_op_add_float_imm, rr_op_add_float_local_imm, rr_op_add_float_global_imm},
            {rr_op_sub_float_imm, rr_op_sub_float_local_imm, rr_op_sub_float_global_imm},
            {rr_op_mul_float_imm, rr_op_mul_float_local_imm, rr_op_mul_float_global_imm},
        };
        for (const auto& row : k_variable_with_imm) {
            if (rest.op == row[0]) {
                out = entry(local ? row[1] : row[2], arg(0), rest.a);
                return true;
            }
        }
        return false;
    }
    if (first == rr_op_jump && arg(0) < one.size() && one[arg(0)].op == rr_op_ret) {
        out = entry(rr_op_ret); // a jump to a return returns
        return true;
    }
    // A loop's jump back to its test runs the test (the test's own entry is
    // looked at only where a jump leads to a push of a variable).
    if (first == rr_op_jump && arg(0) < one.size() &&
        (one[arg(0)].op == rr_op_push_local || one[arg(0)].op == rr_op_push_global)) {
        Ruru_Decoded_Instr test;
        if (fuse(one, arg(0), test) &&
            (test.op == rr_op_jump_unless_lt_local_imm || test.op == rr_op_jump_unless_lt_global_imm)) {
            out = entry(test.op == rr_op_jump_unless_lt_local_imm ? rr_op_jump_to_lt_local_test
                                                                   : rr_op_jump_to_lt_global_test,
                        arg(0));
            return true;
        }
        return false;
    }
    if (first == rr_op_push_imm) {
        if (op(1) == rr_op_func_to_code && op(2) == rr_op_push_imm && op(3) == rr_op_call) {
            out = entry(rr_op_call_func, arg(0), arg(2));
            return true;
        }
        if (op(1) == rr_op_lt_int && op(2) == rr_op_push_imm && arg(2) == 0 && op(3) == rr_op_jump_eq_int) {
            out = entry(rr_op_jump_unless_lt_imm, arg(0), arg(3));
            return true;
        }
        // The operation alone, then with its result stored into a variable.
        static const Ruru_Decoded_Op k_with_imm[][4] = {
            {rr_op_add_int, rr_op_add_int_imm, rr_op_add_int_imm_to_local, rr_op_add_int_imm_to_global},
            {rr_op_sub_int, rr_op_sub_int_imm, rr_op_sub_int_imm_to_local, rr_op_sub_int_imm_to_global},
            {rr_op_lt_int, rr_op_lt_int_imm, rr_op_slow, rr_op_slow},
            {rr_op_add_float, rr_op_add_float_imm, rr_op_add_float_imm_to_local, rr_op_add_float_imm_to_global},
            {rr_op_sub_float, rr_op_sub_float_imm, rr_op_sub_float_imm_to_local, rr_op_sub_float_imm_to_global},
            {rr_op_mul_float, rr_op_mul_float_imm, rr_op_mul_float_imm_to_local, rr_op_mul_float_imm_to_global},
        };
        for (const auto& row : k_with_imm) {
            if (op(1) != row[0]) continue;
            // Looked at only after an operation matched, and only where a
            // store can start: a run of pushes is never walked again from
            // each of its positions (fusing stays linear in the code's length).
            Ruru_Decoded_Instr store;
            const bool stored = (op(2) == rr_op_addr_local || op(2) == rr_op_addr_global) && fuse(one, at + 2, store) &&
                                (store.op == rr_op_store_local || store.op == rr_op_store_global);
            const Ruru_Decoded_Op to_variable = store.op == rr_op_store_local ? row[2] : row[3];
            if (stored && to_variable != rr_op_slow) out = entry(to_variable, arg(0), store.a);
            else out = entry(row[1], arg(0));
            return true;
        }
        return false;
    }
    const bool local = first == rr_op_addr_local;
    if ((!local && first != rr_op_addr_global) || op(2) != rr_op_pop || arg(2) != W) return false;
    if (op(1) == rr_op_assign && arg(1) == W) {
        out = entry(local ? rr_op_store_local : rr_op_store_global, arg(0));
        return true;
    }
    if (op(1) == rr_op_step_int) {
        out = entry(local ? rr_op_step_local : rr_op_step_global, arg(0), arg(1));
        return true;
    }
    return false;
}

} // namespace

Ruru_Decoded_Instr rr_decode(Ruru_Instr* instr)
{
    Ruru_Decoded_Instr out;
    const Decoder decode = decoder_for(typeid(*instr));
    if (!decode || !decode(instr, out)) out = entry(rr_op_slow);
    out.instr = instr;
    return out;
}

Ruru_Decoded_Code::Ruru_Decoded_Code(const Ruru_VM_Code* code)
{
    const size_t n = code->instr.size();
    // Each instruction's own entry, before fusing; kept per thread, as the
    // emitter decodes every body it finishes.
    thread_local std::vector<Ruru_Decoded_Instr> one;
    one.resize(n);
    for (size_t i = 0; i < n; i++) one[i] = rr_decode(code->instr[i]);
    const size_t bytes = (n ? n : 1) * sizeof(Ruru_Decoded_Instr);
    Ruru_Instr_Pool* const pool = Ruru_Instr_Pool::current();
    pooled = pool && pool == code->instr_pool;
    void* block = pooled ? pool->allocate(bytes) : ::operator new(bytes);
    entries = static_cast<Ruru_Decoded_Instr*>(block);
    for (size_t i = 0; i < n; i++) {
        new (&entries[i]) Ruru_Decoded_Instr(one[i]);
        if (fuse(one, i, entries[i])) entries[i].instr = one[i].instr;
    }
    // A variable times an immediate, then plus or minus an immediate stored
    // into a variable: the two runs as one.
    for (size_t i = 0; i + 3 < n; i++) {
        const Ruru_Decoded_Op then = entries[i + 3].op;
        const bool into_variable = then == rr_op_add_float_imm_to_local || then == rr_op_add_float_imm_to_global ||
                                   then == rr_op_sub_float_imm_to_local || then == rr_op_sub_float_imm_to_global;
        if (!into_variable) continue;
        if (entries[i].op == rr_op_mul_float_local_imm) entries[i].op = rr_op_mul_float_local_imm_then;
        else if (entries[i].op == rr_op_mul_float_global_imm) entries[i].op = rr_op_mul_float_global_imm_then;
    }
}

Ruru_Decoded_Code::~Ruru_Decoded_Code()
{
    if (!pooled) ::operator delete(entries);
}

Ruru_Decoded_Code* rr_decoded(Ruru_VM_Code* code)
{
    Ruru_Decoded_Code* have = code->decoded.load(std::memory_order_acquire);
    if (have) return have;
    // Two machines on two threads may decode the same code at once: the
    // first to publish wins and the other's copy goes.
    auto* made = new Ruru_Decoded_Code(code);
    if (code->decoded.compare_exchange_strong(have, made, std::memory_order_acq_rel)) return made;
    delete made;
    return have;
}
