// Replaces every form of the global `new` and `delete`: all go through
// malloc (aligned_alloc for the aligned forms) and free, which the
// sanitizers still watch.
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Every form of `new` ends in allocate(), which checks the request against one limit shared by all
// threads and adds what it grants to a counter of the calling thread. The non-throwing forms get
// there through allocate_or_null(), which turns the exception into null. The forms of `delete`
// only free, so the counter is not lowered and a caller measures a stretch of code by subtracting
// two readings.
std::atomic<size_t> g_limit{0};
thread_local Allocation_Count t_count;

void* allocate(size_t bytes, size_t alignment = 0)
{
    const size_t limit = g_limit.load(std::memory_order_relaxed);
    // Each request is judged alone, not the running total: with a limit of 1000, a request for
    // 1000 bytes passes and one for 1001 throws.
    if (limit && bytes > limit) throw std::bad_alloc();
    // malloc(0) may return null, which the check below would take for memory running out.
    if (!bytes) bytes = 1;
    // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 *
    // 64 = 128.
    void* p = alignment ? std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment)
                        : std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    // Reached only on success, so a refused request is not counted; the size is the one before
    // rounding, 100 in that example.
    t_count.bytes += bytes;
    t_count.requests++;
    return p;
}

void* allocate_or_null(size_t bytes, size_t alignment = 0) noexcept
{
    try {
        return allocate(bytes, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void set_allocation_limit(size_t bytes) { g_limit.store(bytes, std::memory_order_relaxed); }

Allocation_Count allocations_on_this_thread() { return t_count; }

void* operator new(size_t bytes) { return allocate(bytes); }
void* operator new[](size_t bytes) { return allocate(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return allocate_or_null(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return allocate_or_null(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new(size_t bytes, std::align_val_t a) { return allocate(bytes, static_cast<size_t>(a)); }
void* operator new[](size_t bytes, std::align_val_t a) { return allocate(bytes, static_cast<size_t>(a)); }
void* operator new(size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate_or_null(bytes, static_cast<size_t>(a));
}
void* operator new[](size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate_or_null(bytes, static_cast<size_t>(a));
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
