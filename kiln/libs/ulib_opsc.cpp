#include "ulib_opsc.h"

#include "ruru_dl.h"

// Nothing is registered yet: the module's classes come with the library.
t_RRUINT opensoundcontrol_query(Ruru_DL_Query* query)
{
    query->setname(query, "opsc");
    return 1;
}
