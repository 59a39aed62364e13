// What every instruction shares: the operand listings of the base classes,
// ending a shred, and raising a language exception.
#include "ruru_instr.h"

#include <cinttypes>
#include <cstdio>
#include <typeinfo>

#include "ruru_errmsg.h"
#include "ruru_vm.h"

const char* Ruru_Instr::name() const { return mini_type(typeid(*this).name()); }

// Operand texts live in one buffer per thread: valid until the next call.
static thread_local char t_params[256];

const char* Ruru_Instr_Unary_Op::params() const
{
    std::snprintf(t_params, sizeof t_params, "%" PRId64, static_cast<int64_t>(m_operand));
    return t_params;
}

const char* Ruru_Instr_Unary_Op2::params() const
{
    std::snprintf(t_params, sizeof t_params, "%.6f", m_operand);
    return t_params;
}

const char* Ruru_Instr_Branch_Op::params() const
{
    std::snprintf(t_params, sizeof t_params, "%u", m_target);
    return t_params;
}

void rr_end_shred(Ruru_VM_Shred* shred)
{
    shred->is_running = false;
    shred->is_done = true;
}

void rr_throw(Ruru_VM_Shred* shred, const char* what)
{
    EM_printf("[ruru](VM): %s in shred[id=%u:%s], PC=[%u]\n", what, shred->xid, shred->name.c_str(), shred->pc);
    rr_end_shred(shred);
}
