// Static functions recorded through a query record from a table: the Std,
// Math and Machine classes declare theirs this way.
#pragma once

#include <cstddef>

#include "ruru_native_class.h"

// Return type, name, callback and the (type, name) arguments in order.
struct Ruru_Static_Func {
    const char* type;
    const char* name;
    f_sfun func;
    Ruru_Name_Pairs args = {};
};

// Records the functions, in table order, into the query's open class.
template <size_t N>
void rr_add_sfuns(Ruru_DL_Query* query, const Ruru_Static_Func (&funcs)[N])
{
    for (const Ruru_Static_Func& f : funcs) {
        query->add_sfun(query, f.func, f.type, f.name);
        for (const auto& [type, name] : f.args) query->add_arg(query, type, name);
    }
}
