// One row of the module "stk"'s registration table (made at build time from
// the toolkit library's record, see kiln/libs/stk/table).
#pragma once

#include <cstddef>

#include "ruru_def.h"

struct Stk_Step {
    enum Kind { k_ugen, k_state, k_mfun, k_end };
    Kind kind;
    // k_ugen: class and parent; k_state: the member's prefix; k_mfun: type and name.
    const char* first;
    const char* second;
    // k_ugen: which callbacks the class has.
    bool ctor, dtor, tick, pmsg;
    t_RRUINT ins, outs;
    // k_mfun: its arguments in k_stk_args.
    size_t arg_at, arg_count;
};

struct Stk_Arg {
    const char* type;
    const char* name;
};
