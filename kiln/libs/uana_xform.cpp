#include "uana_xform.h"

#include "ruru_dl.h"

// Nothing is registered yet: the module's classes come with the library.
t_RRUINT xform_query(Ruru_DL_Query* query)
{
    query->setname(query, "xform");
    return 1;
}
