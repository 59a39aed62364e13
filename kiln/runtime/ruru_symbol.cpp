// The symbol table: identifier texts interned once, so that passes compare
// names by pointer.
#include "ruru_symbol.h"

#include <cstdlib>
#include <cstring>

#include "ruru_alloc.h"

namespace {

// Reached by one compile at a time (the compiler is single-threaded), so
// the table takes no lock. The buckets start few and double as symbols
// come (a start-up interns a few thousand): a large table from the start
// costs a page fault for nearly every symbol.
constexpr uint32_t k_first_buckets = 2048;
S_Symbol* g_buckets = nullptr;
uint32_t g_bucket_count = 0;
uint32_t g_symbols = 0;

uint32_t text_hash(const char* name, size_t length)
{
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) {
        // Signed-byte semantics: a byte above 127 adds a negative amount.
        int32_t c = static_cast<signed char>(name[i]);
        h = h * 65599u + static_cast<uint32_t>(c);
    }
    return h;
}

// The hash's bits below the bucket count, mixed with the high ones (the
// multiplicative hash leaves its low bits to the last characters).
uint32_t slot(uint32_t hash, uint32_t count) { return (hash ^ (hash >> 15)) & (count - 1); }

void grow()
{
    const uint32_t count = g_bucket_count ? g_bucket_count * 2 : k_first_buckets;
    auto* buckets = static_cast<S_Symbol*>(checked_malloc(count * sizeof(S_Symbol)));
    if (!buckets) return;  // out of memory: longer chains in the table there is
    for (uint32_t i = 0; i < g_bucket_count; i++) {
        for (S_Symbol s = g_buckets[i]; s;) {
            S_Symbol next = s->next;
            S_Symbol& head = buckets[slot(s->hash, count)];
            s->next = head;
            head = s;
            s = next;
        }
    }
    std::free(g_buckets);
    g_buckets = buckets;
    g_bucket_count = count;
}

} // namespace

uint32_t symbol_bucket(const char* name) { return text_hash(name, std::strlen(name)) % symbol_table_size; }

S_Symbol insert_symbol(const char* name) { return insert_symbol(name, std::strlen(name)); }

S_Symbol insert_symbol(const char* name, size_t length)
{
    if (!g_buckets) grow();
    const uint32_t hash = text_hash(name, length);
    S_Symbol* bucket = &g_buckets[slot(hash, g_bucket_count)];
    for (S_Symbol s = *bucket; s; s = s->next)
        if (s->hash == hash && s->length == length && std::memcmp(s->name, name, length) == 0)
            return s;
    // One block for the record and its text: a lookup that compares the
    // text finds it beside the link it followed.
    auto* sym = static_cast<S_Symbol>(checked_malloc(sizeof(S_Symbol_) + length + 1));
    sym->name = reinterpret_cast<char*>(sym + 1);
    std::memcpy(sym->name, name, length);
    sym->name[length] = '\0';
    sym->hash = hash;
    sym->length = static_cast<uint32_t>(length);
    sym->next = *bucket;
    *bucket = sym;
    if (++g_symbols > g_bucket_count) grow();
    return sym;
}
