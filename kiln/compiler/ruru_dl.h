// The class-import interface: how native code describes classes to the
// language. Two routes lead in:
//
// - direct: between `type_engine_import_class_begin` (or the unit-generator
//   and analyzer forms) and `type_engine_import_class_end`, each function and
//   variable import takes effect in the type environment at once;
// - query record: a library's query function fills a `Ruru_DL_Query` through
//   the operations it carries; `type_engine_add_dll` turns the recorded
//   classes into class definitions afterwards.
//
// The callback shapes, the result slot and the argument and member helpers
// native code uses are in ruru_native_call.h, which this header includes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ruru_def.h"
#include "ruru_native_call.h"
#include "ruru_oo.h"

struct Ruru_Env;
struct Ruru_Type;
struct Ruru_Namespace;
struct a_Func_Def_;
struct a_Arg_List_;
struct a_Exp_Decl_;
struct a_Class_Def_;

// --- records ----------------------------------------------------------------------

// One argument or variable.
struct Ruru_DL_Value {
    Ruru_DL_Value(const char* t, const char* n, t_RRUINT c = 0, void* a = nullptr);

    std::string name;
    std::string type;         // type text: "int", "float[]", "A.B"
    t_RRUINT is_const = 0;    // recorded, not enforced
    void* static_addr = nullptr; // native storage of a static variable
};

// One native function with its arguments. "[ctor]" and "[dtor]" name
// constructor and destructor records.
struct Ruru_DL_Func {
    Ruru_DL_Func(const char* t, const char* n, void* a);

    // Appends an argument; a name ending in "[]" declares an array argument.
    void add_arg(const char* t, const char* n);

    std::string name;
    std::string type; // return type text
    void* addr = nullptr; // the callback, of the shape its role gives
    std::vector<Ruru_DL_Value> args;
};

// One class recorded through a query record; owns what was added to it.
struct Ruru_DL_Class {
    std::string name;
    std::string parent; // empty: Object
    std::vector<std::unique_ptr<Ruru_DL_Func>> ctors;
    std::unique_ptr<Ruru_DL_Func> dtor;
    std::vector<std::unique_ptr<Ruru_DL_Func>> mfuns;
    std::vector<std::unique_ptr<Ruru_DL_Func>> sfuns;
    std::vector<Ruru_DL_Value> mvars;
    std::vector<Ruru_DL_Value> svars;
    f_tick ugen_tick = nullptr;
    f_pmsg ugen_pmsg = nullptr;
    std::vector<std::unique_ptr<Ruru_DL_Class>> classes; // begun while this one was current
};

// The record a query function fills. Its twelve operations come first, each
// taking the record first; the rest is the state they work on.
struct Ruru_DL_Query {
    typedef void (*f_setname)(Ruru_DL_Query*, const char* name);
    typedef void (*f_begin_class)(Ruru_DL_Query*, const char* name, const char* parent);
    typedef void (*f_add_ctor)(Ruru_DL_Query*, f_ctor ctor);
    typedef void (*f_add_dtor)(Ruru_DL_Query*, f_dtor dtor);
    typedef void (*f_add_mfun)(Ruru_DL_Query*, f_mfun mfun, const char* type, const char* name);
    typedef void (*f_add_sfun)(Ruru_DL_Query*, f_sfun sfun, const char* type, const char* name);
    typedef void (*f_add_mvar)(Ruru_DL_Query*, const char* type, const char* name, t_RRUINT is_const);
    typedef void (*f_add_svar)(Ruru_DL_Query*, const char* type, const char* name, t_RRUINT is_const,
                               void* static_addr);
    typedef void (*f_add_arg)(Ruru_DL_Query*, const char* type, const char* name);
    typedef void (*f_add_ugen_func)(Ruru_DL_Query*, f_tick tick, f_pmsg pmsg);
    typedef void (*f_add_ugen_ctrl)(Ruru_DL_Query*, f_ctrl ctrl, f_cget cget, const char* type, const char* name);
    typedef t_RRUINT (*f_end_class)(Ruru_DL_Query*);

    // Copies the audio layer's sample rate and buffer size.
    Ruru_DL_Query();
    ~Ruru_DL_Query();
    Ruru_DL_Query(const Ruru_DL_Query&) = delete;
    Ruru_DL_Query& operator=(const Ruru_DL_Query&) = delete;

    // Deletes every recorded class; the name goes back to "[noname]".
    void clear();

    f_setname setname;
    f_begin_class begin_class;
    f_add_ctor add_ctor;
    f_add_dtor add_dtor;
    f_add_mfun add_mfun;
    f_add_sfun add_sfun;
    f_add_mvar add_mvar;
    f_add_svar add_svar;
    f_add_arg add_arg;
    f_add_ugen_func add_ugen_func;
    f_add_ugen_ctrl add_ugen_ctrl;
    f_end_class end_class;

    Ruru_DL_Class* curr_class = nullptr; // none at top level
    Ruru_DL_Func* curr_func = nullptr;   // what add_arg appends to
    std::vector<std::unique_ptr<Ruru_DL_Class>> classes; // top level, in order of begin_class
    std::vector<Ruru_DL_Class*> stack;   // the class current before each open begin_class
    std::string name = "[noname]";
    t_RRUINT srate = 0;
    t_RRUINT bufsize = 0;
};

// One library: its query function and the record it fills.
struct Ruru_DLL : Ruru_VM_Object {
    explicit Ruru_DLL(const char* xid = nullptr);
    ~Ruru_DLL() override;

    // Takes the query function; unless lazy, queries at once and succeeds
    // when that does.
    bool load(f_rr_query query_func, bool lazy = false);
    // The filled record (queried once), or null with the last error set.
    const Ruru_DL_Query* query();
    bool unload();
    const char* name() const { return m_id.c_str(); }
    const char* last_error() const { return m_last_error.c_str(); }

private:
    void* find_symbol(const std::string& symbol);

    void* m_handle = nullptr; // never opened in this system
    std::string m_last_error;
    std::string m_filename;
    std::string m_id;
    std::string m_func;
    bool m_done_query = false;
    f_rr_query m_query_func = nullptr;
    Ruru_DL_Query m_query;
};

// --- the direct route -------------------------------------------------------------
// Messages go to the compiler's error channel without a line.

Ruru_Type* type_engine_import_class_begin(Ruru_Env* env, const char* name, const char* parent,
                                          Ruru_Namespace* where, f_ctor pre_ctor, f_dtor dtor = nullptr);
Ruru_Type* type_engine_import_class_begin(Ruru_Env* env, Ruru_Type* type, Ruru_Namespace* where, f_ctor pre_ctor,
                                          f_dtor dtor = nullptr);
Ruru_Type* type_engine_import_ugen_begin(Ruru_Env* env, const char* name, const char* parent, Ruru_Namespace* where,
                                         f_ctor pre_ctor, f_dtor dtor, f_tick tick, f_pmsg pmsg,
                                         t_RRUINT num_ins = RR_AS_PARENT, t_RRUINT num_outs = RR_AS_PARENT);
Ruru_Type* type_engine_import_uana_begin(Ruru_Env* env, const char* name, const char* parent, Ruru_Namespace* where,
                                         f_ctor pre_ctor, f_dtor dtor, f_tick tick, f_tock tock, f_pmsg pmsg,
                                         t_RRUINT num_ins = RR_AS_PARENT, t_RRUINT num_outs = RR_AS_PARENT,
                                         t_RRUINT num_ins_ana = RR_AS_PARENT,
                                         t_RRUINT num_outs_ana = RR_AS_PARENT);
// New function records with no arguments; the caller owns them.
Ruru_DL_Func* make_new_mfun(const char* type, const char* name, f_mfun mfun);
Ruru_DL_Func* make_new_sfun(const char* type, const char* name, f_sfun sfun);
// Import into the open class; the record is not consumed.
bool type_engine_import_mfun(Ruru_Env* env, Ruru_DL_Func* mfun);
bool type_engine_import_sfun(Ruru_Env* env, Ruru_DL_Func* sfun);
// The member's byte offset in the object's data, or RR_INVALID_OFFSET.
t_RRUINT type_engine_import_mvar(Ruru_Env* env, const char* type, const char* name, t_RRUINT is_const);
// A static variable stored at `addr`: a whole word for an int (int64_t,
// sign-extended) or a reference, a double for a float; false on failure.
bool type_engine_import_svar(Ruru_Env* env, const char* type, const char* name, t_RRUINT is_const, void* addr);
bool type_engine_import_class_end(Ruru_Env* env);

// --- the query-record route --------------------------------------------------------

// Adds the classes the library's record holds to the namespace named by
// `nspc` ("" for global).
bool type_engine_add_dll(Ruru_Env* env, Ruru_DLL* dll, const std::string& nspc);
// A body-less built-in function definition, or null after a message.
a_Func_Def_* make_dll_as_fun(Ruru_DL_Func* dl_fun, bool is_static);
// The argument list in declaration order; null for none or on failure.
a_Arg_List_* make_dll_arg_list(Ruru_DL_Func* dl_fun);

// --- checks the imports run after the scan passes -----------------------------------
// The checker's own (ruru_type_check.h) unless replaced; kept as a table so a
// compiler start-up that names them explicitly keeps working.
struct Ruru_Import_Checks {
    bool (*func_def)(Ruru_Env* env, a_Func_Def_* f);
    Ruru_Type* (*exp_decl)(Ruru_Env* env, a_Exp_Decl_* decl);
    bool (*class_def)(Ruru_Env* env, a_Class_Def_* def);
};
extern Ruru_Import_Checks g_import_checks;

// Frees the syntax trees the imports built (their functions and classes
// point at them) and the unit-generator records they made. The type
// system's shut-down calls it after freeing the type records.
void rr_import_shutdown();

// A library that keeps work of its own running beside the engine (a thread)
// registers the function that ends it; the compiler's shut-down, which is
// the engine's, runs every one registered. Registering the same function
// again changes nothing.
void rr_on_engine_shutdown(void (*stop)());
void rr_run_engine_shutdown();
