// The type environment: the one tree of namespaces every compile works in,
// the context of the file being compiled, the lookups of types, values and
// namespaces by name, and the type system's start-up and shut-down.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ruru_type.h"

struct Ruru_VM;
struct a_Program_;
struct a_Class_Def_;
struct a_Stmt_;
struct a_Id_List_;
struct a_Array_Sub_;
struct a_Func_Def_;

// One compiled source unit. Every type, value, function and namespace made
// while compiling it is made here and listed (the lists hold no references):
// in the unit the records outlive the context in, when there is one (a
// file's compile), else in the context's own lists.
struct Ruru_Context : Ruru_VM_Object {
    explicit Ruru_Context(const std::string& file = "", Ruru_Unit* unit = nullptr);
    ~Ruru_Context() override;

    Ruru_Type* new_Ruru_Type();
    Ruru_Value* new_Ruru_Value(Ruru_Type* type, const std::string& name);
    Ruru_Func* new_Ruru_Func();
    Ruru_Namespace* new_Ruru_Namespace();

    std::string filename;
    a_Program_* parse_tree = nullptr;
    Ruru_Namespace* nspc = nullptr; // counted
    a_Class_Def_* public_class_def = nullptr;
    bool has_error = false;
    Ruru_Unit* const unit;
    const Ruru_Record_Lists& records() const { return m_records; }

private:
    Ruru_Record_Lists m_own;
    Ruru_Record_Lists& m_records;
};

// Deprecation levels.
enum { te_deprecate_stop = 0, te_deprecate_warn = 1, te_deprecate_ignore = 2 };

struct Ruru_Env : Ruru_VM_Object {
    static bool startup();
    static Ruru_Env* instance() { return our_instance; }

    ~Ruru_Env() override;

    // Back to the global state: global namespace current, no class, no function.
    void reset();
    Ruru_Namespace* global() const { return global_nspc; }

    Ruru_Namespace* global_nspc = nullptr; // one extra reference
    Ruru_Context global_context;
    std::vector<Ruru_Namespace*> nspc_stack;
    Ruru_Namespace* curr = nullptr;
    std::vector<Ruru_Type*> class_stack;
    Ruru_Type* class_def = nullptr;
    Ruru_Func* func = nullptr;
    t_RRUINT class_scope = 0; // statement scopes inside the current class body
    std::vector<Ruru_Context*> contexts;
    Ruru_Context* context = nullptr; // counted
    std::vector<a_Stmt_*> breaks;

    std::map<std::string, t_RRUINT> key_words;
    std::map<std::string, t_RRUINT> key_types;
    std::map<std::string, t_RRUINT> key_values;
    // Every name of the three tables above as a symbol, sorted, and their
    // total count when it was made: most names are not reserved, and this
    // tells so without building their text.
    std::vector<S_Symbol> reserved_symbols;
    size_t reserved_symbols_count = 0;
    std::map<std::string, std::string> deprecated;
    long deprecate_level = te_deprecate_warn;

    // Storage of the built-in global values (durations, true, pi...).
    std::vector<std::vector<t_RRBYTE>> builtin_storage;

private:
    Ruru_Env();
    static Ruru_Env* our_instance;
    friend void type_engine_shutdown(Ruru_Env* env);
};

// --- start-up ----------------------------------------------------------------------

// Registration of one built-in language class (its native members).
typedef bool (*rr_class_init_fn)(Ruru_Env* env, Ruru_Type* type);

// The base-class initialisers the start-up runs, in this order; a slot
// left null is skipped. The built-in language classes fill them in.
struct Ruru_Base_Class_Inits {
    rr_class_init_fn object = nullptr;
    rr_class_init_fn array = nullptr;
    rr_class_init_fn string = nullptr;
    rr_class_init_fn ugen = nullptr;
    rr_class_init_fn blob = nullptr;
    rr_class_init_fn uana = nullptr;
    rr_class_init_fn shred = nullptr;
    rr_class_init_fn event = nullptr;
    rr_class_init_fn io = nullptr;
};
extern Ruru_Base_Class_Inits g_base_class_inits;

// Creates and fills the environment (only the machine's sample rate is read).
Ruru_Env* type_engine_init(Ruru_VM* vm);
void type_engine_shutdown(Ruru_Env* env);

// --- contexts ------------------------------------------------------------------------

Ruru_Context* type_engine_make_context(a_Program_* prog, const std::string& filename, Ruru_Unit* unit = nullptr);
bool type_engine_load_context(Ruru_Env* env, Ruru_Context* context);
bool type_engine_unload_context(Ruru_Env* env);

// --- making types -------------------------------------------------------------------

Ruru_Type* new_array_type(Ruru_Env* env, Ruru_Type* array_parent, t_RRUINT depth, Ruru_Type* base_type,
                          Ruru_Namespace* owner_nspc);

// --- lookups ------------------------------------------------------------------------

Ruru_Type* type_engine_find_type(Ruru_Env* env, a_Id_List_* path);
Ruru_Value* type_engine_find_value(Ruru_Type* type, const std::string& name);
Ruru_Value* type_engine_find_value(Ruru_Type* type, S_Symbol name);
Ruru_Value* type_engine_find_value(Ruru_Env* env, const std::string& name, long climb, int line = 0);
Ruru_Value* type_engine_find_value(Ruru_Env* env, S_Symbol name, long climb, int line = 0);
Ruru_Namespace* type_engine_find_nspc(Ruru_Env* env, a_Id_List_* path);
Ruru_Type* type_engine_find_deprecated_type(Ruru_Env* env, a_Id_List_* path);
bool type_engine_register_deprecate(Ruru_Env* env, const std::string& former, const std::string& latter);
bool type_engine_get_deprecate(Ruru_Env* env, const std::string& from, std::string& to);
// The path's names joined with "."; valid until the next call.
const char* type_path(a_Id_List_* path);

// --- service operations ---------------------------------------------------------------

// A type path and array depth from a text such as "Std", "float[]" or "A.B[][]".
a_Id_List_* str2list(const std::string& path, t_RRUINT& array_depth);
bool verify_array(a_Array_Sub_* array);
// Resolves a string literal's escapes in place.
bool escape_str(char* str_lit, int linepos);
// True, after a message, when the name is reserved.
bool type_engine_check_reserved(Ruru_Env* env, const std::string& xid, int pos);
bool type_engine_check_reserved(Ruru_Env* env, S_Symbol xid, int pos);
// The same question without a message.
bool type_engine_is_reserved(Ruru_Env* env, S_Symbol xid);
// Same access keyword and argument types; a mismatch is reported when printing.
bool type_engine_compat_func(a_Func_Def_* lhs, a_Func_Def_* rhs, int pos, bool print);
