// Module "opsc": Open Sound Control classes.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT opensoundcontrol_query(Ruru_DL_Query* query);
