/*
 * Holds two replaceable hooks, the host compiler and the send command, each with a built-in
 * default that serves until another is installed.
 */
#include "ruru_host_seams.h"

#include "ruru_host_compiler.h"

namespace {

Ruru_Host_Compiler* g_installed = nullptr;

int no_otf_client(int, const char* const[], int&, const char*, int, int* is_otf)
{
    if (is_otf) *is_otf = 0;
    return 0;
}

} // namespace

ruru_otf_send_fn g_otf_send_cmd = no_otf_client;

Ruru_Host_Compiler* ruru_host_compiler()
{
    static Ruru_Engine_Compiler engine;
    return g_installed ? g_installed : &engine;
}

void ruru_set_host_compiler(Ruru_Host_Compiler* compiler) { g_installed = compiler; }
