// The native-call interface: the shapes of the native callbacks (constructors,
// member and static functions, unit-generator ticks), the result slot they
// fill, the per-class unit-generator record, and the helpers with which they
// read their argument block and their objects' members. Argument blocks and
// members are laid out in words through ruru_def.h: int and references one
// word (ints sign-extended), float, time and dur one word, complex and polar
// two.
#pragma once

#include "ruru_def.h"
#include "ruru_oo.h"

struct Ruru_Object;
struct Ruru_String;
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
    Ruru_String* v_string;
    void* v_ptr;
    t_RRBYTE bytes[16];
};
static_assert(sizeof(Ruru_DL_Return) == 16);

typedef void (*f_ctor)(Ruru_Object* SELF, void* ARGS, Ruru_VM_Shred* SHRED);
typedef void (*f_dtor)(Ruru_Object* SELF, Ruru_VM_Shred* SHRED);
typedef void (*f_mfun)(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
typedef void (*f_sfun)(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
typedef bool (*f_tick)(Ruru_Object* SELF, SAMPLE in, SAMPLE* out, Ruru_VM_Shred* SHRED);
// Optional: `frames` ticks at once, in[j] -> out[j], with exactly the
// outputs and state of that many f_tick calls; returns the last one's result.
typedef bool (*f_tickv)(Ruru_Object* SELF, const SAMPLE* in, SAMPLE* out, t_RRUINT frames, Ruru_VM_Shred* SHRED);
typedef bool (*f_tock)(Ruru_Object* SELF, Ruru_UAna* UANA, Ruru_UAnaBlobProxy* BLOB, Ruru_VM_Shred* SHRED);
typedef bool (*f_pmsg)(Ruru_Object* SELF, const char* MSG, void* ARGS, Ruru_VM_Shred* SHRED);
// Control (setter) and getter callbacks of a unit generator: member shape.
typedef f_mfun f_ctrl;
typedef f_mfun f_cget;

struct Ruru_DL_Query;
// A library's registration function: nonzero on success.
typedef t_RRUINT (*f_rr_query)(Ruru_DL_Query* QUERY);

// The same shapes under their long names.
typedef f_ctor Ruru_DL_Ctor;
typedef f_dtor Ruru_DL_Dtor;
typedef f_mfun Ruru_DL_MFun;
typedef f_sfun Ruru_DL_SFun;
typedef f_tick Ruru_DL_Tick;
typedef f_tock Ruru_DL_Tock;
typedef f_pmsg Ruru_DL_Pmsg;
typedef f_rr_query Ruru_DL_QueryFunc;

// Native kinds of a code body.
enum { rr_native_ordinary = 0, rr_native_ctor = 1, rr_native_dtor = 2 };

// The offset `type_engine_import_mvar` returns on failure (callers compare with -1).
constexpr t_RRUINT RR_INVALID_OFFSET = 0xFFFFFFFFu;
// A channel count that keeps the parent's.
constexpr t_RRUINT RR_AS_PARENT = 0xFFFFFFFFu;

// Per unit-generator class: its callbacks and channel counts. A class's
// type holds one reference.
struct Ruru_UGen_Info : Ruru_VM_Object {
    f_tick tick = nullptr;
    f_tickv tickv = nullptr; // the block form of `tick`, where a class has one
    f_tock tock = nullptr;
    f_pmsg pmsg = nullptr;
    t_RRUINT num_ins = 1;
    t_RRUINT num_outs = 1;
    t_RRUINT num_ins_ana = 1;
    t_RRUINT num_outs_ana = 1;
};

// --- argument and member helpers for native callbacks --------------------------------
// Each reads the next argument of its kind and moves past it.

inline t_RRINT rr_next_int(void*& args)
{
    t_RRINT v = rr_load_int(args);
    args = static_cast<t_RRBYTE*>(args) + sz_WORD;
    return v;
}
inline t_RRWORD rr_next_word(void*& args)
{
    t_RRWORD v = rr_load<t_RRWORD>(args);
    args = static_cast<t_RRBYTE*>(args) + sz_WORD;
    return v;
}
inline double rr_next_float(void*& args)
{
    double v = rr_load_float(args);
    args = static_cast<t_RRBYTE*>(args) + sz_WORD;
    return v;
}
inline void* rr_next_ptr(void*& args)
{
    void* v = rr_load_ptr(args);
    args = static_cast<t_RRBYTE*>(args) + sz_WORD;
    return v;
}
inline t_RRCOMPLEX rr_next_complex(void*& args)
{
    t_RRCOMPLEX v = rr_load<t_RRCOMPLEX>(args);
    args = static_cast<t_RRBYTE*>(args) + sizeof v;
    return v;
}
inline t_RRPOLAR rr_next_polar(void*& args)
{
    t_RRPOLAR v = rr_load<t_RRPOLAR>(args);
    args = static_cast<t_RRBYTE*>(args) + sizeof v;
    return v;
}

#define GET_NEXT_INT(args) rr_next_int(args)
#define GET_NEXT_UINT(args) static_cast<t_RRUINT>(rr_next_int(args))
#define GET_NEXT_WORD(args) rr_next_word(args)
#define GET_NEXT_FLOAT(args) rr_next_float(args)
#define GET_NEXT_DUR(args) rr_next_float(args)
#define GET_NEXT_TIME(args) rr_next_float(args)
#define GET_NEXT_COMPLEX(args) rr_next_complex(args)
#define GET_NEXT_POLAR(args) rr_next_polar(args)
#define GET_NEXT_OBJECT(args) static_cast<Ruru_Object*>(rr_next_ptr(args))
#define GET_NEXT_STRING(args) static_cast<Ruru_String*>(rr_next_ptr(args))
#define GET_NEXT_VOIDPTR(args) rr_next_ptr(args)

// A member of an object at the offset its import returned; a native state
// pointer lives in a word-sized hidden member ("@..._data").
inline t_RRBYTE* rr_member(Ruru_Object* obj, t_RRUINT offset) { return obj->data + offset; }
inline t_RRINT rr_member_int(Ruru_Object* obj, t_RRUINT offset) { return rr_load_int(rr_member(obj, offset)); }
inline void rr_set_member_int(Ruru_Object* obj, t_RRUINT offset, t_RRINT v) { rr_store_int(rr_member(obj, offset), v); }
inline double rr_member_float(Ruru_Object* obj, t_RRUINT offset) { return rr_load_float(rr_member(obj, offset)); }
inline void rr_set_member_float(Ruru_Object* obj, t_RRUINT offset, double v)
{
    rr_store_float(rr_member(obj, offset), v);
}
inline void* rr_member_ptr(Ruru_Object* obj, t_RRUINT offset) { return rr_load_ptr(rr_member(obj, offset)); }
inline void rr_set_member_ptr(Ruru_Object* obj, t_RRUINT offset, const void* v)
{
    rr_store_ptr(rr_member(obj, offset), v);
}

#define OBJ_MEMBER_INT(obj, offset) rr_member_int(obj, offset)
#define OBJ_MEMBER_FLOAT(obj, offset) rr_member_float(obj, offset)
#define OBJ_MEMBER_PTR(obj, offset) rr_member_ptr(obj, offset)
#define OBJ_MEMBER_OBJECT(obj, offset) static_cast<Ruru_Object*>(rr_member_ptr(obj, offset))
