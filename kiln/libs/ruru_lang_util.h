// Shared by the registrations of the built-in classes.
#pragma once

#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"

// One member function: return type, name, native, then (type, name) pairs.
struct Ruru_Member {
    const char* type;
    const char* name;
    f_mfun func;
    const char* arg_type = nullptr;
    const char* arg_name = nullptr;
};

// Imports the members into the open class; false at the first failure.
inline bool rr_import_members(Ruru_Env* env, const Ruru_Member* members, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        Ruru_DL_Func* f = make_new_mfun(members[i].type, members[i].name, members[i].func);
        if (members[i].arg_type) f->add_arg(members[i].arg_type, members[i].arg_name);
        const bool ok = type_engine_import_mfun(env, f);
        delete f;
        if (!ok) return false;
    }
    return true;
}

template <size_t N>
bool rr_import_members(Ruru_Env* env, const Ruru_Member (&members)[N])
{
    return rr_import_members(env, members, N);
}

// Closes the class after a failed step; false.
inline bool rr_import_failed(Ruru_Env* env)
{
    type_engine_import_class_end(env);
    return false;
}

template <size_t N>
bool rr_import_class(Ruru_Env* env, Ruru_Type* type, f_ctor ctor, f_dtor dtor, const Ruru_Member (&members)[N])
{
    if (!type_engine_import_class_begin(env, type, env->global(), ctor, dtor)) return false;
    if (!rr_import_members(env, members)) return rr_import_failed(env);
    return type_engine_import_class_end(env);
}
