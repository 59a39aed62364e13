#include "ugen_srate.h"

#include "ruru_dl.h"

// Nothing is registered yet: the module's classes come with the library.
t_RRUINT srate_query(Ruru_DL_Query* query)
{
    query->setname(query, "srate");
    return 1;
}
