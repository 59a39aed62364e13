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
// Also here: the shapes of native callbacks, the result slot they fill and the
// helpers with which they read their argument block and their objects'
// members. Argument blocks and members are laid out in words through
// ruru_def.h: int and references one word (ints sign-extended), float, time
// and dur one word, complex and polar two.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ruru_def.h"
#include "ruru_oo.h"

struct Ruru_Object;
struct Ruru_String;
struct Ruru_VM_Shred;
struct Ruru_UAna;
struct Ruru_UAnaBlobProxy;
struct Ruru_Env;
struct Ruru_Type;
struct Ruru_Namespace;
struct a_Func_Def_;
struct a_Arg_List_;
struct a_Exp_Decl_;
struct a_Class_Def_;

// Result slot of a native member or static function: an int or reference
// fills a whole word (ints sign-extended), a float one word, a pair two.
union Ruru_DL_Return {
    int64_t v_int;
    t_RRWORD v_uint;
    double v_float;
    double v_dur;
    double v_time;
    t_RRCOMPLEX v_complex;
    t_RRPOLAR v_polar;
    Ruru_Object* v_object;
    Ruru_String* v_string;
    void* v_ptr;
    t_RRBYTE bytes[16];
};
static_assert(sizeof(Ruru_DL_Return) == 16);

typedef void (*f_ctor)(Ruru_Object* SELF, void* ARGS, Ruru_VM_Shred* SHRED);
typedef void (*f_dtor)(Ruru_Object* SELF, Ruru_VM_Shred* SHRED);
typedef void (*f_mfun)(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
typedef void (*f_sfun)(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
typedef bool (*f_tick)(Ruru_Object* SELF, SAMPLE in, SAMPLE* out, Ruru_VM_Shred* SHRED);
// Optional: `frames` ticks at once, in[j] -> out[j], with exactly the
// outputs and state of that many f_tick calls; returns the last one's result.
typedef bool (*f_tickv)(Ruru_Object* SELF, const SAMPLE* in, SAMPLE* out, t_RRUINT frames, Ruru_VM_Shred* SHRED);
typedef bool (*f_tock)(Ruru_Object* SELF, Ruru_UAna* UANA, Ruru_UAnaBlobProxy* BLOB, Ruru_VM_Shred* SHRED);
typedef bool (*f_pmsg)(Ruru_Object* SELF, const char* MSG, void* ARGS, Ruru_VM_Shred* SHRED);
// Control (setter) and getter callbacks of a unit generator: member shape.
typedef f_mfun f_ctrl;
typedef f_mfun f_cget;

struct Ruru_DL_Query;
// A library's registration function: nonzero on success.
typedef t_RRUINT (*f_rr_query)(Ruru_DL_Query* QUERY);

// The same shapes under their long names.
typedef f_ctor Ruru_DL_Ctor;
typedef f_dtor Ruru_DL_Dtor;
typedef f_mfun Ruru_DL_MFun;
typedef f_sfun Ruru_DL_SFun;
typedef f_tick Ruru_DL_Tick;
typedef f_tock Ruru_DL_Tock;
typedef f_pmsg Ruru_DL_Pmsg;
typedef f_rr_query Ruru_DL_QueryFunc;

// Native kinds of a code body.
enum { rr_native_ordinary = 0, rr_native_ctor = 1, rr_native_dtor = 2 };

// The offset `type_engine_import_mvar` returns on failure (callers compare with -1).
constexpr t_RRUINT RR_INVALID_OFFSET = 0xFFFFFFFFu;
// A channel count that keeps the parent's.
constexpr t_RRUINT RR_AS_PARENT = 0xFFFFFFFFu;

// Per unit-generator class: its callbacks and channel counts. A class's
// type holds one reference.
struct Ruru_UGen_Info : Ruru_VM_Object {
    f_tick tick = nullptr;
    f_tickv tickv = nullptr; // the block form of `tick`, where a class has one
    f_tock tock = nullptr;
    f_pmsg pmsg = nullptr;
    t_RRUINT num_ins = 1;
    t_RRUINT num_outs = 1;
    t_RRUINT num_ins_ana = 1;
    t_RRUINT num_outs_ana = 1;
};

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

// --- argument and member helpers for native callbacks --------------------------------
// Each reads the next argument of its kind and moves past it.

inline t_RRINT rr_next_int(void*& args)
{
    t_RRINT v = rr_load_int(args);
    args = static_cast<t_RRBYTE*>(args) + sz_WORD;
    return v;
}
inline t_RRWORD rr_next_word(void*& args)
{
    t_RRWORD v = rr_load<t_RRWORD>(args);
    args = static_cast<t_RRBYTE*>(args) + sz_WORD;
    return v;
}
inline double rr_next_float(void*& args)
{
    double v = rr_load_float(args);
    args = static_cast<t_RRBYTE*>(args) + sz_WORD;
    return v;
}
inline void* rr_next_ptr(void*& args)
{
    void* v = rr_load_ptr(args);
    args = static_cast<t_RRBYTE*>(args) + sz_WORD;
    return v;
}
inline t_RRCOMPLEX rr_next_complex(void*& args)
{
    t_RRCOMPLEX v = rr_load<t_RRCOMPLEX>(args);
    args = static_cast<t_RRBYTE*>(args) + sizeof v;
    return v;
}
inline t_RRPOLAR rr_next_polar(void*& args)
{
    t_RRPOLAR v = rr_load<t_RRPOLAR>(args);
    args = static_cast<t_RRBYTE*>(args) + sizeof v;
    return v;
}

#define GET_NEXT_INT(args) rr_next_int(args)
#define GET_NEXT_UINT(args) static_cast<t_RRUINT>(rr_next_int(args))
#define GET_NEXT_WORD(args) rr_next_word(args)
#define GET_NEXT_FLOAT(args) rr_next_float(args)
#define GET_NEXT_DUR(args) rr_next_float(args)
#define GET_NEXT_TIME(args) rr_next_float(args)
#define GET_NEXT_COMPLEX(args) rr_next_complex(args)
#define GET_NEXT_POLAR(args) rr_next_polar(args)
#define GET_NEXT_OBJECT(args) static_cast<Ruru_Object*>(rr_next_ptr(args))
#define GET_NEXT_STRING(args) static_cast<Ruru_String*>(rr_next_ptr(args))
#define GET_NEXT_VOIDPTR(args) rr_next_ptr(args)

// A member of an object at the offset its import returned; a native state
// pointer lives in a word-sized hidden member ("@..._data").
inline t_RRBYTE* rr_member(Ruru_Object* obj, t_RRUINT offset) { return obj->data + offset; }
inline t_RRINT rr_member_int(Ruru_Object* obj, t_RRUINT offset) { return rr_load_int(rr_member(obj, offset)); }
inline void rr_set_member_int(Ruru_Object* obj, t_RRUINT offset, t_RRINT v) { rr_store_int(rr_member(obj, offset), v); }
inline double rr_member_float(Ruru_Object* obj, t_RRUINT offset) { return rr_load_float(rr_member(obj, offset)); }
inline void rr_set_member_float(Ruru_Object* obj, t_RRUINT offset, double v)
{
    rr_store_float(rr_member(obj, offset), v);
}
inline void* rr_member_ptr(Ruru_Object* obj, t_RRUINT offset) { return rr_load_ptr(rr_member(obj, offset)); }
inline void rr_set_member_ptr(Ruru_Object* obj, t_RRUINT offset, const void* v)
{
    rr_store_ptr(rr_member(obj, offset), v);
}

#define OBJ_MEMBER_INT(obj, offset) rr_member_int(obj, offset)
#define OBJ_MEMBER_FLOAT(obj, offset) rr_member_float(obj, offset)
#define OBJ_MEMBER_PTR(obj, offset) rr_member_ptr(obj, offset)
#define OBJ_MEMBER_OBJECT(obj, offset) static_cast<Ruru_Object*>(rr_member_ptr(obj, offset))
