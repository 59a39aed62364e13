#include "ruru_type.h"

// Follows parent links upward; a null first type gives false.
bool isa(const Ruru_Type* a, const Ruru_Type* b)
{
    for (; a; a = a->parent)
        if (a == b) return true;
    return false;
}
