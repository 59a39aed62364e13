// Module "extract": the feature extractors.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT extract_query(Ruru_DL_Query* query);
