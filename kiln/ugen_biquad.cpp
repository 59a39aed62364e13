// BiQuad: the general two-pole, two-zero filter of the module "filter", set
// coefficient by coefficient or by pole and zero frequency and radius.
#include <new>

#include "ruru_env.h"
#include "ugen_filter_import.h"
#include "ugen_filter_state.h"

// Stays invalid until import_biquad adds the hidden member; the callbacks below all find their
// state through it.
t_RRUINT biquad_offset_data = RR_INVALID_OFFSET;

namespace {

BiQuadState* state_of(Ruru_Object* self) { return filter_record<BiQuadState>(self, biquad_offset_data); }

// Frees a record that is already there before storing the new one. If the allocation fails, null
// is stored, and each callback that uses the state tests for that.
void biquad_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    delete state_of(self);
    auto* s = new (std::nothrow) BiQuadState;
    // The rate is copied once, so a later change of g_srate does not reach filters that already
    // exist.
    if (s) s->srate = rr_filter::g_srate;
    rr_set_member_ptr(self, biquad_offset_data, s);
}

void biquad_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    delete state_of(self);
    // Clearing the member keeps a later lookup from finding the freed record.
    rr_set_member_ptr(self, biquad_offset_data, nullptr);
}

// Without a record it returns false and leaves the output unwritten. The call inside has other
// argument types and so picks the overload that works on the state, not this function.
bool biquad_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    BiQuadState* s = state_of(self);
    if (!s) return false;
    *out = biquad_tick(*s, in);
    return true;
}

// Pole and zero controls: store the value, place poles or zeros, return it.
template <double BiQuadState::*Field, void (*Place)(BiQuadState&)>
void biquad_ctrl_placement(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    BiQuadState* s = state_of(self);
    if (!s) return;
    // The field must be stored before Place runs, as Place is handed only the state and has no
    // other way to see the new value.
    s->*Field = GET_NEXT_FLOAT(args);
    Place(*s);
    ret->v_float = s->*Field;
}

// Reads the stored value without placing anything; with no record the return value is left
// untouched.
template <double BiQuadState::*Field>
void biquad_cget_placement(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (BiQuadState* s = state_of(self)) ret->v_float = s->*Field;
}

void biquad_ctrl_norm(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    BiQuadState* s = state_of(self);
    if (!s) return;
    // A change of norm places the poles again at once, from the frequency and radius already
    // stored; the zeros are not placed again.
    s->norm = GET_NEXT_INT(args);
    biquad_place_poles(*s);
    ret->v_int = s->norm;
}

void biquad_cget_norm(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (BiQuadState* s = state_of(self)) ret->v_int = s->norm;
}

// Zeros at DC and Nyquist when the value is nonzero.
void biquad_ctrl_eqzs(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The argument is read before the state is tested, because it is returned even when nothing is
    // set.
    const t_RRINT value = GET_NEXT_INT(args);
    BiQuadState* s = state_of(self);
    if (s && value) {
        // These make the feed-forward part x[n] - x[n-2], which is 0 for a constant input and for
        // one that alternates in sign. A value of 0 leaves the coefficients alone, and zfreq and
        // zrad keep their stored values either way.
        s->b0 = 1.0f;
        s->b1 = 0.0f;
        s->b2 = -1.0f;
    }
    ret->v_int = value;
}

// Direct coefficients: stored as 4-byte floats and returned as stored.
template <SAMPLE BiQuadState::*Field>
void biquad_ctrl_coef(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    BiQuadState* s = state_of(self);
    if (!s) return;
    // The narrowing shows in the result: 0.1 comes back as about 0.10000000149. No placement runs,
    // so a coefficient set here holds until something else writes it.
    s->*Field = static_cast<SAMPLE>(GET_NEXT_FLOAT(args));
    ret->v_float = s->*Field;
}

template <SAMPLE BiQuadState::*Field>
void biquad_cget_coef(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (BiQuadState* s = state_of(self)) ret->v_float = s->*Field;
}

struct Placement_Member {
    const char* name;
    const char* arg;
    f_mfun ctrl;
    f_mfun cget;
};

// Both pole rows must use biquad_place_poles and both zero rows biquad_place_zeros, or a new value
// would be stored without moving what it controls.
const Placement_Member k_placements[] = {
    {"pfreq", "freq", biquad_ctrl_placement<&BiQuadState::pfreq, biquad_place_poles>,
     biquad_cget_placement<&BiQuadState::pfreq>},
    {"prad", "value", biquad_ctrl_placement<&BiQuadState::prad, biquad_place_poles>,
     biquad_cget_placement<&BiQuadState::prad>},
    {"zfreq", "freq", biquad_ctrl_placement<&BiQuadState::zfreq, biquad_place_zeros>,
     biquad_cget_placement<&BiQuadState::zfreq>},
    {"zrad", "value", biquad_ctrl_placement<&BiQuadState::zrad, biquad_place_zeros>,
     biquad_cget_placement<&BiQuadState::zrad>},
};

struct Coef_Member {
    const char* name;
    f_mfun ctrl;
    f_mfun cget;
};

// The order matters: import_members takes a0 by its index 3 for pregain, so a row added before a0
// would bind pregain to another coefficient.
const Coef_Member k_coefs[] = {
    {"b0", biquad_ctrl_coef<&BiQuadState::b0>, biquad_cget_coef<&BiQuadState::b0>},
    {"b1", biquad_ctrl_coef<&BiQuadState::b1>, biquad_cget_coef<&BiQuadState::b1>},
    {"b2", biquad_ctrl_coef<&BiQuadState::b2>, biquad_cget_coef<&BiQuadState::b2>},
    {"a0", biquad_ctrl_coef<&BiQuadState::a0>, biquad_cget_coef<&BiQuadState::a0>},
    {"a1", biquad_ctrl_coef<&BiQuadState::a1>, biquad_cget_coef<&BiQuadState::a1>},
    {"a2", biquad_ctrl_coef<&BiQuadState::a2>, biquad_cget_coef<&BiQuadState::a2>},
};

// Registers each control twice under one name, with an argument to set it and without one to read
// it; eqzs alone has no reader. The first failure stops the rest.
bool import_members(Ruru_Env* env)
{
    for (const Placement_Member& m : k_placements)
        if (!filter_import_mfun(env, "float", m.name, m.ctrl, {{"float", m.arg}}) ||
            !filter_import_mfun(env, "float", m.name, m.cget))
            return false;
    if (!filter_import_mfun(env, "int", "norm", biquad_ctrl_norm, {{"int", "value"}}) ||
        !filter_import_mfun(env, "int", "norm", biquad_cget_norm))
        return false;
    // pregain is a0 under another name.
    if (!filter_import_mfun(env, "float", "pregain", k_coefs[3].ctrl, {{"float", "level"}}) ||
        !filter_import_mfun(env, "float", "pregain", k_coefs[3].cget))
        return false;
    if (!filter_import_mfun(env, "int", "eqzs", biquad_ctrl_eqzs, {{"int", "value"}})) return false;
    for (const Coef_Member& m : k_coefs)
        if (!filter_import_mfun(env, "float", m.name, m.ctrl, {{"float", "value"}}) ||
            !filter_import_mfun(env, "float", m.name, m.cget))
            return false;
    return true;
}

} // namespace

bool import_biquad(Ruru_Env* env)
{
    // If the class cannot be opened, plain false is enough. Once it is open, a failure has to go
    // through filter_import_fail, which closes it again.
    if (!type_engine_import_ugen_begin(env, "BiQuad", "UGen", env->global(), biquad_ctor, biquad_dtor, biquad_tick,
                                       nullptr))
        return false;
    // Must come before any BiQuad is made, since the constructor stores its record at this offset.
    biquad_offset_data = type_engine_import_mvar(env, "int", "@biquad_data", 0);
    if (biquad_offset_data == RR_INVALID_OFFSET) return filter_import_fail(env);
    if (!import_members(env)) return filter_import_fail(env);
    return type_engine_import_class_end(env);
}
