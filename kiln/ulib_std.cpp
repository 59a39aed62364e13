#include "ulib_std.h"

#include "ruru_dl.h"

// Nothing is registered yet: the module's classes come with the library.
t_RRUINT libstd_query(Ruru_DL_Query* query)
{
    query->setname(query, "Std");
    return 1;
}
