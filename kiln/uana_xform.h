// Module "xform": the transform analyzers.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

// Registration of the module; nonzero on success.
t_RRUINT xform_query(Ruru_DL_Query* query);

// The capacity of the scratch buffer shared by the Windowing functions.
long windowing_scratch_size();
