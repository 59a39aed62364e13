// Checked allocation and the replaceable exit through which the engine ends.
#include "ruru_alloc.h"

#include <cstdlib>

#include "ruru_errmsg.h"

namespace {

void default_exit(int status) { std::exit(status); }
ruru_exit_hook g_exit_hook = default_exit;

} // namespace

void ruru_set_exit_hook(ruru_exit_hook hook) { g_exit_hook = hook ? hook : default_exit; }

void ruru_exit(int status) { g_exit_hook(status); }

void* checked_malloc(size_t size)
{
    if (size == 0) return nullptr;
    void* p = std::calloc(size, 1);
    if (!p) {
        EM_error2(0, "out of memory!\n");
        ruru_exit(1);
    }
    return p; // null when the host took the end over
}
