// Checked allocation and the replaceable exit through which the engine ends.
#include "ruru_alloc.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ruru_errmsg.h"

// Present when a sanitizer's allocator replaces the C library's.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

size_t smaller(size_t limit, unsigned long long other) { return other < limit ? static_cast<size_t>(other) : limit; }

size_t find_memory_limit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    size_t limit = pages > 0 && page > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(page) : SIZE_MAX;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit r{};
        if (getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY) limit = smaller(limit, r.rlim_cur);
    }
    // The control group's limit ("max" when there is none).
    if (FILE* f = std::fopen("/sys/fs/cgroup/memory.max", "r")) {
        unsigned long long bytes = 0;
        if (std::fscanf(f, "%llu", &bytes) == 1) limit = smaller(limit, bytes);
        std::fclose(f);
    }
    return limit;
}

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

size_t rr_memory_limit()
{
    static const size_t limit = find_memory_limit();
    return limit;
}

size_t rr_heap_bytes_in_use()
{
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
