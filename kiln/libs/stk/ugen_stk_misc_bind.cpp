// Bindings of the module "stk" for Mesh2D, JetTabl, Modulate and SubNoise.
#include "ruru_env.h"
#include "ugen_stk_common.h"
#include "ugen_stk_import.h"
#include "ugen_stk_mesh.h"
#include "ugen_stk_misc.h"

// Connects the four generators to the language. Each constructor makes a native object under its
// class's offset below; the tick and member functions fetch it back through that offset and skip
// the work when there is none. The import functions hand the offset's address to state() and
// register the members. Setters mostly delegate to the native class, so the limits and messages
// live there, not here.
t_RRUINT Mesh2D_offset_data = RR_INVALID_OFFSET;
t_RRUINT JetTabl_offset_data = RR_INVALID_OFFSET;
t_RRUINT Modulate_offset_data = RR_INVALID_OFFSET;
t_RRUINT SubNoise_offset_data = RR_INVALID_OFFSET;

namespace {

using rr_stk::Mesh2D;
using rr_stk::Modulate;
using rr_stk::finite_setter;
using rr_stk::narrow;
using rr_stk::SubNoise;

// Accepts every message without acting on it.
bool answer_true(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }

// The offset is passed by address because a template argument must be a compile-time constant,
// while the offset's value is read when the object is freed.
template <class T, t_RRUINT* Offset>
void free_it(Ruru_Object* self, Ruru_VM_Shred*)
{
    rr_native_free<T>(self, *Offset);
}

// --- Mesh2D -------------------------------------------------------------------------

Mesh2D* mesh_of(Ruru_Object* self) { return rr_stk_object<Mesh2D>(self, Mesh2D_offset_data); }

void Mesh2D_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // Starts at the smallest size the mesh allows, 2 by 2, which has a single scattering junction;
    // braces make the literals the shorts the constructor takes.
    rr_native_make<Mesh2D>(self, Mesh2D_offset_data, short{2}, short{2});
}

bool Mesh2D_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    // Without a native object the output is silence, and the tick still reports success.
    Mesh2D* m = mesh_of(self);
    *out = m ? m->tick(in) : 0.0f;
    return true;
}

void Mesh2D_ctrl_nx(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const auto v = static_cast<short>(GET_NEXT_INT(args));
    if (Mesh2D* m = mesh_of(self)) m->setNX(v);
}

void Mesh2D_cget_nx(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Reports the size in force after clamping: nx set to 20 reads back as 12.
    if (Mesh2D* m = mesh_of(self)) ret->v_int = m->nx();
}

void Mesh2D_ctrl_ny(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const auto v = static_cast<short>(GET_NEXT_INT(args));
    if (Mesh2D* m = mesh_of(self)) m->setNY(v);
}

void Mesh2D_cget_ny(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Mesh2D* m = mesh_of(self)) ret->v_int = m->ny();
}

void Mesh2D_ctrl_input_position(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Each GET_NEXT call moves on to the next argument, so x must be read before y. Separate
    // statements fix that order; inside one call's argument list the compiler could choose either.
    const float x = narrow(GET_NEXT_FLOAT(args));
    const float y = narrow(GET_NEXT_FLOAT(args));
    if (Mesh2D* m = mesh_of(self)) m->setInputPosition(x, y);
}

void Mesh2D_ctrl_decay(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The double is kept for the result, which is the value as passed and not the clamped one: 1.5
    // sets a gain of 1.0 and returns 1.5.
    const double d = GET_NEXT_FLOAT(args);
    if (Mesh2D* m = mesh_of(self)) m->setDecay(narrow(d));
    ret->v_float = d;
}

void Mesh2D_cget_energy(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Only measures; the mesh does not advance, so repeated calls between two ticks give the same
    // value.
    if (Mesh2D* m = mesh_of(self)) ret->v_float = m->energy();
}

void Mesh2D_ctrl_note_on(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // The note has to be read to get to the velocity behind it, though Mesh2D::noteOn does not use
    // it.
    const float note = narrow(GET_NEXT_FLOAT(args));
    const float vel = narrow(GET_NEXT_FLOAT(args));
    if (Mesh2D* m = mesh_of(self)) m->noteOn(note, vel);
}

void Mesh2D_ctrl_note_off(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Mesh2D::noteOff has an empty body, so the waves ring on and fade only by the decay.
    const float v = narrow(GET_NEXT_FLOAT(args));
    if (Mesh2D* m = mesh_of(self)) m->noteOff(v);
}

void Mesh2D_ctrl_control_change(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // The value is on the 0 to 128 scale, not 0 to 1: control 4 with 128 sets ny to 12.
    const t_RRINT number = GET_NEXT_INT(args);
    const float value = narrow(GET_NEXT_FLOAT(args));
    if (Mesh2D* m = mesh_of(self)) m->controlChange(number, value);
}

// --- JetTabl ------------------------------------------------------------------------

struct Jet {
    // The latest output; the curve has no memory, so the next sample does not depend on it.
    float last = 0.0f;
};

void JetTabl_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Jet>(self, JetTabl_offset_data); }

bool JetTabl_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    Jet* j = rr_stk_object<Jet>(self, JetTabl_offset_data);
    // The curve needs no state, so it is computed even without an object: 0.5 gives -0.375, while
    // 2 gives 6 and is limited to 1.
    const float y = rr_stk::jet_table(in);
    if (j) j->last = y;
    *out = y;
    return true;
}

// --- Modulate -----------------------------------------------------------------------

Modulate* mod_of(Ruru_Object* self) { return rr_stk_object<Modulate>(self, Modulate_offset_data); }

void Modulate_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Modulate>(self, Modulate_offset_data); }

// A source: the input sample is left unnamed and has no influence.
bool Modulate_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    Modulate* m = mod_of(self);
    *out = m ? m->tick() : 0.0f;
    return true;
}

void Modulate_ctrl_vibratoRate(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float f = narrow(GET_NEXT_FLOAT(args));
    if (Modulate* m = mod_of(self)) {
        // Goes through the setter because the table step must change with the frequency; writing
        // the frequency field alone would leave the pitch as it was.
        m->setVibratoRate(f);
        ret->v_float = m->vibrato.frequency;
    }
}

void Modulate_cget_vibratoRate(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Modulate* m = mod_of(self)) ret->v_float = m->vibrato.frequency;
}

void Modulate_ctrl_vibratoGain(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float g = narrow(GET_NEXT_FLOAT(args));
    // A plain assignment is enough, since Modulate::tick reads this gain afresh for each sample.
    if (Modulate* m = mod_of(self)) ret->v_float = m->vibrato_gain = g;
}

void Modulate_cget_vibratoGain(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Modulate* m = mod_of(self)) ret->v_float = m->vibrato_gain;
}

void Modulate_ctrl_randomGain(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float g = narrow(GET_NEXT_FLOAT(args));
    if (Modulate* m = mod_of(self)) {
        // Unlike the vibrato gain, this one is also copied into the noise filter, so it has to go
        // through the setter.
        m->setRandomGain(g);
        ret->v_float = m->random_gain;
    }
}

void Modulate_cget_randomGain(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Modulate* m = mod_of(self)) ret->v_float = m->random_gain;
}

// --- SubNoise -----------------------------------------------------------------------

SubNoise* noise_of(Ruru_Object* self) { return rr_stk_object<SubNoise>(self, SubNoise_offset_data); }

// A new object holds each random value for 16 ticks.
void SubNoise_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<SubNoise>(self, SubNoise_offset_data, 16); }

bool SubNoise_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    SubNoise* n = noise_of(self);
    *out = n ? n->tick() : 0.0f;
    return true;
}

void SubNoise_ctrl_rate(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT r = GET_NEXT_INT(args);
    if (SubNoise* n = noise_of(self)) {
        n->setRate(r);
        // Returns the rate in force, not the argument: on a new object, a rate of 0 is ignored and
        // 16 comes back.
        ret->v_int = n->rate;
    }
}

void SubNoise_cget_rate(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (SubNoise* n = noise_of(self)) ret->v_int = n->rate;
}

// The parameter list shared by the setters that take one float called "value".
const Ruru_Name_Pairs k_value = {{"float", "value"}};

} // namespace

bool import_stk_modulate(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "Modulate", "UGen", Modulate_ctor, free_it<Modulate, &Modulate_offset_data>,
                                         Modulate_tick, answer_true));
    // Each name is registered twice: the form with a value sets, the one without reads.
    c.state("Modulate", &Modulate_offset_data)
        .mfun("float", "vibratoRate", finite_setter<Modulate_ctrl_vibratoRate, Modulate_cget_vibratoRate>, k_value)
        .mfun("float", "vibratoRate", Modulate_cget_vibratoRate)
        .mfun("float", "vibratoGain", finite_setter<Modulate_ctrl_vibratoGain, Modulate_cget_vibratoGain>, k_value)
        .mfun("float", "vibratoGain", Modulate_cget_vibratoGain)
        .mfun("float", "randomGain", finite_setter<Modulate_ctrl_randomGain, Modulate_cget_randomGain>, k_value)
        .mfun("float", "randomGain", Modulate_cget_randomGain);
    // rr_stk_record stops at the first import that returns false, so this result decides whether
    // the later classes are registered.
    return c.end();
}

bool import_stk_subnoise(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "SubNoise", "UGen", SubNoise_ctor, free_it<SubNoise, &SubNoise_offset_data>,
                                         SubNoise_tick, answer_true));
    // The rate is an integer and cannot be NaN or infinite, so its setter is registered without
    // finite_setter.
    c.state("SubNoise", &SubNoise_offset_data)
        .mfun("int", "rate", SubNoise_ctrl_rate, {{"int", "value"}})
        .mfun("int", "rate", SubNoise_cget_rate);
    return c.end();
}

bool import_stk_jettabl(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "JetTabl", "UGen", JetTabl_ctor, free_it<Jet, &JetTabl_offset_data>,
                                         JetTabl_tick, answer_true));
    // There are no members to register; the class is used only through its tick.
    c.state("JetTabl", &JetTabl_offset_data);
    return c.end();
}

bool import_stk_mesh2d(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "Mesh2D", "UGen", Mesh2D_ctor, free_it<Mesh2D, &Mesh2D_offset_data>,
                                         Mesh2D_tick, answer_true));
    // The argument 2 given to finite_setter matches the members that take two floats, and nullptr
    // fills the getter's place where there is none. Keep the count in step with the parameter
    // list.
    c.state("Mesh2D", &Mesh2D_offset_data)
        .mfun("int", "nx", Mesh2D_ctrl_nx, {{"int", "value"}})
        .mfun("int", "nx", Mesh2D_cget_nx)
        .mfun("int", "ny", Mesh2D_ctrl_ny, {{"int", "value"}})
        .mfun("int", "ny", Mesh2D_cget_ny)
        .mfun("float", "inputPosition", finite_setter<Mesh2D_ctrl_input_position, nullptr, 2>, {{"float", "xval"}, {"float", "yval"}})
        .mfun("float", "decay", finite_setter<Mesh2D_ctrl_decay>, k_value)
        .mfun("float", "energy", Mesh2D_cget_energy)
        .mfun("float", "noteOn", finite_setter<Mesh2D_ctrl_note_on, nullptr, 2>, {{"float", "note"}, {"float", "vel"}})
        .mfun("float", "noteOff", finite_setter<Mesh2D_ctrl_note_off>, k_value)
        .mfun("int", "controlChange", Mesh2D_ctrl_control_change, {{"int", "ctrl"}, {"float", "value"}});
    return c.end();
}
