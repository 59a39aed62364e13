// Module "filter": the filters.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT filter_query(Ruru_DL_Query* query);
