#include "ruru_symbol.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ruru_absyn.h"

namespace {

// The table is reached from one compile at a time, but interning from a
// test's helper threads (or a native class registering names while another
// thread parses) must not corrupt a bucket; the lock costs nothing on the
// compile path compared with the scanner itself.
std::mutex g_symbol_lock;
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
    std::lock_guard<std::mutex> hold(g_symbol_lock);
    for (S_Symbol s = g_buckets[index]; s; s = s->next)
        if (std::strcmp(s->name, name) == 0)
            return s;

    auto* sym = static_cast<S_Symbol>(absyn_alloc(sizeof(S_Symbol_)));
    sym->name = absyn_strdup(name);
    sym->next = g_buckets[index];
    g_buckets[index] = sym;
    return sym;
}

const char* S_name(S_Symbol sym) { return sym->name; }
