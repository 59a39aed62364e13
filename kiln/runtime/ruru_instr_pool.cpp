// The instruction pool: chunks carved in order, counts, the thread's
// binding, and the operators that route an instruction's memory.
#include "ruru_instr_pool.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "ruru_alloc.h"
#include "ruru_instr.h"
#include "ruru_record_pool.h"

namespace {

// Instructions hold words, pointers and doubles: eight-byte alignment
// serves them all.
constexpr size_t k_align = 8;
// The chunk header, padded to the blocks' alignment.
constexpr size_t k_header_bytes = 16;

thread_local Ruru_Instr_Pool* t_current = nullptr;

} // namespace

Ruru_Instr_Pool* Ruru_Instr_Pool::make() { return new Ruru_Instr_Pool; }

Ruru_Instr_Pool::~Ruru_Instr_Pool()
{
    while (m_chunks) {
        Chunk* next = m_chunks->next;
        std::free(m_chunks);
        m_chunks = next;
    }
}

void Ruru_Instr_Pool::release()
{
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void* Ruru_Instr_Pool::allocate(size_t bytes)
{
    bytes = (bytes + k_align - 1) & ~(k_align - 1);
    if (static_cast<size_t>(m_end - m_cursor) < bytes) return carve_from_new_chunk(bytes);
    void* block = m_cursor;
    m_cursor += bytes;
    return block;
}

void* Ruru_Instr_Pool::carve_from_new_chunk(size_t bytes)
{
    // The tail of the old chunk stays unused. Chunks double up to the
    // largest size, so a small unit keeps a small pool.
    size_t chunk_bytes = m_next_chunk_bytes;
    if (chunk_bytes < k_header_bytes + bytes) chunk_bytes = k_header_bytes + bytes;
    // Not cleared: every instruction builds its own block. When the heap is
    // exhausted the checked allocation reports it the engine's way.
    auto* chunk = static_cast<Chunk*>(rr_new_pool_chunk(chunk_bytes));
    if (!chunk) chunk = static_cast<Chunk*>(checked_malloc(chunk_bytes));
    if (!chunk) throw std::bad_alloc();
    if (m_next_chunk_bytes < largest_chunk_bytes) m_next_chunk_bytes *= 2;
    chunk->next = m_chunks;
    chunk->bytes = chunk_bytes;
    m_chunks = chunk;
    m_cursor = reinterpret_cast<char*>(chunk) + k_header_bytes;
    m_end = reinterpret_cast<char*>(chunk) + chunk_bytes;
    void* block = m_cursor;
    m_cursor += bytes;
    return block;
}

bool Ruru_Instr_Pool::owns(const void* block) const
{
    const auto* at = static_cast<const char*>(block);
    for (const Chunk* chunk = m_chunks; chunk; chunk = chunk->next) {
        const auto* start = reinterpret_cast<const char*>(chunk);
        if (at >= start && at < start + chunk->bytes) return true;
    }
    return false;
}

Ruru_Instr_Pool* Ruru_Instr_Pool::current() { return t_current; }

Ruru_Instr_Pool::Binding::Binding(Ruru_Instr_Pool* pool) : m_previous(t_current) { t_current = pool; }

Ruru_Instr_Pool::Binding::~Binding() { t_current = m_previous; }

void rr_drop_instr(Ruru_Instr* instr, const Ruru_Instr_Pool* pool)
{
    if (!instr) return;
    if (pool && pool->owns(instr)) std::destroy_at(instr);
    else delete instr;
}

void* Ruru_Instr::operator new(size_t bytes)
{
    if (t_current) return t_current->allocate(bytes);
    return ::operator new(bytes);
}

// Owners drop pooled instructions with rr_drop_instr; a block of the bound
// pool reaches here only when a constructor threw, and stays with the pool.
void Ruru_Instr::operator delete(void* block)
{
    if (t_current && t_current->owns(block)) return;
    ::operator delete(block);
}
