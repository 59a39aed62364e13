// Stack blocks: mapped from the system, and kept per thread for reuse.
#include "ruru_stack_blocks.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

size_t page_bytes()
{
    static const size_t bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

// The whole pages that hold a block of `bytes`; its mapping has one more,
// the guard page.
size_t span_of(size_t bytes)
{
    const size_t page = page_bytes();
    return (bytes + page - 1) / page * page;
}

// Makes the page at `at` a guard: a marker where the system has them
// (no separate mapping, so a machine of ten thousand shreds stays well
// within the system's count of mappings per process), else a page without
// access. False when neither can be had.
bool guard(char* at)
{
    constexpr int k_madv_guard_install = 102; // the system headers may predate it
    if (madvise(at, page_bytes(), k_madv_guard_install) == 0) return true;
    return mprotect(at, page_bytes(), PROT_NONE) == 0;
}

// Blocks kept by one thread; those beyond the room go back to the system.
// Plain data, usable at any point of the thread's exit; the closer below
// gives the kept blocks back when the thread ends, and later ones go
// straight back.
constexpr size_t k_room = 64;
struct Kept {
    void* block;
    size_t bytes;
};
struct Kept_Blocks {
    Kept kept[k_room];
    size_t count;
    bool closed;
};
thread_local Kept_Blocks t_kept{};

// Mappings waiting to go back to the system. Each unmapping makes the
// system flush the address translations of every processor running one of
// the process's threads, which costs far more than the unmapping itself:
// a machine ending ten thousand shreds spent seconds in them. Blocks given
// back together lie next to each other (the system maps top-down), so a
// batch sorted by address goes back in a few runs, one unmapping each.
constexpr size_t k_batch = 256;
struct Span {
    char* at;
    size_t bytes;
};
struct Unmap_Batch {
    Span spans[k_batch];
    size_t count;
};
thread_local Unmap_Batch t_unmap{};

void unmap_batch()
{
    Span* spans = t_unmap.spans;
    const size_t count = t_unmap.count;
    t_unmap.count = 0;
    std::sort(spans, spans + count, [](const Span& a, const Span& b) { return a.at < b.at; });
    for (size_t i = 0; i < count;) {
        char* from = spans[i].at;
        char* to = from + spans[i].bytes;
        for (i++; i < count && spans[i].at == to; i++) to += spans[i].bytes;
        munmap(from, static_cast<size_t>(to - from));
    }
}

struct Closer {
    bool armed = false;
    ~Closer()
    {
        for (size_t i = 0; i < t_kept.count; i++)
            munmap(t_kept.kept[i].block, span_of(t_kept.kept[i].bytes) + page_bytes());
        t_kept.count = 0;
        t_kept.closed = true;
        unmap_batch();
    }
};
thread_local Closer t_closer;

void* take_kept(size_t bytes)
{
    for (size_t i = t_kept.count; i-- > 0;) {
        if (t_kept.kept[i].bytes != bytes) continue;
        void* block = t_kept.kept[i].block;
        t_kept.kept[i] = t_kept.kept[--t_kept.count];
        return block;
    }
    return nullptr;
}

bool can_keep() { return !t_kept.closed && t_kept.count < k_room; }

void keep(void* block, size_t bytes)
{
    t_closer.armed = true; // made on the thread's first kept block
    t_kept.kept[t_kept.count++] = {block, bytes};
}

// Unmaps the block with its guard page, with the next batch; straight away
// once the thread has closed.
void unmap_later(void* block, size_t bytes)
{
    const size_t mapped = span_of(bytes) + page_bytes();
    if (t_kept.closed) {
        munmap(block, mapped);
        return;
    }
    t_closer.armed = true;
    t_unmap.spans[t_unmap.count++] = {static_cast<char*>(block), mapped};
    if (t_unmap.count == k_batch) unmap_batch();
}

// Clears the pages of the `bytes` from `block` on that hold memory: a stack
// is used from its start, so up to the last such page. Pages never touched
// are still zero.
void clear_touched(char* block, size_t bytes)
{
    const size_t page = page_bytes();
    const size_t pages = (bytes + page - 1) / page;
    size_t touched = 0; // pages up to the last resident one
    unsigned char resident[256];
    for (size_t from = 0; from < pages; from += sizeof resident) {
        const size_t count = pages - from < sizeof resident ? pages - from : sizeof resident;
        if (mincore(block + from * page, count * page, resident) != 0) {
            touched = pages; // unknown: clear it all
            break;
        }
        for (size_t i = 0; i < count; i++)
            if (resident[i] & 1) touched = from + i + 1;
    }
    const size_t clear = touched * page < bytes ? touched * page : bytes;
    std::memset(block, 0, clear);
    // A touched page the system has swapped out does not show as resident:
    // with swap in use, the pages past the last resident one are dropped,
    // swapped or not, and read as zero again.
    struct sysinfo info;
    if (clear < bytes && (sysinfo(&info) != 0 || info.totalswap - info.freeswap > 0))
        madvise(block + clear, bytes - clear, MADV_DONTNEED);
}

} // namespace

void* rr_stack_block_take(size_t bytes)
{
    if (void* kept = take_kept(bytes)) return kept;
    const size_t span = span_of(bytes);
    void* mapped = mmap(nullptr, span + page_bytes(), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* block = static_cast<char*>(mapped);
    if (!guard(block + span)) {
        munmap(block, span + page_bytes());
        return nullptr;
    }
    return block;
}

void rr_stack_block_give(void* block, size_t bytes)
{
    if (!block) return;
    const size_t span = span_of(bytes);
    if (!can_keep()) {
        unmap_later(block, bytes);
        return;
    }
    clear_touched(static_cast<char*>(block), span);
    keep(block, bytes);
}
