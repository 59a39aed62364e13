// Types, values, functions and namespaces of the language, their relations,
// and the built-in type objects.
//
// Every record made while compiling a file is made through the current
// context (ruru_env.h), which lists what it made. The type environment's
// operations (contexts, lookups, start-up) live in ruru_env.h.
#pragma once

#include <string>
#include <vector>

#include "ruru_oo.h"
#include "ruru_scope.h"

struct Ruru_Namespace;
struct Ruru_Value;
struct Ruru_Func;
struct Ruru_VM_Code;
struct Ruru_UGen_Info;
class Ruru_Unit;
struct Ruru_Env;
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

// How much of a program a compiler pass handles.
enum te_HowMuch {
    te_do_all = 0,
    te_do_classes_only = 1,
    te_do_no_classes = 2,
};
const char* howmuch2str(te_HowMuch how_much);

// Remembers the context list a record was entered in, so that the list
// forgets the record when it goes (and the record forgets the list when
// the context goes first), and the compiled unit it belongs to (none for
// the type system's own records).
template <class T>
struct Ruru_Ctx_Link {
    std::vector<T*>* ctx_list = nullptr;
    Ruru_Unit* unit = nullptr;
};

// A record's place in the list of every live type-system record (counted by
// rr_type_records_alive, freed by rr_type_records_free_all): links inside
// the record, so that entering and leaving allocate nothing.
struct Ruru_Record_Link {
    Ruru_Record_Link* record_prev = nullptr; // null while not listed
    Ruru_Record_Link* record_next = nullptr;
    Ruru_VM_Object* record_self = nullptr;
};

// The records one compile (or the type system's own start-up) made, each
// listed once; the lists hold no counts. A record leaves its list when it
// is destroyed.
struct Ruru_Record_Lists {
    std::vector<Ruru_Type*> types;
    std::vector<Ruru_Value*> values;
    std::vector<Ruru_Func*> funcs;
    std::vector<Ruru_Namespace*> nspcs;
    // Each listed record forgets the list and its unit: the records stay,
    // the lists go (ruru_unit.cpp).
    void forget();
};

struct Ruru_Type : Ruru_VM_Object, Ruru_Ctx_Link<Ruru_Type>, Ruru_Record_Link {
    Ruru_Type(te_Type id = te_null, const std::string& n = "", Ruru_Type* p = nullptr, t_RRUINT sz = 0);
    ~Ruru_Type() override;

    // Name followed by "[]" per array dimension; valid until the next call
    // on this type.
    const char* c_name();
    // A copy made through the current context, sharing the namespace
    // (defined with the type environment, ruru_env.cpp).
    Ruru_Type* copy(Ruru_Env* env) const;

    te_Type xid;
    std::string name;
    Ruru_Type* parent = nullptr;
    t_RRUINT size = 0;              // value kind: 0, 4, 8 or 16 (see ruru_def.h)
    Ruru_Namespace* owner = nullptr; // declaring namespace
    Ruru_Type* array_type = nullptr; // element type; for a copy of Class, the class named
    t_RRUINT array_depth = 0;
    t_RRUINT obj_size = 0; // physical bytes of member data in an instance
    // Bytes of the native state this class's own constructor makes for
    // every instance (0: none, or not told): part of an instance's price.
    size_t native_state_size = 0;
    Ruru_Namespace* info = nullptr;
    Ruru_Func* func = nullptr;
    a_Class_Def_* def = nullptr;
    Ruru_UGen_Info* ugen_info = nullptr;
    bool is_copy = false;
    bool is_complete = true;
    bool has_constructor = false;
    bool has_destructor = false;
    std::string printable;

    // Set on array types: parent, array_type, info and owner each hold a
    // reference that goes with the type.
    bool holds_array_links = false;
    // Built-in types are static objects outside the record registry.
    bool is_builtin = false;
};

struct Ruru_Value : Ruru_VM_Object, Ruru_Ctx_Link<Ruru_Value>, Ruru_Record_Link {
    Ruru_Value(Ruru_Type* t = nullptr, const std::string& n = "");
    ~Ruru_Value() override;

    Ruru_Type* type = nullptr; // counted
    std::string name;
    t_RRUINT offset = 0; // physical bytes
    void* addr = nullptr;
    bool is_const = false;
    bool is_member = false;
    bool is_static = false;
    bool is_context_global = false;
    bool is_decl_checked = true;
    Ruru_Namespace* owner = nullptr;
    Ruru_Type* owner_class = nullptr;
    Ruru_Func* func_ref = nullptr; // counted: the value owns its function chain head
    long func_num_overloads = 0;
};

struct Ruru_Func : Ruru_VM_Object, Ruru_Ctx_Link<Ruru_Func>, Ruru_Record_Link {
    Ruru_Func();
    ~Ruru_Func() override;

    std::string name;
    a_Func_Def_* def = nullptr;
    Ruru_VM_Code* code = nullptr; // counted
    bool is_member = false;
    t_RRUINT vt_index = 0xffffffffu;
    Ruru_Value* value_ref = nullptr; // not counted: the value owns the function
    Ruru_Func* next = nullptr;       // next overload
    Ruru_Func* up = nullptr;         // the overridden parent function
};

// One namespace: the global one, a file's, or a class's members; for a
// class also its function table, pre-constructor and static data.
struct Ruru_Namespace : Ruru_VM_Object, Ruru_Ctx_Link<Ruru_Namespace>, Ruru_Record_Link {
    Ruru_Namespace();
    ~Ruru_Namespace() override;

    Ruru_Type* lookup_type(S_Symbol name, long climb = 1) const;
    Ruru_Type* lookup_type(const std::string& name, long climb = 1) const;
    Ruru_Value* lookup_value(S_Symbol name, long climb = 1) const;
    Ruru_Value* lookup_value(const std::string& name, long climb = 1) const;
    Ruru_Func* lookup_func(S_Symbol name, long climb = 1) const;
    Ruru_Func* lookup_func(const std::string& name, long climb = 1) const;

    void commit();   // types, values, functions
    void rollback(); // types, values, functions

    Ruru_Scope<Ruru_Type> type;
    Ruru_Scope<Ruru_Value> value;
    // Offsets of the object-typed member variables this class declares;
    // worked out on first use (rr_object_member_offsets).
    std::vector<t_RRUINT> object_member_offsets;
    bool object_members_known = false;
    // Offsets into the static data of the object-typed static variables
    // this class declares; worked out on first use (rr_static_object_offsets).
    std::vector<t_RRUINT> static_object_offsets;
    bool static_objects_known = false;
    Ruru_Scope<Ruru_Func> func;

    std::string name;
    Ruru_Obj_VTable obj_v_table;
    t_RRBYTE* class_data = nullptr; // static variables, allocated by the emitter
    t_RRUINT class_data_size = 0;   // physical bytes
    Ruru_VM_Code* pre_ctor = nullptr; // counted
    Ruru_VM_Code* dtor = nullptr;     // counted
    Ruru_Namespace* parent = nullptr;
    t_RRUINT offset = 0; // next member offset, physical bytes
};

// --- relations ------------------------------------------------------------------

bool operator==(const Ruru_Type& lhs, const Ruru_Type& rhs);
bool operator!=(const Ruru_Type& lhs, const Ruru_Type& rhs);
bool operator<=(const Ruru_Type& lhs, const Ruru_Type& rhs); // isa
bool equals(const Ruru_Type* lhs, const Ruru_Type* rhs);
// a is b or derives from it; @null is-a every object type.
bool isa(const Ruru_Type* a, const Ruru_Type* b);

// Offsets of the object-typed member variables the namespace's class declares.
const std::vector<t_RRUINT>& rr_object_member_offsets(Ruru_Namespace* info);
// Calls `visit` with the address of each object-typed member variable that
// the program's classes of `object` (its own and those it extends) declare.
// Classes imported from native code manage their own members.
template <class Visit>
void rr_each_object_member(Ruru_Object* object, Visit&& visit)
{
    const Ruru_Namespace* previous = nullptr;
    for (const Ruru_Type* t = object->type_ref; t; t = t->parent) {
        Ruru_Namespace* info = t->info;
        if (!t->def || !info || info == previous) continue;
        previous = info;
        for (t_RRUINT offset : rr_object_member_offsets(info))
            if (offset + sz_WORD <= object->size) visit(object->data + offset);
    }
}
// Offsets of the object-typed static variables in the namespace's static
// data (none for a class without static data).
const std::vector<t_RRUINT>& rr_static_object_offsets(Ruru_Namespace* info);
// Gives back the counts the namespace's static variables hold, leaving
// them null.
void rr_release_static_objects(Ruru_Namespace* info);
// The same for every class: at the compiler's end, while every record the
// released objects name is still there.
void rr_release_every_static_object();
bool isfunc(const Ruru_Type* t);
bool type_engine_check_primitive(const Ruru_Type* t);
bool isprim(const Ruru_Type* t);
bool isobj(const Ruru_Type* t);

// --- built-in types ---------------------------------------------------------------
// Static objects that outlive every environment; each holds one permanent
// reference of its own, so counting never frees it.

extern Ruru_Type* const t_void;
extern Ruru_Type* const t_int;
extern Ruru_Type* const t_float;
extern Ruru_Type* const t_time;
extern Ruru_Type* const t_dur;
extern Ruru_Type* const t_complex;
extern Ruru_Type* const t_polar;
extern Ruru_Type* const t_null;
extern Ruru_Type* const t_function;
extern Ruru_Type* const t_object;
extern Ruru_Type* const t_array;
extern Ruru_Type* const t_string;
extern Ruru_Type* const t_event;
extern Ruru_Type* const t_ugen;
extern Ruru_Type* const t_uana;
extern Ruru_Type* const t_uanablob;
extern Ruru_Type* const t_shred;
extern Ruru_Type* const t_io;
extern Ruru_Type* const t_fileio;
extern Ruru_Type* const t_thread;
extern Ruru_Type* const t_class;

// --- record registry ----------------------------------------------------------------
// Every type, value, function and namespace made on the heap is registered
// until it is destroyed; shutting the type system down frees what is left
// (records kept alive by reference cycles, or by a context's namespace).

// Number of registered records still alive.
size_t rr_type_records_alive();
// Deletes every registered record, without the usual releases between them.
void rr_type_records_free_all();
// For a process that ends right after its engine: shutting the type system
// down then leaves the records listed (reachable, not leaked) for the
// process's end to reclaim at once, instead of freeing them one by one.
void rr_type_records_leave_to_exit();
bool rr_type_records_left_to_exit();
