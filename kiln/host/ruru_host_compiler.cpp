// The compiler the host start-up uses: the engine's own unless a test has
// installed a stand-in.
#include "ruru_host_compiler.h"

#include "ruru_engine_compiler.h"

namespace {

Ruru_Host_Compiler* g_installed = nullptr;

} // namespace

Ruru_Host_Compiler* ruru_host_compiler()
{
    static Ruru_Engine_Compiler engine;
    return g_installed ? g_installed : &engine;
}

void ruru_set_host_compiler(Ruru_Host_Compiler* compiler) { g_installed = compiler; }
