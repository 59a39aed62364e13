// Module "Machine": programs add, remove and replace shreds through the
// on-the-fly receiver.
#pragma once

#include "ruru_compile.h"

// Registration of the module; nonzero on success.
t_RRUINT machine_query(Ruru_DL_Query* query);
// Keeps the machine, the compiler and the receiver for the Machine class;
// returns 1. The loader calls it right after the module loads.
t_RRUINT machine_init(Ruru_Compiler* compiler, ruru_otf_receiver receiver);
