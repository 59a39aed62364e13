#include "ulib_math.h"

#include "ruru_dl.h"

// Nothing is registered yet: the module's classes come with the library.
t_RRUINT libmath_query(Ruru_DL_Query* query)
{
    query->setname(query, "Math");
    return 1;
}
