// What every native library shares: where an object's native state lives,
// how a query function imports a class and what it returns on a failed
// import, deprecated names and the library's copy of the sample rate.
//
// Native state. A class whose instances carry native state declares one
// hidden "int" member named "@" + prefix + "_data" (one word wide, so it
// holds an address). The library keeps the member's byte offset in a
// module-level `<prefix>_offset_data` and reaches the state only through
// `rr_native_state`:
//
//     t_RRUINT cnoise_offset_data = RR_INVALID_OFFSET;
//     void cnoise_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
//     { rr_native_make<CNoise_Data>(self, cnoise_offset_data); }
//     void cnoise_dtor(Ruru_Object* self, Ruru_VM_Shred*)
//     { rr_native_free<CNoise_Data>(self, cnoise_offset_data); }
//     bool cnoise_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
//     { CNoise_Data* d = rr_native_state<CNoise_Data>(self, cnoise_offset_data); ... }
//
// The constructor is the place to allocate: a tick allocates nothing. The
// machine's object deletion runs no destructor callback today, so a freed
// object's state is only given back where something calls the destructor.
//
// A query function (`xxx_query`) imports its classes one after another
// through `Ruru_Class_Import`, which applies the failure rules: a class that
// cannot be opened makes the query fail at once; a later failed import
// closes the class and makes it fail; a failed close makes it fail. Classes
// closed before stay imported.
//
//     Ruru_Class_Import c(env, rr_ugen_begin(env, "CNoise", "UGen", cnoise_ctor, cnoise_dtor, cnoise_tick));
//     c.state<CNoise_Data>("cnoise", &cnoise_offset_data)
//         .mfun("string", "mode", cnoise_ctrl_mode, {{"string", "mode"}})
//         .mfun("float", "fprob", cnoise_ctrl_fprob, {{"float", "fprob"}});
//     if (!c.end()) return 0;
//
// Control functions: a setter takes the value last, stores it (converted or
// clamped) and writes the value in force to the result slot; the getter has
// the same name without the value and returns what is stored.
//
// Sample rate: a module that needs the rate copies `rr_query_srate(query)`
// into its own `g_srate`, kept in a namespace named after the module
// (`rr_xxx::g_srate`, `rr_osc::g_srate`, `rr_filter::g_srate`) so the
// copies do not collide.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "ruru_dl.h"

// --- native state -------------------------------------------------------------------

// The object's native state: the address kept in its hidden member (null
// before the constructor ran and after the destructor).
template <class T>
inline T* rr_native_state(Ruru_Object* self, t_RRUINT offset)
{
    return static_cast<T*>(rr_member_ptr(self, offset));
}

// Constructor side: makes the state record (from the arguments given) and
// stores its address.
template <class T, class... Args>
inline T* rr_native_make(Ruru_Object* self, t_RRUINT offset, Args&&... args)
{
    T* state = new T(static_cast<Args&&>(args)...);
    rr_set_member_ptr(self, offset, state);
    return state;
}

// Destructor side: frees the record and clears the member.
template <class T>
inline void rr_native_free(Ruru_Object* self, t_RRUINT offset)
{
    delete rr_native_state<T>(self, offset);
    rr_set_member_ptr(self, offset, nullptr);
}

// Values fed back inside a unit generator (filter memories) or stored as
// its output follow the runtime's rule: a magnitude of at most 1e-15 or at
// least 1e15 becomes 0.
inline double rr_flush_extreme(double x)
{
    const double a = x < 0 ? -x : x;
    return (a <= 1e-15 || a >= 1e15) ? 0.0 : x;
}

// --- the query function -------------------------------------------------------------

// The rate the library works at: the query record's copy of the machine's rate.
inline t_RRUINT rr_query_srate(const Ruru_DL_Query* query) { return query->srate; }

// (type, name) pairs: arguments of a function, or (old name, new name) pairs
// of deprecated class names.
typedef std::initializer_list<std::pair<const char*, const char*>> Ruru_Name_Pairs;

// Registers each old class name as deprecated in favour of its new name;
// call before the classes are opened.
void rr_register_deprecates(Ruru_Env* env, Ruru_Name_Pairs old_to_new);

// Opens a unit-generator class in the global namespace; -1 counts keep the
// parent's. Null on failure.
Ruru_Type* rr_ugen_begin(Ruru_Env* env, const char* name, const char* parent, f_ctor ctor, f_dtor dtor, f_tick tick,
                         f_pmsg pmsg = nullptr, t_RRUINT ins = RR_AS_PARENT, t_RRUINT outs = RR_AS_PARENT);
// Opens a plain class in the global namespace. Null on failure.
Ruru_Type* rr_class_begin(Ruru_Env* env, const char* name, const char* parent, f_ctor ctor, f_dtor dtor);

// One class being imported, opened by the caller with one of the begin
// calls. Each import step runs only while every step before succeeded.
class Ruru_Class_Import {
public:
    Ruru_Class_Import(Ruru_Env* env, Ruru_Type* opened) : m_env(env), m_type(opened), m_ok(opened != nullptr) {}
    // Closes a class left open (when `end` was not reached).
    ~Ruru_Class_Import();
    Ruru_Class_Import(const Ruru_Class_Import&) = delete;
    Ruru_Class_Import& operator=(const Ruru_Class_Import&) = delete;

    // The hidden "int" member "@<prefix>_data"; its offset goes to *offset.
    // `state_size`: the bytes of the record the class's own constructor
    // makes for it on every instance, which an array's memory check then
    // counts before it makes any (0 when the constructor may not make one).
    Ruru_Class_Import& state(const char* prefix, t_RRUINT* offset, size_t state_size = 0);
    // The same, for a class whose constructor makes a `State` on every instance.
    template <class State>
    Ruru_Class_Import& state(const char* prefix, t_RRUINT* offset)
    {
        return state(prefix, offset, sizeof(State));
    }
    // A member variable; its offset goes to *offset when given.
    Ruru_Class_Import& mvar(const char* type, const char* name, t_RRUINT* offset = nullptr, bool is_const = false);
    // A static variable bound to the library's own storage.
    Ruru_Class_Import& svar(const char* type, const char* name, void* addr, bool is_const = true);
    // A member or static function with its (type, name) arguments in order.
    Ruru_Class_Import& mfun(const char* type, const char* name, f_mfun f, Ruru_Name_Pairs args = {});
    Ruru_Class_Import& sfun(const char* type, const char* name, f_sfun f, Ruru_Name_Pairs args = {});

    // Closes the class (unless it never opened); true when it opened, every
    // import succeeded and the close did.
    bool end();

    bool ok() const { return m_ok; }
    Ruru_Type* type() const { return m_type; }

private:
    Ruru_Env* m_env;
    Ruru_Type* m_type;
    bool m_ok;
    bool m_ended = false;
};
