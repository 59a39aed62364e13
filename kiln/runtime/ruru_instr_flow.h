// Control flow, calls, returns and spork.
//
// Call frame of compiled code on the memory stack (one word = sz_WORD bytes).
// With B the caller's frame base (the memory stack's top), L the caller's
// next free frame offset in bytes (pushed right before the call), P the word
// just below B (the caller's argument depth in words, 0 at top level) and A
// the callee's argument words, A = ceil(stack_depth / sz_WORD):
//
//   n = ceil(L / sz_WORD) + ceil(P / 4)       push offset in words; the
//                                             ceil(P / 4) words above the
//                                             caller's slots are an unused gap
//   B + n words      n
//   B + n + 1        the caller's code
//   B + n + 2        the return index (caller's pc + 1), with the mark
//                    rr_frame_holds_this when the call holds `this`
//   B + n + 3        A
//   B' = B + n + 4   the new frame: `this` first when the code needs it,
//                    then the arguments in order, then the callee's locals.
//
// So the word just below any frame base is that frame's argument depth.
// Native calls write no header: they lift the top by ceil(L / sz_WORD) words
// for the duration of the callback, with the arguments copied there.
//
// Every call checks, before writing anything, that the stacks hold what the
// callee needs below their overflow limits: for compiled code its whole
// frame above the new frame base and the operand pushes the emitter sized
// it for (Ruru_VM_Code::frame_bytes and operand_bytes), for a native its
// argument words. Otherwise the shred ends with "Exception StackOverflow"
// and other shreds go on. A shred's own code is checked the same way when
// the shred starts.
#pragma once

#include <vector>

#include "ruru_instr.h"

// --- jumps ---------------------------------------------------------------------
struct Ruru_Instr_Goto : Ruru_Instr_Branch_Op {
    using Ruru_Instr_Branch_Op::Ruru_Instr_Branch_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};
// a b -> ; jump when a = b (ints)
struct Ruru_Instr_Branch_Eq_int : Ruru_Instr_Branch_Op {
    using Ruru_Instr_Branch_Op::Ruru_Instr_Branch_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};
struct Ruru_Instr_Branch_Neq_int : Ruru_Instr_Branch_Op {
    using Ruru_Instr_Branch_Op::Ruru_Instr_Branch_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};
// a b -> ; IEEE comparison: NaN makes Eq false and Neq true
struct Ruru_Instr_Branch_Eq_double : Ruru_Instr_Branch_Op {
    using Ruru_Instr_Branch_Op::Ruru_Instr_Branch_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};
struct Ruru_Instr_Branch_Neq_double : Ruru_Instr_Branch_Op {
    using Ruru_Instr_Branch_Op::Ruru_Instr_Branch_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// The shred's code is finished.
struct Ruru_Instr_EOC : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// --- repeat-loop counter ---------------------------------------------------------
// The counter is an int slot of the running frame at byte offset m_operand
// (the emitter allocates it like a local), so each activation of the loop -
// in every shred and every recursive call - counts on its own. The loop reads
// it with Ruru_Instr_Reg_Push_Deref(offset, 4).

// n -> ; the counter becomes |n| (with wrap-around: INT_MIN stays INT_MIN,
// which still counts down 2^31 times)
struct Ruru_Instr_Init_Loop_Counter : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};
// The counter loses 1.
struct Ruru_Instr_Dec_int_Addr : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// --- calls ------------------------------------------------------------------------
// f -> c: a function reference (Ruru_Func) becomes its code.
struct Ruru_Instr_Func_To_Code : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// args c L -> ; enters compiled code c in a new frame. A call of code that
// needs `this` holds it until the return (ruru_call_frame.h), unless the
// emitter found its holder steady (`holds_this` false).
struct Ruru_Instr_Func_Call : Ruru_Instr {
    explicit Ruru_Instr_Func_Call(bool holds_this = true) : m_holds_this(holds_this) {}
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
    const char* params() const override;
    const bool m_holds_this;
};

// args c L -> r ; calls c's native static function. m_operand is the result's
// kind (0, 4, 8 or 16).
struct Ruru_Instr_Func_Call_Static : Ruru_Instr_Unary_Op {
    explicit Ruru_Instr_Func_Call_Static(t_RRWORD result_kind);
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// args this c L -> r ; calls c's native member function or constructor.
// m_operand is the result's kind (0, 4, 8 or 16).
struct Ruru_Instr_Func_Call_Member : Ruru_Instr_Unary_Op {
    explicit Ruru_Instr_Func_Call_Member(t_RRWORD result_kind);
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// Leaves the current frame; the result stays on the operand stack.
struct Ruru_Instr_Func_Return : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// args [this] f c -> shred ; starts a new shred running c with the arguments
// (m_operand physical bytes: the sum of rr_kind_bytes over the arguments),
// then `this` for a member function, then f on its operand stack.
// The child holds a count on each object argument (m_object_args: byte
// offsets within the argument bytes) until it ends, as it does on `this`:
// the parent's variables may release theirs while the child still runs.
struct Ruru_Instr_Spork : Ruru_Instr_Unary_Op {
    explicit Ruru_Instr_Spork(t_RRWORD bytes, std::vector<t_RRUINT> object_args = {})
        : Ruru_Instr_Unary_Op(bytes), m_object_args(std::move(object_args)) {}
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
    const std::vector<t_RRUINT> m_object_args;
};

// Process-wide call instructions that the pre-constructor runs directly.
extern Ruru_Instr_Func_Call g_func_call;
extern Ruru_Instr_Func_Call_Member g_func_call_member; // result kind 0
