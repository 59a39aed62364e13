// BiQuad: the general two-pole, two-zero filter of the module "filter", set
// coefficient by coefficient or by pole and zero frequency and radius.
#include "ruru_native_class.h"
#include "ugen_filter_import.h"
#include "ugen_filter_state.h"

// Registers BiQuad and connects script calls to the BiQuadState found in each object through
// biquad_offset_data. import_biquad passes the address of that offset to the class import, and
// constructor, tick, controls and destructor all reach the record through it. Frequency and radius
// controls store their field and then have the poles or zeros placed again, while coefficient
// controls write b0 to a2 directly and leave the frequency and radius fields as they were.
// Templates over member pointers produce these functions, and two tables bind them to script
// names.
t_RRUINT biquad_offset_data = RR_INVALID_OFFSET;

namespace {

BiQuadState* state_of(Ruru_Object* self) { return rr_native_state<BiQuadState>(self, biquad_offset_data); }

void biquad_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // The rate is copied when the object is made, so g_srate must be set by then; filter_query
    // sets it before it calls import_biquad.
    rr_native_make<BiQuadState>(self, biquad_offset_data)->srate = rr_filter::g_srate;
}

void biquad_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<BiQuadState>(self, biquad_offset_data); }

bool biquad_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    BiQuadState* s = state_of(self);
    // Without a record the tick returns false and leaves *out unwritten.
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
    s->*Field = GET_NEXT_FLOAT(args);
    Place(*s);
    ret->v_float = s->*Field;
}

template <double BiQuadState::*Field>
void biquad_cget_placement(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (BiQuadState* s = state_of(self)) ret->v_float = s->*Field;
}

void biquad_ctrl_norm(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    BiQuadState* s = state_of(self);
    if (!s) return;
    s->norm = GET_NEXT_INT(args);
    // Applies the new norm at once, without waiting for the next pfreq or prad.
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
    // Read ahead of the record check because the value is returned even without a record.
    const t_RRINT value = GET_NEXT_INT(args);
    BiQuadState* s = state_of(self);
    // Zero changes nothing, so eqzs(0) does not bring earlier coefficients back.
    if (s && value) {
        // 1 - z^-2 factors into (1 - z^-1)(1 + z^-1), hence the zeros at z = 1 and z = -1; the
        // zfreq and zrad fields keep their old values.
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
    s->*Field = static_cast<SAMPLE>(GET_NEXT_FLOAT(args));
    // Widened from the stored float, so 0.1 comes back as about 0.1000000015.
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

// The order matters: import_members takes index 3, a0, for pregain, so a row put in before it
// would rebind that name.
const Coef_Member k_coefs[] = {
    {"b0", biquad_ctrl_coef<&BiQuadState::b0>, biquad_cget_coef<&BiQuadState::b0>},
    {"b1", biquad_ctrl_coef<&BiQuadState::b1>, biquad_cget_coef<&BiQuadState::b1>},
    {"b2", biquad_ctrl_coef<&BiQuadState::b2>, biquad_cget_coef<&BiQuadState::b2>},
    {"a0", biquad_ctrl_coef<&BiQuadState::a0>, biquad_cget_coef<&BiQuadState::a0>},
    {"a1", biquad_ctrl_coef<&BiQuadState::a1>, biquad_cget_coef<&BiQuadState::a1>},
    {"a2", biquad_ctrl_coef<&BiQuadState::a2>, biquad_cget_coef<&BiQuadState::a2>},
};

void import_members(Ruru_Class_Import& c)
{
    // Each name is entered twice, with an argument as the setter and without one as the getter.
    for (const Placement_Member& m : k_placements)
        c.mfun("float", m.name, m.ctrl, {{"float", m.arg}}).mfun("float", m.name, m.cget);
    c.mfun("int", "norm", biquad_ctrl_norm, {{"int", "value"}}).mfun("int", "norm", biquad_cget_norm);
    // pregain is a0 under another name.
    c.mfun("float", "pregain", k_coefs[3].ctrl, {{"float", "level"}}).mfun("float", "pregain", k_coefs[3].cget);
    c.mfun("int", "eqzs", biquad_ctrl_eqzs, {{"int", "value"}});
    for (const Coef_Member& m : k_coefs)
        c.mfun("float", m.name, m.ctrl, {{"float", "value"}}).mfun("float", m.name, m.cget);
}

} // namespace

bool import_biquad(Ruru_Env* env)
{
    Ruru_Class_Import c(env, rr_ugen_begin(env, "BiQuad", "UGen", biquad_ctor, biquad_dtor, biquad_tick));
    c.state<BiQuadState>("biquad", &biquad_offset_data);
    import_members(c);
    return c.end();
}
