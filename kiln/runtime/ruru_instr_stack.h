// Stack, memory, assignment, allocation and cast instructions.
//
// Offsets are physical bytes from a frame base (the memory stack's top while
// the code runs) or from the base stack (globals); sizes named by a suffix are
// value kinds: none = kind 4 (one word), `2` = kind 8 (a float, one word on
// this build), `4` = kind 16 (a pair, two words). See ruru_def.h.
// Notation, bottom to top: `v &x -> v` leaves v; `&x` is one address word.
// No instruction here checks its operands and none changes a reference count,
// except Assign_Object, Assign_Object_Addr, Own_Object_Arg and
// Release_Object_Local.
#pragma once

#include <vector>

#include "ruru_instr.h"

// --- moves between the stacks and variables -------------------------------------

// -> m_operand (one word)
struct Ruru_Instr_Reg_Push_Imm : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// -> m_operand (a float)
struct Ruru_Instr_Reg_Push_Imm2 : Ruru_Instr_Unary_Op2 {
    using Ruru_Instr_Unary_Op2::Ruru_Instr_Unary_Op2;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

struct Ruru_Instr_Reg_Dup_Last : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };   // a -> a a
struct Ruru_Instr_Reg_Push_Now : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };   // -> now
struct Ruru_Instr_Reg_Push_Me : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };    // -> the shred
struct Ruru_Instr_Reg_Push_This : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };  // -> first frame word

// -> 1 or 0 at random (the C library's rand; m_operand is unused)
struct Ruru_Instr_Reg_Push_Maybe : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// -> the value of kind `m_size` (4 or 8) in the current frame at byte offset
// m_operand. Used for the per-activation counter of a repeat loop, which is a
// slot of the running frame (so every shred and every recursive activation
// counts on its own); params() prints the offset.
struct Ruru_Instr_Reg_Push_Deref : Ruru_Instr_Unary_Op {
    Ruru_Instr_Reg_Push_Deref(t_RRWORD offset, t_RRUINT size) : Ruru_Instr_Unary_Op(offset), m_size(size) {}
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
    const t_RRUINT m_size;
};

// Variable access at B + m_src, where B is the base stack when m_base is 1
// (globals) and the current frame base when it is 0. m_src is m_operand.
struct Ruru_Instr_Mem_Operand_Op : Ruru_Instr_Unary_Op {
    Ruru_Instr_Mem_Operand_Op(t_RRWORD src, t_RRWORD base) : Ruru_Instr_Unary_Op(src), m_base(base) {}
    const char* params() const override; // "src=%ld, base=%ld"
    t_RRWORD src() const { return m_operand; }
    const t_RRWORD m_base;
};

struct Ruru_Instr_Reg_Push_Mem : Ruru_Instr_Mem_Operand_Op {      // -> kind-4 value
    using Ruru_Instr_Mem_Operand_Op::Ruru_Instr_Mem_Operand_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};
struct Ruru_Instr_Reg_Push_Mem2 : Ruru_Instr_Mem_Operand_Op {     // -> kind-8 value
    using Ruru_Instr_Mem_Operand_Op::Ruru_Instr_Mem_Operand_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};
struct Ruru_Instr_Reg_Push_Mem4 : Ruru_Instr_Mem_Operand_Op {     // -> kind-16 value
    using Ruru_Instr_Mem_Operand_Op::Ruru_Instr_Mem_Operand_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};
struct Ruru_Instr_Reg_Push_Mem_Addr : Ruru_Instr_Mem_Operand_Op { // -> B + m_src
    using Ruru_Instr_Mem_Operand_Op::Ruru_Instr_Mem_Operand_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

struct Ruru_Instr_Reg_Pop_Word : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };  // drops a kind-4 value
struct Ruru_Instr_Reg_Pop_Word2 : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; }; // drops a kind-8 value

// Drops m_operand words (physical words: the emitter counts rr_kind_words of
// each value left, so a complex counts 2 and a declaration 1 per variable).
struct Ruru_Instr_Reg_Pop_Word3 : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// Operand stack unchanged; stores m_value into the word at frame base + m_offset.
struct Ruru_Instr_Mem_Set_Imm : Ruru_Instr {
    Ruru_Instr_Mem_Set_Imm(t_RRWORD offset, t_RRWORD value) : m_offset(offset), m_value(value) {}
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
    const char* params() const override; // "offset=%ld, value=%ld"
    const t_RRWORD m_offset;
    const t_RRWORD m_value;
};

// Operand stack unchanged; pushes m_operand onto the memory stack.
struct Ruru_Instr_Mem_Push_Imm : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// --- declarations: zero the variable at byte offset m_operand, push its address ---
// Alloc_Word* use the current frame; Alloc_Member_Word* the data block of
// `this` (the first word of the current frame).
#define RR_ALLOC_INSTR(name)                                                   \
    struct name : Ruru_Instr_Unary_Op {                                        \
        using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;                        \
        void execute(Ruru_VM*, Ruru_VM_Shred*) override;                       \
    };
RR_ALLOC_INSTR(Ruru_Instr_Alloc_Word)
RR_ALLOC_INSTR(Ruru_Instr_Alloc_Word2)
RR_ALLOC_INSTR(Ruru_Instr_Alloc_Word4)
RR_ALLOC_INSTR(Ruru_Instr_Alloc_Member_Word)
RR_ALLOC_INSTR(Ruru_Instr_Alloc_Member_Word2)
RR_ALLOC_INSTR(Ruru_Instr_Alloc_Member_Word4)
#undef RR_ALLOC_INSTR

// Ends an object local's count where its scope closes: releases the object
// in the current frame at byte offset m_operand (when not null) and stores
// null there, so that nothing releases it twice; params() prints the offset.
struct Ruru_Instr_Release_Object_Local : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// Operand stack unchanged; stores null into the object slots at the byte
// offsets m_offsets of the current frame, which the releases of declarations
// that may not run read: where a loop or an `if` starts whose head declares
// objects (the slots may still hold what an earlier scope left at their
// offsets), and after the left operand of && or || whose right declares
// them (a call on the left had its frame there). params() prints the
// offsets.
struct Ruru_Instr_Clear_Locals : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
    const char* params() const override;
    void add(t_RRUINT offset) { m_offsets.push_back(offset); }

private:
    std::vector<t_RRUINT> m_offsets;
};

// Opens a function's body for each object argument: the argument's slot in
// the current frame at byte offset m_operand gains a count of its own, as
// every holder of a reference does, so that storing another object into
// the argument releases only that count, never the caller's. The body's
// end releases it as a local (Release_Object_Local); params() prints the
// offset.
struct Ruru_Instr_Own_Object_Arg : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// Follows the declaration of an object local of a file's top-level code:
// tells the shred that the slot at byte offset m_operand of the current
// frame owns a count, so that a shred ended early (an exception, a
// removal) still releases it (see Ruru_VM_Shred::top_locals).
struct Ruru_Instr_Own_Top_Local : Ruru_Instr_Unary_Op {
    using Ruru_Instr_Unary_Op::Ruru_Instr_Unary_Op;
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// Ends a statement's temporaries: drops the counts that the current frame's
// temporaries hold (those of the functions it called among them), freeing
// the objects that the statement did not keep (see Ruru_VM_Shred::temps).
// Stacks unchanged.
struct Ruru_Instr_Release_Temps : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// o -> o: makes the object on top (when not null) a temporary of the
// running frame's statement. A returned object so outlives the releases of
// the function's object locals (the return hands it to the caller's
// statement, which ends it unless the caller keeps it); an operand so
// stays counted while the operands after it run, whatever they drop.
struct Ruru_Instr_Keep_Temp : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override;
};

// --- assignment: v &x -> v -------------------------------------------------------
struct Ruru_Instr_Assign_Primitive : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };  // kind 4
struct Ruru_Instr_Assign_Primitive2 : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; }; // kind 8
struct Ruru_Instr_Assign_Primitive4 : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; }; // kind 16
// o &x -> o: adds a count to o before releasing the old reference.
struct Ruru_Instr_Assign_Object : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// o &x -> &x: as Assign_Object, but leaves the variable's address: a
// declaration that an operator then writes through ("a" +=> string s).
struct Ruru_Instr_Assign_Object_Addr : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// --- numeric casts ---------------------------------------------------------------
// double2int truncates toward zero, saturates out of range, gives 0 for NaN.
struct Ruru_Instr_Cast_double2int : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Cast_int2double : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Cast_int2complex : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Cast_int2polar : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Cast_double2complex : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Cast_double2polar : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Cast_complex2polar : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Cast_polar2complex : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
