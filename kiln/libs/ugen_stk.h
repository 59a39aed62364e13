// Module "stk": the bindings of the synthesis toolkit's classes, and the
// module's engine-wide hooks.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT stk_query(Ruru_DL_Query* query);

// Closes every open sound-file writer and forgets it; called at every
// engine end, on the kill message and on an interrupt. Returns true.
bool stk_detach(unsigned long type, void* data);
