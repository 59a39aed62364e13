// Module "stk": its classes registered from the table made at build time;
// the toolkit's bindings, a library of their own, are opened when a program
// first makes an object of one of them.
#pragma once

#include <cstddef>

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT stk_query(Ruru_DL_Query* query);

// Closes every open sound-file writer (headers completed) and forgets it;
// called at every engine end and on the kill message, on a thread where the
// machine does not tick the writers. Returns true.
bool stk_detach(unsigned long type, void* data);

// Writers that have a file open.
size_t stk_open_writers();

// Async-signal-safe: every open writer's header made right for the data in
// its file, for a process about to end without closing them.
void stk_complete_headers();
