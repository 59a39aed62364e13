#include "uana_extract.h"

#include "ruru_dl.h"

// Nothing is registered yet: the module's classes come with the library.
t_RRUINT extract_query(Ruru_DL_Query* query)
{
    query->setname(query, "extract");
    return 1;
}
