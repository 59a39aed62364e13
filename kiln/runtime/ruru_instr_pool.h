// Blocks for the instructions of one emitted unit, and for their decoded
// form (ruru_vm_decode.h) when the emitter decodes them.
//
// Emitting a unit makes one small instruction object per operation (some
// 140,000 for a 20,000-line program). Taken from the general heap, each
// costs an allocation call and, with the heap's header and rounding, twice
// its own 16 bytes. While a pool is bound to the emitting thread
// (`Ruru_Instr_Pool::Binding`), `new` of an instruction carves it from the
// pool's chunks instead, one after the other. Every code body made from
// the unit holds a count on the pool, and the chunks go with the last one.
// A pooled instruction is never deleted on its own: its owner destroys it
// with `rr_drop_instr` and the memory stays with the pool. Each chunk is
// a heap block, so a body that outlived its pool still shows in sanitized
// builds as a use of freed memory, and a pool never let go as a leak.
#pragma once

#include <atomic>
#include <cstddef>

struct Ruru_Instr;

class Ruru_Instr_Pool {
public:
    // A new pool with one count, for the caller.
    static Ruru_Instr_Pool* make();
    Ruru_Instr_Pool(const Ruru_Instr_Pool&) = delete;
    Ruru_Instr_Pool& operator=(const Ruru_Instr_Pool&) = delete;

    void add_ref() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // The last count frees the chunks; the instructions in them must have
    // been destroyed by then.
    void release();

    // `bytes` for one instruction or a decoded body, aligned for any of them.
    void* allocate(size_t bytes);
    // Whether `block` lies in one of the pool's chunks.
    bool owns(const void* block) const;

    // The pool bound to the calling thread, or null: instructions made
    // while there is none come from the heap.
    static Ruru_Instr_Pool* current();

    // Binds a pool to the calling thread for its own lifetime, then puts
    // back whatever was bound before.
    class Binding {
    public:
        explicit Binding(Ruru_Instr_Pool* pool);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        Ruru_Instr_Pool* m_previous;
    };

    static constexpr size_t first_chunk_bytes = 16 * 1024;
    // The largest is a huge page (rr_new_pool_chunk): a large unit's
    // instructions and decoded form then cost a few page faults.
    static constexpr size_t largest_chunk_bytes = 2 * 1024 * 1024;

private:
    struct Chunk {
        Chunk* next;
        size_t bytes;
    };

    Ruru_Instr_Pool() = default;
    ~Ruru_Instr_Pool();
    void* carve_from_new_chunk(size_t bytes);

    std::atomic<int> m_refs{1};
    Chunk* m_chunks = nullptr;
    char* m_cursor = nullptr;
    char* m_end = nullptr;
    size_t m_next_chunk_bytes = first_chunk_bytes;
};

// Destroys `instr` and gives back its memory: to `pool` when it came from
// there (`pool` may be null), else to the heap.
void rr_drop_instr(Ruru_Instr* instr, const Ruru_Instr_Pool* pool);
