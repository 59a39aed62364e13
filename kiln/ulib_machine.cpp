#include "ulib_machine.h"

#include "ruru_vm.h"

namespace {
Ruru_VM* the_vm = nullptr;
Ruru_Compiler* the_compiler = nullptr;
ruru_otf_receiver the_func = nullptr;
} // namespace

// The Machine class itself comes with the library.
t_RRUINT machine_query(Ruru_DL_Query* query)
{
    query->setname(query, "Machine");
    return 1;
}

t_RRUINT machine_init(Ruru_Compiler* compiler, ruru_otf_receiver receiver)
{
    the_vm = g_vm;
    the_compiler = compiler;
    the_func = receiver;
    return 1;
}
