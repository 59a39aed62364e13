// Fixed-size blocks for syntax records.
//
// A compile makes and frees a few hundred thousand small records; taking
// each from the general heap costs more than building it. The pool carves
// blocks out of large chunks and keeps freed ones on a list per size, so a
// freed record's block serves the next record of that size. Chunks are
// kept for the pool's life: the trees of units that compiled stay anyway,
// and a failed unit's blocks go to the next unit. Chunks double in size up
// to `largest_chunk_bytes`, which the system is asked to back with huge
// pages: a large program's tree then costs a few page faults instead of
// thousands, and a small one's stays small.
#pragma once

#include <cstddef>

// The size of a huge page, the largest chunk a pool asks for by default.
constexpr size_t rr_huge_page_bytes = 2 * 1024 * 1024;

// A chunk of `bytes` for a pool, freed with std::free; null when memory
// runs out. One of a huge page's size or more is huge-page aligned and the
// system asked to back it with huge pages: it then costs a page fault per
// huge page instead of one per small page (the advice is only a hint:
// without it the chunk works the same).
void* rr_new_pool_chunk(size_t bytes);

class Ruru_Record_Pool {
public:
    Ruru_Record_Pool() = default;
    Ruru_Record_Pool(const Ruru_Record_Pool&) = delete;
    Ruru_Record_Pool& operator=(const Ruru_Record_Pool&) = delete;
    ~Ruru_Record_Pool();

    // A block of `size` bytes (null for 0), not cleared: callers that know
    // the size at compile time clear it faster. Blocks above `largest`
    // come from the general heap. Inline: a tree takes one per record.
    void* allocate(size_t size)
    {
        if (size == 0 || size > largest) return allocate_elsewhere(size);
        const size_t cls = size_class(size);
        if (Free_Block* head = free_[cls]) {
            free_[cls] = head->next;
            return head;
        }
        const size_t bytes = cls * grain;
        if (static_cast<size_t>(end_ - cursor_) < bytes) return carve_from_new_chunk(bytes);
        void* block = cursor_;
        cursor_ += bytes;
        return block;
    }
    // Gives back a block `allocate(size)` returned, with the same size.
    // Inline: freeing a tree gives back one per record.
    void release(void* block, size_t size)
    {
        if (!block) return;
        if (size > largest) return release_elsewhere(block);
        auto* freed = static_cast<Free_Block*>(block);
        const size_t cls = size_class(size);
        freed->next = free_[cls];
        free_[cls] = freed;
    }

    static constexpr size_t grain = 16;
    static constexpr size_t largest = 256;
    static constexpr size_t first_chunk_bytes = 64 * 1024;
    static constexpr size_t largest_chunk_bytes = rr_huge_page_bytes;

private:
    struct Free_Block {
        Free_Block* next;
    };
    struct Chunk {
        Chunk* next;
    };

    static size_t size_class(size_t size) { return (size + grain - 1) / grain; }
    void* allocate_elsewhere(size_t size);
    static void release_elsewhere(void* block);
    void* carve_from_new_chunk(size_t bytes);

    Free_Block* free_[largest / grain + 1] = {};
    Chunk* chunks_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    size_t next_chunk_bytes_ = first_chunk_bytes;
};
