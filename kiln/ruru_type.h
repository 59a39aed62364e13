// Types, values and functions of the language: the records the runtime reads.
// The compiler's operations on them live with the type environment.
#pragma once

#include <string>

#include "ruru_oo.h"

struct Ruru_Namespace;
struct Ruru_Value;
struct Ruru_VM_Code;
struct Ruru_UGen_Info;
struct a_Func_Def_;
struct a_Class_Def_;

// Type ids; not contiguous.
enum te_Type {
    te_int = 0,
    te_float = 3,
    te_time = 5,
    te_dur = 6,
    te_complex = 7,
    te_polar = 8,
    te_string = 9,
    te_thread = 10,
    te_shred = 11,
    te_class = 12,
    te_function = 13,
    te_object = 14,
    te_user = 15,
    te_array = 16,
    te_null = 17,
    te_ugen = 18,
    te_uana = 19,
    te_event = 20,
    te_void = 21,
    te_uanablob = 27,
    te_io = 28,
    te_fileio = 29,
};

struct Ruru_Type : Ruru_VM_Object {
    Ruru_Type(te_Type id = te_null, const std::string& n = "", Ruru_Type* p = nullptr, t_RRUINT sz = 0)
        : xid(id), name(n), parent(p), size(sz)
    {
    }

    te_Type xid;
    std::string name;
    Ruru_Type* parent = nullptr;
    t_RRUINT size = 0; // value kind: 0, 4, 8 or 16 (see ruru_def.h)
    Ruru_Namespace* owner = nullptr;
    Ruru_Type* array_type = nullptr;
    t_RRUINT array_depth = 0;
    t_RRUINT obj_size = 0; // bytes of member data in an instance
    Ruru_Namespace* info = nullptr;
    Ruru_Func* func = nullptr;
    a_Class_Def_* def = nullptr;
    Ruru_UGen_Info* ugen_info = nullptr;
    bool is_copy = false;
    bool is_complete = true;
    bool has_constructor = false;
    bool has_destructor = false;
    std::string printable;
};

struct Ruru_Func : Ruru_VM_Object {
    std::string name;
    a_Func_Def_* def = nullptr;
    Ruru_VM_Code* code = nullptr;
    bool is_member = false;
    t_RRUINT vt_index = 0xffffffffu;
    Ruru_Value* value_ref = nullptr;
    Ruru_Func* next = nullptr;
    Ruru_Func* up = nullptr; // the overridden parent function
};

// A scope of types, values and functions; for a class also its member
// function table, pre-constructor and static data.
struct Ruru_Namespace : Ruru_VM_Object {
    std::string name;
    Ruru_Obj_VTable obj_v_table;
    Ruru_VM_Code* pre_ctor = nullptr;
    Ruru_VM_Code* dtor = nullptr;
    Ruru_Namespace* parent = nullptr;
    t_RRBYTE* class_data = nullptr;
    t_RRUINT class_data_size = 0;
    t_RRUINT offset = 0;
};

// a is b or derives from it.
bool isa(const Ruru_Type* a, const Ruru_Type* b);
