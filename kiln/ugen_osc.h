// Module "osc": the oscillators and gen tables.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT osc_query(Ruru_DL_Query* query);
