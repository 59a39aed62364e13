// Interned identifiers.
//
// Every identifier text is stored once; two identifiers with the same text
// share one symbol, so later passes compare names by pointer. Symbols live
// until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

struct S_Symbol_ {
    char* name;       // the symbol's own copy of the text, stored right after it
    S_Symbol_* next;  // next symbol of the same bucket
    uint32_t hash;    // the text's hash (symbol_bucket before the remainder)
    uint32_t length;  // the text's length in bytes
};
typedef S_Symbol_* S_Symbol;

// The modulus of symbol_bucket.
constexpr uint32_t symbol_table_size = 65347;

// A text's hash bucket: hash = hash * 65599 + c over the characters taken as
// signed bytes, in 32-bit arithmetic, then the unsigned remainder.
uint32_t symbol_bucket(const char* name);

// The symbol for a text, made on first use. Never returns null.
S_Symbol insert_symbol(const char* name);
// The same for a text of known length (the scanner's identifiers), which
// need not end in a zero byte.
S_Symbol insert_symbol(const char* name, size_t length);

// The symbol's text.
inline const char* S_name(S_Symbol sym) { return sym->name; }
