// A code body's instructions decoded for the machine's threaded loop: one
// entry per instruction, in the same order (an instruction index is an
// entry index), naming the operation and its operands. Instructions the
// loop has no operation for are entered as `slow` and run through their
// own `execute`.
//
// The decoded form is made once per code body: when the emitter finishes
// it, or on its first run for code assembled by hand. An instruction list
// must not change once its code has run.
#pragma once

#include <cstdint>

#include "ruru_def.h"

struct Ruru_Instr;
struct Ruru_VM;
struct Ruru_VM_Code;
struct Ruru_VM_Shred;

// The loop's operations. `local` addresses are frame base + a, `global`
// ones base stack + a; `a` and `b` are the entry's operands.
#define RR_DECODED_OPS(X)                                                                          \
    X(slow)                                                                                        \
    /* stacks and variables */                                                                     \
    X(push_imm)      /* -> a */                                                                    \
    X(push_local)    /* -> word at local a */                                                      \
    X(push_global)   /* -> word at global a */                                                     \
    X(push_local2)   /* -> two words at local a */                                                 \
    X(push_global2)  /* -> two words at global a */                                                \
    X(addr_local)    /* -> local a's address */                                                    \
    X(addr_global)   /* -> global a's address */                                                   \
    X(dup)           /* v -> v v */                                                                \
    X(pop)           /* drops a bytes */                                                           \
    X(set_local)     /* word at local a = b */                                                     \
    X(alloc_local)   /* zeroes b bytes at local a, -> its address */                              \
    X(assign)        /* v &x -> v, a bytes of v stored into x */                                   \
    /* int */                                                                                      \
    X(add_int) X(sub_int) X(mul_int)                                                               \
    X(lt_int) X(gt_int) X(le_int) X(ge_int) X(eq_int) X(neq_int)                                   \
    X(and_int) X(or_int)                                                                           \
    X(add_int_assign) X(sub_int_assign)                                                            \
    X(step_int)      /* &x -> r: x += a; r the new value when b, else the old */                   \
    /* float */                                                                                    \
    X(add_float) X(sub_float) X(mul_float) X(div_float)                                            \
    X(lt_float) X(gt_float) X(le_float) X(ge_float) X(eq_float) X(neq_float)                       \
    X(add_float_assign) X(sub_float_assign) X(mul_float_assign)                                    \
    X(int_to_float) X(float_to_int)                                                                \
    /* flow: a is the jump target */                                                               \
    X(jump) X(jump_eq_int) X(jump_neq_int) X(jump_eq_float) X(jump_neq_float)                      \
    X(init_counter)  /* n -> ; int at local a = |n| */                                             \
    X(dec_counter)   /* int at local a -= 1 */                                                     \
    X(func_to_code)                                                                                \
    X(member_func)   /* o -> the function in slot a of o's table (null o: the instruction's own) */ \
    /* temporaries (Ruru_VM_Shred::temps) */                                                        \
    X(keep_temp)     /* o -> o, o a temporary of the frame's statement */                          \
    X(release_temps) /* the frame's temporaries end */                                             \
    X(call)          /* a: 1 when it holds `this` for code that needs one */                       \
    X(ret)                                                                                         \
    /* runs of instructions the emitter often writes, each as one operation; the */                \
    /* entries after the first keep their own, for jumps into the run */                           \
    X(add_int_imm) X(sub_int_imm) X(lt_int_imm)  /* push_imm a; op */                              \
    X(add_float_imm) X(sub_float_imm) X(mul_float_imm)                                             \
    X(jump_unless_lt_imm) /* push_imm a; lt_int; push_imm 0; jump_eq_int b */                      \
    X(store_local) X(store_global) /* addr a; assign one word; pop it */                           \
    X(step_local) X(step_global)   /* addr a; step_int by b; pop the result */                    \
    /* push_local or push_global a; push_imm b; op */                                              \
    X(add_int_local_imm) X(add_int_global_imm) X(sub_int_local_imm) X(sub_int_global_imm)          \
    X(add_float_local_imm) X(add_float_global_imm) X(sub_float_local_imm) X(sub_float_global_imm)  \
    X(mul_float_local_imm) X(mul_float_global_imm)                                                 \
    /* push_local or push_global a; then jump_unless_lt_imm's run, b the bound */                  \
    /* (low 32 bits) and the target (high 32 bits) */                                             \
    X(jump_unless_lt_local_imm) X(jump_unless_lt_global_imm)                                       \
    /* jump a to a jump_unless_lt_local_imm or _global_imm entry, whose test it runs */            \
    X(jump_to_lt_local_test) X(jump_to_lt_global_test)                                             \
    X(call_func)     /* push_imm a (a function); func_to_code; push_imm b; call */                 \
    /* push_imm a; op; then store_local or store_global's run for variable b */                    \
    X(add_int_imm_to_local) X(add_int_imm_to_global) X(sub_int_imm_to_local)                       \
    X(sub_int_imm_to_global) X(add_float_imm_to_local) X(add_float_imm_to_global)                  \
    X(sub_float_imm_to_local) X(sub_float_imm_to_global) X(mul_float_imm_to_local)                 \
    X(mul_float_imm_to_global)                                                                     \
    /* mul_float_local_imm or _global_imm, then the {add,sub}_float_imm_to_{local,global} */       \
    /* entry three on, its product kept in a register: a multiply-add into a variable */           \
    X(mul_float_local_imm_then) X(mul_float_global_imm_then)

enum Ruru_Decoded_Op : uint32_t {
#define RR_DECODED_ENUM(name) rr_op_##name,
    RR_DECODED_OPS(RR_DECODED_ENUM)
#undef RR_DECODED_ENUM
    rr_op_count
};

struct Ruru_Decoded_Instr {
    Ruru_Decoded_Op op = rr_op_slow;
    Ruru_Instr* instr = nullptr; // the instruction itself, run by `slow`
    t_RRWORD a = 0;
    t_RRWORD b = 0;
};

// The entries lie in the code's instruction pool when the code is decoded
// while that pool is bound (the emitter's case): they go with the pool, as
// the instructions do. Otherwise they come from the heap.
struct Ruru_Decoded_Code {
    explicit Ruru_Decoded_Code(const Ruru_VM_Code* code);
    ~Ruru_Decoded_Code();
    Ruru_Decoded_Code(const Ruru_Decoded_Code&) = delete;
    Ruru_Decoded_Code& operator=(const Ruru_Decoded_Code&) = delete;

    Ruru_Decoded_Instr* entries = nullptr;
    bool pooled = false;
};

// The decoded form of `code`, made when it has none yet.
Ruru_Decoded_Code* rr_decoded(Ruru_VM_Code* code);

// The entry the loop runs for one instruction (exposed for tests).
Ruru_Decoded_Instr rr_decode(Ruru_Instr* instr);

// Runs the shred from its pc until it yields, ends, is aborted or the
// machine stops (ruru_vm_run.cpp).
void rr_run_decoded(Ruru_VM* vm, Ruru_VM_Shred* shred);
