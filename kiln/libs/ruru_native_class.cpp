// How native libraries define classes: the class-import chain with its
// failure rules, the hidden state member, and bulk deprecated names.
#include "ruru_native_class.h"

#include <string>

#include "ruru_env.h"

void rr_register_deprecates(Ruru_Env* env, Ruru_Name_Pairs old_to_new)
{
    for (const auto& [old_name, new_name] : old_to_new) type_engine_register_deprecate(env, old_name, new_name);
}

Ruru_Type* rr_ugen_begin(Ruru_Env* env, const char* name, const char* parent, f_ctor ctor, f_dtor dtor, f_tick tick,
                         f_pmsg pmsg, t_RRUINT ins, t_RRUINT outs)
{
    return type_engine_import_ugen_begin(env, name, parent, env->global(), ctor, dtor, tick, pmsg, ins, outs);
}

Ruru_Type* rr_class_begin(Ruru_Env* env, const char* name, const char* parent, f_ctor ctor, f_dtor dtor)
{
    return type_engine_import_class_begin(env, name, parent, env->global(), ctor, dtor);
}

// The member's name is built as "@" + prefix + "_data", so the prefix "cnoise" gives
// "@cnoise_data".
Ruru_Class_Import& Ruru_Class_Import::state(const char* prefix, t_RRUINT* offset, size_t state_size)
{
    const std::string hidden = std::string("@") + prefix + "_data";
    // A true m_ok implies a non-null m_type, since the constructor sets it from that pointer and
    // later steps can only turn it false.
    if (m_ok) m_type->native_state_size = state_size;
    return mvar("int", hidden.c_str(), offset);
}

Ruru_Class_Import& Ruru_Class_Import::mvar(const char* type, const char* name, t_RRUINT* offset, bool is_const)
{
    // After one failed step the rest of the chain does nothing, so callers can link calls without
    // testing each one and read the verdict once from `end`.
    if (!m_ok) return *this;
    const t_RRUINT at = type_engine_import_mvar(m_env, type, name, is_const ? 1 : 0);
    // On failure *offset keeps the value it had, so a module offset that started as
    // RR_INVALID_OFFSET stays invalid.
    if (at == RR_INVALID_OFFSET) m_ok = false;
    else if (offset) *offset = at;
    return *this;
}

Ruru_Class_Import& Ruru_Class_Import::svar(const char* type, const char* name, void* addr, bool is_const)
{
    if (m_ok) m_ok = type_engine_import_svar(m_env, type, name, is_const ? 1 : 0, addr);
    return *this;
}

namespace {

// Adds the pairs in list order, which must be the order in which the native reads its arguments,
// and returns the same pointer so the call can be nested.
Ruru_DL_Func* with_args(Ruru_DL_Func* f, Ruru_Name_Pairs args)
{
    for (const auto& [type, name] : args) f->add_arg(type, name);
    return f;
}

} // namespace

Ruru_Class_Import& Ruru_Class_Import::mfun(const char* type, const char* name, f_mfun f, Ruru_Name_Pairs args)
{
    if (!m_ok) return *this;
    Ruru_DL_Func* func = with_args(make_new_mfun(type, name, f), args);
    m_ok = type_engine_import_mfun(m_env, func);
    // The description made here is deleted whether or not the import succeeded.
    delete func;
    return *this;
}

Ruru_Class_Import& Ruru_Class_Import::sfun(const char* type, const char* name, f_sfun f, Ruru_Name_Pairs args)
{
    if (!m_ok) return *this;
    Ruru_DL_Func* func = with_args(make_new_sfun(type, name, f), args);
    m_ok = type_engine_import_sfun(m_env, func);
    delete func;
    return *this;
}

Ruru_Class_Import::~Ruru_Class_Import()
{
    // Reached with an open class when a query returns before `end`; the result of the close is
    // dropped because nobody is left to receive it.
    if (m_type && !m_ended) type_engine_import_class_end(m_env);
}

bool Ruru_Class_Import::end()
{
    if (!m_type || m_ended) return false;
    // Set before the close, so that a failed close is not tried again by the destructor. A second
    // call to `end` returns false even when the first returned true.
    m_ended = true;
    const bool closed = type_engine_import_class_end(m_env);
    // The close runs even after a failed import, and only then are both results combined.
    return closed && m_ok;
}
