// What the analyzer libraries share: filling a blob's arrays (which a
// program may have dropped), sizing arrays without letting a failed
// allocation escape, and ending a shred after a refused call.
#pragma once

#include "ruru_array.h"
#include "ruru_lang.h"

struct Ruru_UAna;
struct Ruru_VM_Shred;

// Sets the array's length when it differs; false when memory ran out (the
// length then stays as it was).
bool rr_array_resize(Ruru_Array* a, long n);

// Gives the blob's float values n entries, value(i) each; nothing when the
// blob holds no float array or it cannot take n entries.
template <class Value>
void rr_publish_fvals(Ruru_UAnaBlobProxy* blob, long n, Value value)
{
    Ruru_Array8* a = blob ? blob->fvals_or_null() : nullptr;
    if (!a || !rr_array_resize(a, n)) return;
    for (long i = 0; i < n; i++) a->m_vector[static_cast<size_t>(i)] = static_cast<double>(value(i));
}

// The same for the complex values.
template <class Value>
void rr_publish_cvals(Ruru_UAnaBlobProxy* blob, long n, Value value)
{
    Ruru_Array16* a = blob ? blob->cvals_or_null() : nullptr;
    if (!a || !rr_array_resize(a, n)) return;
    for (long i = 0; i < n; i++) a->m_vector[static_cast<size_t>(i)] = value(i);
}

// The float values of the analyzer's index-th upstream analyzer, or null
// (none connected, or the array dropped).
Ruru_Array8* rr_upstream_fvals(Ruru_UAna* uana, t_RRUINT index);
Ruru_Array16* rr_upstream_cvals(Ruru_UAna* uana, t_RRUINT index);

// Writes "[ruru](<cls>): <what>\n" to standard error and ends the calling
// shred (when there is one) as a run-time exception does.
void rr_lib_exception(Ruru_VM_Shred* shred, const char* cls, const char* what);
