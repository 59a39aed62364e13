/*
 * Hands out the installed compiler if there is one, otherwise an engine instance constructed on
 * the first call.
 */
#include "ruru_host_seams.h"

#include "ruru_host_compiler.h"

namespace {

Ruru_Host_Compiler* g_installed = nullptr;

} // namespace

Ruru_Host_Compiler* ruru_host_compiler()
{
    static Ruru_Engine_Compiler engine;
    return g_installed ? g_installed : &engine;
}

void ruru_set_host_compiler(Ruru_Host_Compiler* compiler) { g_installed = compiler; }
