// Shapes of native callbacks and the records through which native code
// exchanges values with the machine.
#pragma once

#include "ruru_def.h"

struct Ruru_Object;
struct Ruru_VM_Shred;
struct Ruru_UAna;
struct Ruru_UAnaBlobProxy;

// Result slot of a native member or static function: an int or reference
// fills a whole word (ints sign-extended), a float one word, a pair two.
union Ruru_DL_Return {
    int64_t v_int;
    t_RRWORD v_uint;
    double v_float;
    double v_dur;
    double v_time;
    t_RRCOMPLEX v_complex;
    t_RRPOLAR v_polar;
    Ruru_Object* v_object;
    void* v_ptr;
    t_RRBYTE bytes[16];
};
static_assert(sizeof(Ruru_DL_Return) == 16);

typedef void (*f_ctor)(Ruru_Object* SELF, void* ARGS, Ruru_VM_Shred* SHRED);
typedef void (*f_dtor)(Ruru_Object* SELF, Ruru_VM_Shred* SHRED);
typedef void (*f_mfun)(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
typedef void (*f_sfun)(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
typedef bool (*f_tick)(Ruru_Object* SELF, SAMPLE in, SAMPLE* out, Ruru_VM_Shred* SHRED);
typedef bool (*f_tock)(Ruru_Object* SELF, Ruru_UAna* UANA, Ruru_UAnaBlobProxy* BLOB, Ruru_VM_Shred* SHRED);
typedef bool (*f_pmsg)(Ruru_Object* SELF, const char* MSG, void* ARGS, Ruru_VM_Shred* SHRED);

// Native kinds of a code body.
enum { rr_native_ordinary = 0, rr_native_ctor = 1, rr_native_dtor = 2 };

// Per unit-generator class: its callbacks and channel counts.
struct Ruru_UGen_Info {
    f_tick tick = nullptr;
    f_tock tock = nullptr;
    f_pmsg pmsg = nullptr;
    t_RRUINT num_ins = 1;
    t_RRUINT num_outs = 1;
};
