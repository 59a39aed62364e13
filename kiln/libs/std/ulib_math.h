// Module "Math": elementary functions, rounding, power-of-two helpers, the
// random and pitch/level functions shared with Std, complex and polar parts,
// whole-array rectangular/polar conversion and the constants.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT libmath_query(Ruru_DL_Query* query);

// Twice the highest set bit of n as a 32-bit pattern (0 for 0): 5 gives 8,
// 8 gives 16. Past the top bit the language's int wraps to 0.
t_RRINT rr_nextpow2(t_RRINT n);
