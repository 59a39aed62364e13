// Module "srate": the sample-rate converter.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT srate_query(Ruru_DL_Query* query);
