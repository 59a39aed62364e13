// The compiler's side of on-the-fly commands: the compile the receiver runs
// for add and replace, and the receiver in the shape the Machine library
// calls it.
#include "ruru_compile.h"
#include "ruru_otf.h"
#include "ruru_vm.h"

Ruru_VM_Code* rr_compiler_otf_compile(Ruru_Compiler* compiler, const char* filename, FILE* fd)
{
    if (!compiler || !compiler->go(filename, fd)) return nullptr;
    Ruru_VM_Code* code = compiler->output();
    code->add_ref(); // the receiver's count
    return code;
}

t_RRUINT rr_compiler_otf_receive(Ruru_VM* vm, Ruru_Compiler* compiler, Net_Msg* msg, unsigned long immediate,
                                 void* connection)
{
    return otf_process_msg(vm, compiler, msg, immediate != 0, static_cast<rr_socket_*>(connection));
}
