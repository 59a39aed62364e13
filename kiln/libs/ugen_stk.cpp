#include "ugen_stk.h"

#include "ruru_dl.h"
#include "ruru_errmsg.h"

// The toolkit's classes come with the library.
t_RRUINT stk_query(Ruru_DL_Query* query)
{
    query->setname(query, "STK");
    return 1;
}

// No sound-file writers exist until the STK classes are bound.
bool stk_detach(unsigned long, void*)
{
    EM_log(RR_LOG_INFO, "(via STK): detaching file handles...");
    return true;
}
