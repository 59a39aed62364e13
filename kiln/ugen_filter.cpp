#include "ugen_filter.h"

#include "ruru_dl.h"

// Nothing is registered yet: the module's classes come with the library.
t_RRUINT filter_query(Ruru_DL_Query* query)
{
    query->setname(query, "filter");
    return 1;
}
