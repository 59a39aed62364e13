// Base classes of the virtual machine's instructions.
#pragma once

#include "ruru_def.h"

struct Ruru_VM;
struct Ruru_VM_Shred;

struct Ruru_Instr {
    virtual ~Ruru_Instr() = default;
    virtual void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) = 0;
    // The class name, e.g. "Ruru_Instr_Add_int".
    virtual const char* name() const;
    // The operand text for code dumps.
    virtual const char* params() const { return ""; }

    // From the pool bound to the thread, if any (ruru_instr_pool.h), else
    // from the heap; `delete` is only for those from the heap.
    static void* operator new(size_t bytes);
    static void operator delete(void* block);
};

struct Ruru_Instr_Binary_Op : Ruru_Instr {
};

struct Ruru_Instr_Unary_Op : Ruru_Instr {
    explicit Ruru_Instr_Unary_Op(t_RRWORD operand = 0) : m_operand(operand) {}
    void set(t_RRWORD operand) { m_operand = operand; }
    t_RRWORD get() const { return m_operand; }
    const char* params() const override;

protected:
    t_RRWORD m_operand;
};

struct Ruru_Instr_Unary_Op2 : Ruru_Instr {
    explicit Ruru_Instr_Unary_Op2(double operand = 0) : m_operand(operand) {}
    void set(double operand) { m_operand = operand; }
    double get() const { return m_operand; }
    const char* params() const override;

protected:
    double m_operand;
};

struct Ruru_Instr_Branch_Op : Ruru_Instr {
    explicit Ruru_Instr_Branch_Op(t_RRUINT target = 0) : m_target(target) {}
    void set(t_RRUINT target) { m_target = target; }
    t_RRUINT get() const { return m_target; }
    const char* params() const override;

protected:
    t_RRUINT m_target;
};

// Writes a run-time exception line for the shred, then ends the shred:
// "[ruru](VM): <what> in shred[id=%d:%s], PC=[%d]\n". Only this shred stops.
void rr_throw(Ruru_VM_Shred* shred, const char* what);

// Ends the shred after an exception whose line was already written.
void rr_end_shred(Ruru_VM_Shred* shred);
