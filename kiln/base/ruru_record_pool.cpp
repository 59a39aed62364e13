// The block pool for syntax records: carving blocks out of chunks, the
// per-size free lists, and the heap for sizes it does not serve.
#include "ruru_record_pool.h"

#include <cstdlib>

#include <sys/mman.h>

#include "ruru_alloc.h"

namespace {

// The chunk header is padded so every block keeps the heap's alignment.
constexpr size_t header_bytes = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

} // namespace

void* rr_new_pool_chunk(size_t bytes)
{
    if (bytes < rr_huge_page_bytes) return std::malloc(bytes);
    void* chunk = nullptr;
    if (posix_memalign(&chunk, rr_huge_page_bytes, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(chunk, bytes, MADV_HUGEPAGE);
#endif
    return chunk;
}

Ruru_Record_Pool::~Ruru_Record_Pool()
{
    while (chunks_) {
        Chunk* next = chunks_->next;
        std::free(chunks_);
        chunks_ = next;
    }
}

void* Ruru_Record_Pool::allocate_elsewhere(size_t size)
{
    return size == 0 ? nullptr : checked_malloc(size);
}

void* Ruru_Record_Pool::carve_from_new_chunk(size_t bytes)
{
    // The tail of the old chunk is too short for this size; it stays unused.
    // The new chunk is not cleared: every record clears its own block. When
    // the heap is exhausted the checked allocation reports it the engine's way.
    const size_t chunk_bytes = next_chunk_bytes_;
    auto* chunk = static_cast<Chunk*>(rr_new_pool_chunk(chunk_bytes));
    if (!chunk) chunk = static_cast<Chunk*>(checked_malloc(chunk_bytes));
    if (!chunk) return nullptr;
    if (next_chunk_bytes_ < largest_chunk_bytes) next_chunk_bytes_ *= 2;
    chunk->next = chunks_;
    chunks_ = chunk;
    cursor_ = reinterpret_cast<char*>(chunk) + header_bytes;
    end_ = reinterpret_cast<char*>(chunk) + chunk_bytes;
    void* block = cursor_;
    cursor_ += bytes;
    return block;
}

void Ruru_Record_Pool::release_elsewhere(void* block) { std::free(block); }
