// Array literals, allocation with the construction of object elements,
// access by index and by key, and appending.
#pragma once

#include "ruru_instr.h"

struct Ruru_Type;
struct Ruru_Object;

// e1 … eN → a: an array of the N values.
struct Ruru_Instr_Array_Init : Ruru_Instr {
    Ruru_Instr_Array_Init(Ruru_Type* type, t_RRUINT length);
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override { return m_param_str; }

private:
    Ruru_Type* m_type_ref; // element type, not counted
    t_RRUINT m_length;
    bool m_is_obj;
    char m_param_str[64];
};

// d1 … dD → a, and for object elements that are constructed
// d1 … dD → a list 0 count, consumed by the construction loop.
struct Ruru_Instr_Array_Alloc : Ruru_Instr {
    Ruru_Instr_Array_Alloc(t_RRUINT depth, Ruru_Type* type, t_RRUINT stack_offset, t_RRUINT is_ref);
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override { return m_param_str; }

private:
    t_RRUINT m_depth;
    Ruru_Type* m_type_ref; // element type, not counted
    t_RRUINT m_stack_offset;
    bool m_is_ref; // only references are declared: no objects are made
    bool m_is_obj;
    char m_param_str[64];
};

// a i → v, or a i → &v.
struct Ruru_Instr_Array_Access : Ruru_Instr {
    Ruru_Instr_Array_Access(t_RRUINT kind, t_RRUINT push_address, t_RRUINT istr = 0)
        : m_size(kind), m_push_address(push_address), m_istr(istr)
    {
    }
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    t_RRUINT m_size, m_push_address, m_istr;
};

// a k → v, or a k → &v: the entry of the array's map for the key's text;
// taking the address of an absent key inserts a zero entry.
struct Ruru_Instr_Array_Map_Access : Ruru_Instr {
    Ruru_Instr_Array_Map_Access(t_RRUINT kind, t_RRUINT push_address) : m_size(kind), m_push_address(push_address) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    t_RRUINT m_size, m_push_address;
};

// a i1 … iD → v, or → &v, through D dimensions.
struct Ruru_Instr_Array_Access_Multi : Ruru_Instr {
    Ruru_Instr_Array_Access_Multi(t_RRUINT depth, t_RRUINT kind, t_RRUINT push_address)
        : m_depth(depth), m_size(kind), m_push_address(push_address)
    {
    }
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    t_RRUINT m_depth, m_size, m_push_address;
};

// a v → a: appends a value of kind `m_operand`.
struct Ruru_Instr_Array_Append : Ruru_Instr_Unary_Op {
    explicit Ruru_Instr_Array_Append(t_RRUINT kind) : Ruru_Instr_Unary_Op(kind) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// a list index count → a list index count o while index < count, else jumps
// to the matching Post (`m_operand`).
struct Ruru_Instr_Pre_Ctor_Array_Top : Ruru_Instr_Unary_Op {
    Ruru_Instr_Pre_Ctor_Array_Top(t_RRUINT post_index, Ruru_Type* type)
        : Ruru_Instr_Unary_Op(post_index), m_type_ref(type)
    {
    }
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    Ruru_Type* m_type_ref; // not counted
};

// a list index count o → a list index+1 count, storing o into its element,
// and jumps back to the matching Top (`m_operand`).
struct Ruru_Instr_Pre_Ctor_Array_Bottom : Ruru_Instr_Unary_Op {
    explicit Ruru_Instr_Pre_Ctor_Array_Bottom(t_RRUINT top_index) : Ruru_Instr_Unary_Op(top_index) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// a list index count → a, freeing the list.
struct Ruru_Instr_Pre_Ctor_Array_Post : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// Builds the array for the dimension at `dim` (sizes lie one word apart up
// to `last`), with elements of the given kind. Object elements' addresses go
// into `list` at `index`, which advances. Null after writing its line.
Ruru_Object* do_alloc_array(const t_RRBYTE* dim, const t_RRBYTE* last, t_RRUINT kind, bool is_object,
                            t_RRWORD* list, long& index);
