// The symbol table: identifier texts interned once, so that passes compare
// names by pointer.
#include "ruru_symbol.h"

#include <cstdlib>
#include <cstring>

#include "ruru_alloc.h"

namespace {

// Reached by one compile at a time (the compiler is single-threaded), so
// the table takes no lock.
S_Symbol g_buckets[symbol_table_size];

} // namespace

uint32_t symbol_bucket(const char* name)
{
    uint32_t h = 0;
    for (const char* s = name; *s; ++s) {
        // Signed-byte semantics: a byte above 127 adds a negative amount.
        int32_t c = static_cast<signed char>(*s);
        h = h * 65599u + static_cast<uint32_t>(c);
    }
    return h % symbol_table_size;
}

S_Symbol insert_symbol(const char* name)
{
    uint32_t index = symbol_bucket(name);
    for (S_Symbol s = g_buckets[index]; s; s = s->next)
        if (std::strcmp(s->name, name) == 0)
            return s;

    // One block for the record and its text: a lookup that compares the
    // text finds it beside the link it followed.
    const size_t length = std::strlen(name);
    auto* sym = static_cast<S_Symbol>(checked_malloc(sizeof(S_Symbol_) + length + 1));
    sym->name = reinterpret_cast<char*>(sym + 1);
    std::memcpy(sym->name, name, length + 1);
    sym->next = g_buckets[index];
    g_buckets[index] = sym;
    return sym;
}
