#include "ugen_stk.h"

#include "ruru_errmsg.h"

// No sound-file writers exist until the STK classes are bound.
bool stk_detach(unsigned long, void*)
{
    EM_log(RR_LOG_INFO, "(via STK): detaching file handles...");
    return true;
}
