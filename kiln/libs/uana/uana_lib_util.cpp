// Blob filling, safe array sizing and refused calls of the analyzer libraries.
#include "uana_lib_util.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "ruru_errmsg.h"
#include "ruru_instr.h"
#include "ruru_ugen.h"

// Gives the analyzers array sizing that reports memory failure as false, lookups that turn a
// missing blob or array into null, and one way to report a refused call and end its shred.
bool rr_array_resize(Ruru_Array* a, long n)
{
    if (a->size() == n) return true;
    try {
        a->set_size(n);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // Success is judged by the length reached, not just by the absence of an exception.
    return a->size() == n;
}

Ruru_Array8* rr_upstream_fvals(Ruru_UAna* uana, t_RRUINT index)
{
    Ruru_UAnaBlobProxy* blob = uana->getIncomingBlob(index);
    return blob ? blob->fvals_or_null() : nullptr;
}

Ruru_Array16* rr_upstream_cvals(Ruru_UAna* uana, t_RRUINT index)
{
    Ruru_UAnaBlobProxy* blob = uana->getIncomingBlob(index);
    return blob ? blob->cvals_or_null() : nullptr;
}

void rr_lib_exception(Ruru_VM_Shred* shred, const char* cls, const char* what)
{
    EM_printf("[ruru](%s): %s\n", cls, what);
    if (shred) rr_end_shred(shred);
}
