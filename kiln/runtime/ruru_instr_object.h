// Object creation, pre-constructors and member access.
#pragma once

#include "ruru_instr.h"

struct Ruru_Type;
struct Ruru_Func;
struct Ruru_VM_Code;

// → o: a new object of the type.
struct Ruru_Instr_Instantiate_Object : Ruru_Instr {
    explicit Ruru_Instr_Instantiate_Object(Ruru_Type* type) : m_type(type) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    Ruru_Type* m_type; // not counted
};

// o → o: runs one class's pre-constructor on o, as a member call.
struct Ruru_Instr_Pre_Constructor : Ruru_Instr {
    Ruru_Instr_Pre_Constructor(Ruru_VM_Code* pre_ctor, t_RRUINT stack_offset)
        : m_pre_ctor(pre_ctor), m_stack_offset(stack_offset)
    {
    }
    void set_stack_offset(t_RRUINT bytes) { m_stack_offset = bytes; }
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;

private:
    Ruru_VM_Code* m_pre_ctor; // not counted
    t_RRUINT m_stack_offset;  // bytes of the emitting frame
};

// A data member reached by a byte offset: its kind (4, 8 or 16) and whether
// its address is pushed instead of its value.
struct Ruru_Instr_Dot_Data : Ruru_Instr {
    Ruru_Instr_Dot_Data(t_RRUINT offset, t_RRUINT kind, t_RRUINT push_address)
        : m_offset(offset), m_size(kind), m_push_address(push_address)
    {
    }
    const char* params() const override;

protected:
    t_RRUINT m_offset, m_size, m_push_address;
};

// o → v, or o → &v: a member in o's data block.
struct Ruru_Instr_Dot_Member_Data : Ruru_Instr_Dot_Data {
    using Ruru_Instr_Dot_Data::Ruru_Instr_Dot_Data;
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// o → f: the function in slot `offset` of o's own function table.
struct Ruru_Instr_Dot_Member_Func : Ruru_Instr {
    explicit Ruru_Instr_Dot_Member_Func(t_RRUINT slot) : m_offset(slot) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;
    t_RRUINT slot() const { return m_offset; }

private:
    t_RRUINT m_offset;
};

// t → v, or t → &v: a static data member of the class t.
struct Ruru_Instr_Dot_Static_Data : Ruru_Instr_Dot_Data {
    using Ruru_Instr_Dot_Data::Ruru_Instr_Dot_Data;
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// → v, or → &v: a native library's static variable. A kind-4 static must be
// a full word.
struct Ruru_Instr_Dot_Static_Import_Data : Ruru_Instr {
    Ruru_Instr_Dot_Static_Import_Data(void* addr, t_RRUINT kind, t_RRUINT push_address)
        : m_static_addr(addr), m_size(kind), m_push_address(push_address)
    {
    }
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    void* m_static_addr;
    t_RRUINT m_size, m_push_address;
};

// t → f: replaces the class by the function.
struct Ruru_Instr_Dot_Static_Func : Ruru_Instr {
    explicit Ruru_Instr_Dot_Static_Func(Ruru_Func* func) : m_function(func) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    Ruru_Func* m_function; // not counted
};

// Parts of a complex or polar value, from its address (`from_address` 1)
// or from the value on the stack.
struct Ruru_Instr_Dot_Cmp : Ruru_Instr {
    Ruru_Instr_Dot_Cmp(t_RRUINT from_address, t_RRUINT push_address)
        : m_from_address(from_address), m_push_address(push_address)
    {
    }
    const char* params() const override;

protected:
    t_RRUINT m_from_address, m_push_address;
};

// The first part: real part, or magnitude.
struct Ruru_Instr_Dot_Cmp_First : Ruru_Instr_Dot_Cmp {
    using Ruru_Instr_Dot_Cmp::Ruru_Instr_Dot_Cmp;
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// The second part: imaginary part, or phase.
struct Ruru_Instr_Dot_Cmp_Second : Ruru_Instr_Dot_Cmp {
    using Ruru_Instr_Dot_Cmp::Ruru_Instr_Dot_Cmp;
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
