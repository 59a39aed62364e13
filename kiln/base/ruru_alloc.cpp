// Checked allocation and the replaceable exit through which the engine ends.
#include "ruru_alloc.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ruru_errmsg.h"

// Present when a sanitizer's allocator replaces the C library's.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" size_t __sanitizer_get_free_bytes() __attribute__((weak));

namespace {

// A small file of /proc or /sys, NUL-terminated, cut to the buffer; read
// with the system's calls, so that asking allocates nothing. False when it
// cannot be read.
bool read_small_file(const char* path, char* text, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n;
    do {
        n = read(fd, text, size - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) return false;
    text[n] = '\0';
    return true;
}

// The number that follows `key` in the text; false when there is none.
bool number_after(const char* text, const char* key, unsigned long long& value)
{
    const char* at = std::strstr(text, key);
    if (!at) return false;
    const char* digits = at + std::strlen(key);
    char* end = nullptr;
    value = std::strtoull(digits, &end, 10);
    return end != digits;
}

// The least room that the process's bounds leave it, each bound with what
// it counts in use.
class Headroom {
public:
    void bound(unsigned long long limit, unsigned long long used)
    {
        m_least = std::min(m_least, limit > used ? limit - used : 0);
    }
    unsigned long long least() const { return m_least; }

private:
    unsigned long long m_least = ULLONG_MAX;
};

unsigned long long page_bytes() { return static_cast<unsigned long long>(sysconf(_SC_PAGE_SIZE)); }

// The machine's memory available now: what is free, with the caches the
// system gives up at once; its physical memory where that cannot be read.
void bound_by_the_machine(Headroom& room)
{
    char text[512];
    unsigned long long kb = 0;
    if (read_small_file("/proc/meminfo", text, sizeof text) && number_after(text, "MemAvailable:", kb)) {
        room.bound(kb * 1024, 0);
        return;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages > 0) room.bound(static_cast<unsigned long long>(pages) * page_bytes(), 0);
}

// The address space and data size limits, less the pages the process has
// of each.
void bound_by_the_process_limits(Headroom& room)
{
    unsigned long long size = 0, data = 0;
    char text[256];
    if (read_small_file("/proc/self/statm", text, sizeof text)) {
        // "size resident shared text lib data dt", in pages.
        unsigned long long field[6] = {};
        char* at = text;
        for (unsigned long long& f : field) f = std::strtoull(at, &at, 10);
        size = field[0] * page_bytes();
        data = field[5] * page_bytes();
    }
    const struct {
        int resource;
        unsigned long long used;
    } limits[] = {{RLIMIT_AS, size}, {RLIMIT_DATA, data}};
    for (const auto& l : limits) {
        rlimit r{};
        if (getrlimit(l.resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY) room.bound(r.rlim_cur, l.used);
    }
}

// The control group's limit ("max" when there is none), less its use.
void bound_by_the_control_group(Headroom& room)
{
    char text[64];
    unsigned long long limit = 0, used = 0;
    if (read_small_file("/sys/fs/cgroup/memory.max", text, sizeof text) && number_after(text, "", limit) &&
        read_small_file("/sys/fs/cgroup/memory.current", text, sizeof text) && number_after(text, "", used))
        room.bound(limit, used);
}

// Freed memory that the heap keeps for the process's next requests.
unsigned long long heap_bytes_free()
{
    if (__sanitizer_get_free_bytes) return __sanitizer_get_free_bytes();
    return mallinfo2().fordblks;
}

constexpr double k_read_figures_from = 16.0 * 1024 * 1024;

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

size_t rr_memory_available()
{
    Headroom room;
    bound_by_the_machine(room);
    bound_by_the_process_limits(room);
    bound_by_the_control_group(room);
    const unsigned long long free = heap_bytes_free();
    const unsigned long long least = room.least();
    return static_cast<size_t>(least > ULLONG_MAX - free ? ULLONG_MAX : least + free);
}

bool rr_memory_can_take(double bytes)
{
    // Reading the figures costs a few file reads: nothing beside making an
    // array this large, and a smaller one could not be told apart from the
    // memory the engine needs anyway.
    return bytes < k_read_figures_from || bytes <= static_cast<double>(rr_memory_available());
}

size_t rr_heap_bytes_in_use()
{
    if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
