// The debug print of the language and the I/O instructions, which do nothing.
#pragma once

#include <vector>

#include "ruru_native_call.h"
#include "ruru_instr.h"

struct Ruru_Type;

// Prints the value on top of the operand stack with its type; pops nothing.
struct Ruru_Instr_Hack : Ruru_Instr {
    explicit Ruru_Instr_Hack(Ruru_Type* type) : m_type(type) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    Ruru_Type* m_type; // not counted
};

// Prints the values on top of the operand stack, in order, on one line.
struct Ruru_Instr_Gack : Ruru_Instr {
    explicit Ruru_Instr_Gack(const std::vector<Ruru_Type*>& types) : m_type_refs(types) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override { return "( many types )"; }

private:
    std::vector<Ruru_Type*> m_type_refs; // not counted
};

struct Ruru_Instr_IO_in_int : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override {}
};
struct Ruru_Instr_IO_in_float : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override {}
};
struct Ruru_Instr_IO_in_string : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override {}
};
struct Ruru_Instr_IO_out_int : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override {}
};
struct Ruru_Instr_IO_out_float : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override {}
};
struct Ruru_Instr_IO_out_string : Ruru_Instr_Binary_Op {
    void execute(Ruru_VM*, Ruru_VM_Shred*) override {}
};

// Native bodies for members that programs must not call: the `wait` member
// of Event (programs wait by ruruing the event to now) and every member of
// the abstract IO class. Each writes a run-time exception line and ends only
// the calling shred (or only reports when called without one).
void rr_event_wait_member(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred);
void rr_io_abstract_member(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred);
