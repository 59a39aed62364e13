// Static functions recorded through a query record from a table: the Std,
// Math and Machine classes declare theirs this way.
#pragma once

#include <cstddef>

#include "ruru_dl.h"

// Return type, name, callback and up to two (type, name) arguments.
struct Rr_Static_Func {
    const char* type;
    const char* name;
    f_sfun func;
    const char* arg1_type = nullptr;
    const char* arg1_name = nullptr;
    const char* arg2_type = nullptr;
    const char* arg2_name = nullptr;
};

// Records the functions, in table order, into the query's open class.
template <size_t N>
void rr_add_sfuns(Ruru_DL_Query* query, const Rr_Static_Func (&funcs)[N])
{
    for (const Rr_Static_Func& f : funcs) {
        query->add_sfun(query, f.func, f.type, f.name);
        if (f.arg1_type) query->add_arg(query, f.arg1_type, f.arg1_name);
        if (f.arg2_type) query->add_arg(query, f.arg2_type, f.arg2_name);
    }
}
