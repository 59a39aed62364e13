#include "ugen_osc.h"

#include "ruru_dl.h"

// Nothing is registered yet: the module's classes come with the library.
t_RRUINT osc_query(Ruru_DL_Query* query)
{
    query->setname(query, "osc");
    return 1;
}
