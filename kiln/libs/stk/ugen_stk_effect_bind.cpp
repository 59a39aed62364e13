// Bindings of the module "stk" for Echo and Chorus.
#include "ruru_env.h"
#include "ugen_stk_common.h"
#include "ugen_stk_delay_size.h"
#include "ugen_stk_effects.h"
#include "ugen_stk_import.h"

// Gives programs the members of the echo and the chorus. Each callback reads its arguments,
// fetches the native effect through the class's offset variable and, if there is one, calls or
// writes to it. Setters with a result return the value the effect holds afterwards, so corrections
// show up in the program. Changing the echo's max or calling the chorus's max rebuilds a delay
// line, while the other setters work on the line in place. The import functions must have run
// before objects are made, since the constructors use the offsets.
t_RRUINT Echo_offset_data = RR_INVALID_OFFSET;
t_RRUINT Chorus_offset_data = RR_INVALID_OFFSET;

namespace {

using rr_stk::Chorus;
using rr_stk::Echo;
using rr_stk::finite_setter;
using rr_stk::narrow;

Echo* echo_of(Ruru_Object* self) { return rr_stk_object<Echo>(self, Echo_offset_data); }
Chorus* chorus_of(Ruru_Object* self) { return rr_stk_object<Chorus>(self, Chorus_offset_data); }

// Echo sizes its own line when it is built, so no argument is needed here.
void Echo_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Echo>(self, Echo_offset_data); }
void Echo_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Echo>(self, Echo_offset_data); }

bool Echo_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    // Without a native echo the output is silence, not the dry input.
    Echo* e = echo_of(self);
    *out = e ? e->tick(in) : 0.0f;
    return true;
}

bool Echo_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return false; }

void Echo_ctrl_delay(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float d = narrow(GET_NEXT_DUR(args));
    if (Echo* e = echo_of(self)) {
        // The echo limits the delay and drops its fraction, so a request for 100.7 samples returns
        // 100.
        e->setDelay(d);
        ret->v_float = e->delay();
    }
}

void Echo_cget_delay(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Echo* e = echo_of(self)) ret->v_float = e->delay();
}

void Echo_ctrl_max(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double m = GET_NEXT_DUR(args);
    if (Echo* e = echo_of(self)) {
        // Rounding by 0.0 means a plain floor: 100.9 samples become 100. The size is limited here
        // because set() expects one already within the limits.
        e->set(static_cast<float>(rr_stk_delay_size("Echo", "max", m, 0.0)));
        ret->v_float = static_cast<double>(e->length());
    }
}

void Echo_cget_max(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Echo* e = echo_of(self)) ret->v_float = static_cast<double>(e->length());
}

void Echo_ctrl_mix(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float m = narrow(GET_NEXT_FLOAT(args));
    // The clamped mix is stored first and then returned: 1.5 stores and returns 1.
    if (Echo* e = echo_of(self)) ret->v_float = e->mix = rr_stk::clamp_effect_mix("Echo", m);
}

void Echo_cget_mix(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Echo* e = echo_of(self)) ret->v_float = e->mix;
}

// --- Chorus -------------------------------------------------------------------------

void Chorus_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Chorus>(self, Chorus_offset_data, 3000.0f); }
void Chorus_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Chorus>(self, Chorus_offset_data); }

bool Chorus_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    // The null check covers the whole object; a chorus that merely lacks its line passes the input
    // through in its own tick.
    Chorus* c = chorus_of(self);
    *out = c ? c->tick(in) : 0.0f;
    return true;
}

bool Chorus_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }

void Chorus_ctrl_modFreq(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float f = narrow(GET_NEXT_FLOAT(args));
    if (Chorus* c = chorus_of(self)) {
        // Goes through the method because the modulator's rate has to be worked out again together
        // with its frequency.
        c->setModFrequency(f);
        ret->v_float = c->modulator.frequency;
    }
}

void Chorus_cget_modFreq(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Chorus* c = chorus_of(self)) ret->v_float = c->modulator.frequency;
}

// One setter for several plain float fields, picked at compile time by a member pointer. The value
// is stored without a range check and the line is not rebuilt; Chorus::tick reads the fields at
// every sample, so a change is heard from the next one.
template <float Chorus::*Field>
void Chorus_ctrl_field(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float v = narrow(GET_NEXT_FLOAT(args));
    if (Chorus* c = chorus_of(self)) ret->v_float = c->*Field = v;
}

template <float Chorus::*Field>
void Chorus_cget_field(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Chorus* c = chorus_of(self)) ret->v_float = c->*Field;
}

void Chorus_ctrl_mix(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float m = narrow(GET_NEXT_FLOAT(args));
    // The mix has its own setter because it must be clamped to 0..1, which the field template does
    // not do.
    if (Chorus* c = chorus_of(self)) ret->v_float = c->mix = rr_stk::clamp_effect_mix("Chorus", m);
}

void Chorus_ctrl_set(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Arguments are taken in the order in which the import function names them, duration first.
    // Swapping the two reads would take the wrong type from the argument block.
    const float base = narrow(GET_NEXT_DUR(args));
    const float depth = narrow(GET_NEXT_FLOAT(args));
    // Only the line is rebuilt and its memory cleared of sound; base_delay and depth keep their
    // values, so the sweep itself stays the same.
    if (Chorus* c = chorus_of(self)) c->set(base, depth);
}

} // namespace

bool import_stk_echo(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "Echo", "UGen", Echo_ctor, Echo_dtor, Echo_tick, Echo_pmsg));
    // The address of the offset is passed so that the callbacks above can find the hidden member.
    // Setter and getter share a name and differ by their arguments.
    c.state("Echo", &Echo_offset_data)
        .mfun("dur", "delay", Echo_ctrl_delay, {{"dur", "value"}})
        .mfun("dur", "delay", Echo_cget_delay)
        .mfun("dur", "max", Echo_ctrl_max, {{"dur", "value"}})
        .mfun("dur", "max", Echo_cget_max)
        .mfun("float", "mix", finite_setter<Echo_ctrl_mix, Echo_cget_mix>, {{"float", "value"}})
        .mfun("float", "mix", Echo_cget_mix);
    return c.end();
}

bool import_stk_chorus(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "Chorus", "UGen", Chorus_ctor, Chorus_dtor, Chorus_tick, Chorus_pmsg));
    // modDepth and baseDelay use the same pair of templates with different fields. baseDelay is
    // declared as a duration but stored as a float count of samples.
    c.state("Chorus", &Chorus_offset_data)
        .mfun("float", "modFreq", Chorus_ctrl_modFreq, {{"float", "value"}})
        .mfun("float", "modFreq", Chorus_cget_modFreq)
        .mfun("float", "modDepth", Chorus_ctrl_field<&Chorus::depth>, {{"float", "value"}})
        .mfun("float", "modDepth", Chorus_cget_field<&Chorus::depth>)
        .mfun("dur", "baseDelay", Chorus_ctrl_field<&Chorus::base_delay>, {{"dur", "value"}})
        .mfun("dur", "baseDelay", Chorus_cget_field<&Chorus::base_delay>)
        .mfun("float", "mix", finite_setter<Chorus_ctrl_mix, Chorus_cget_field<&Chorus::mix>>, {{"float", "value"}})
        .mfun("float", "mix", Chorus_cget_field<&Chorus::mix>)
        .mfun("void", "max", Chorus_ctrl_set, {{"dur", "baseDelay"}, {"float", "modDepth"}});
    return c.end();
}
