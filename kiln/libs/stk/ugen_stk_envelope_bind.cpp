// Bindings of the module "stk" for Envelope and ADSR: the language's members
// turned into calls on the envelope kept in "@Envelope_data".
#include "ruru_env.h"
#include "ugen_stk_common.h"
#include "ugen_stk_envelope.h"
#include "ugen_stk_import.h"

// Lets programs control the envelopes and read them back. Both classes keep their native object in
// the one hidden member of Envelope, so the tick, the destructor and the Envelope members also
// serve ADSR objects, with virtual calls choosing the behaviour. Setters convert the program's
// numbers to floats or seconds, call the envelope and mostly return what it then holds. Envelope
// has to be imported before ADSR, which names it as its parent and uses its offset.
t_RRUINT Envelope_offset_data = RR_INVALID_OFFSET;

namespace {

using rr_stk::ADSR;
using rr_stk::Envelope;
using rr_stk::g_srate;
using rr_stk::finite_setter;
using rr_stk::narrow;
using rr_stk::seconds_of;

// Typed as the base class for ADSR objects too; virtual methods then reach the right version.
Envelope* env_of(Ruru_Object* self) { return rr_stk_object<Envelope>(self, Envelope_offset_data); }
// The ADSR of an ADSR object (its hidden member is Envelope's).
ADSR* adsr_of(Ruru_Object* self) { return static_cast<ADSR*>(env_of(self)); }

void Envelope_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    rr_native_make<Envelope>(self, Envelope_offset_data);
}

// Also registered for ADSR; the virtual destructor of Envelope lets the object be freed through
// the base type.
void Envelope_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Envelope>(self, Envelope_offset_data); }

bool Envelope_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    // The envelope acts as a gain on the input: a level of 0.5 halves each sample. The level
    // advances whatever the input is.
    Envelope* e = env_of(self);
    *out = e ? e->tick() * in : 0.0f;
    return true;
}

bool Envelope_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return false; }

// The parent's constructor stored a plain envelope: an ADSR replaces it.
void ADSR_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // Has to come before the new object is stored, since storing overwrites the only pointer to
    // the old one.
    delete env_of(self);
    rr_native_make<ADSR>(self, Envelope_offset_data);
}

// --- Envelope members ---------------------------------------------------------------

void Envelope_ctrl_keyOn0(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Envelope* e = env_of(self)) e->keyOn();
    // Returned even when there is no envelope to start.
    ret->v_int = 1;
}

void Envelope_ctrl_keyOn(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const bool on = GET_NEXT_INT(args) != 0;
    // A zero releases the envelope, so keyOn(0) does the same as keyOff().
    if (Envelope* e = env_of(self)) on ? e->keyOn() : e->keyOff();
    ret->v_int = on ? 1 : 0;
}

void Envelope_ctrl_keyOff0(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Envelope* e = env_of(self)) e->keyOff();
    // The 1 reports that the key is off, in line with the form that takes a value.
    ret->v_int = 1;
}

void Envelope_ctrl_keyOff(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const bool off = GET_NEXT_INT(args) != 0;
    // The mirror of keyOn: keyOff(0) starts the envelope.
    if (Envelope* e = env_of(self)) off ? e->keyOff() : e->keyOn();
    ret->v_int = off ? 1 : 0;
}

void Envelope_ctrl_target(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float x = narrow(GET_NEXT_FLOAT(args));
    if (Envelope* e = env_of(self)) {
        // A virtual call: a plain envelope ramps there in its stored time, while an ADSR also
        // takes the value as its sustain level and enters attack or decay.
        e->setTarget(x);
        ret->v_float = e->target;
    }
}

void Envelope_cget_target(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Envelope* e = env_of(self)) ret->v_float = e->target;
}

void Envelope_ctrl_time(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float t = narrow(GET_NEXT_FLOAT(args));
    // setTime() returns the corrected time, so -2 gives 2.
    if (Envelope* e = env_of(self)) ret->v_float = e->setTime(t);
}

void Envelope_cget_time(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // This is the ramp time as stored, not the time left in a ramp that is under way.
    if (Envelope* e = env_of(self)) ret->v_float = e->stored_time;
}

void Envelope_ctrl_duration(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float t = seconds_of(GET_NEXT_DUR(args));
    // The envelope works in seconds while the language's durations count samples, so the result is
    // multiplied back: 0.5 s at 48000 Hz returns 24000.
    if (Envelope* e = env_of(self)) ret->v_float = e->setTime(t) * g_srate;
}

void Envelope_cget_duration(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Envelope* e = env_of(self)) ret->v_float = e->stored_time * g_srate;
}

void Envelope_ctrl_rate(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float r = narrow(GET_NEXT_FLOAT(args));
    // Also changes the stored time, which then fits the distance left at this step; a negative
    // rate comes back positive.
    if (Envelope* e = env_of(self)) ret->v_float = e->setRate(r);
}

void Envelope_cget_rate(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The step in use now. For an ADSR this depends on the stage, for example 0 once the sustain
    // level is reached.
    if (Envelope* e = env_of(self)) ret->v_float = e->rate;
}

void Envelope_ctrl_value(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float x = narrow(GET_NEXT_FLOAT(args));
    if (Envelope* e = env_of(self)) {
        // Stops a ramp at the given value; an ADSR goes to its sustain stage and holds there.
        e->setValue(x);
        ret->v_float = e->value;
    }
}

void Envelope_cget_value(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Envelope* e = env_of(self)) ret->v_float = e->value;
}

// --- ADSR members ---------------------------------------------------------------------

// A stage setter from a duration: the stage takes the time, the setter
// returns its argument.
template <void (ADSR::*Set)(float)>
void adsr_ctrl_time(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Kept as a double so that the result is exactly the duration passed in, even though the stage
    // stores a float.
    const double d = GET_NEXT_DUR(args);
    if (ADSR* a = adsr_of(self)) (a->*Set)(seconds_of(d));
    ret->v_float = d;
}

// The time is worked out from the stage's step rather than stored, so it also follows a rate set
// directly: an attackRate of 0.001 reads back as an attackTime of about 1000 samples.
template <float (ADSR::*Get)() const>
void adsr_cget_time(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (ADSR* a = adsr_of(self)) ret->v_float = (a->*Get)();
}

// The setter and the field it changes are passed as a pair and must belong together, because the
// result is read from the field after the setter has corrected it: a rate of -0.01 returns 0.01.
template <void (ADSR::*Set)(float), float ADSR::*Field>
void adsr_ctrl_field(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float v = narrow(GET_NEXT_FLOAT(args));
    if (ADSR* a = adsr_of(self)) {
        (a->*Set)(v);
        ret->v_float = a->*Field;
    }
}

// Reads the field without any conversion, so rates come back as level change per sample.
template <float ADSR::*Field>
void adsr_cget_field(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (ADSR* a = adsr_of(self)) ret->v_float = a->*Field;
}

void ADSR_ctrl_set(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // The four reads follow the order of the names given at import, and each moves on through the
    // arguments; they must stay separate statements in this order.
    const float a = narrow(GET_NEXT_FLOAT(args));
    const float d = narrow(GET_NEXT_FLOAT(args));
    const float s = narrow(GET_NEXT_FLOAT(args));
    const float r = narrow(GET_NEXT_FLOAT(args));
    // These times are plain floats in seconds, unlike the duration form below, and go in
    // unconverted.
    if (ADSR* adsr = adsr_of(self)) adsr->set(a, d, s, r, false);
}

void ADSR_ctrl_set2(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const float a = seconds_of(GET_NEXT_DUR(args));
    const float d = seconds_of(GET_NEXT_DUR(args));
    // The sustain level is a plain number between durations, so it is read as a float and not
    // turned into seconds.
    const float s = narrow(GET_NEXT_FLOAT(args));
    const float r = seconds_of(GET_NEXT_DUR(args));
    // The true selects setAttackTime() for the attack; the other stages are handled alike in both
    // forms.
    if (ADSR* adsr = adsr_of(self)) adsr->set(a, d, s, r, true);
}

void ADSR_cget_state(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The number is the Stage value: 0 attack, 1 decay, 2 sustain, 3 release, 4 done.
    if (ADSR* a = adsr_of(self)) ret->v_int = a->state;
}

// Argument lists shared by the setters that take a single value.
const Ruru_Name_Pairs k_value_float = {{"float", "value"}};
const Ruru_Name_Pairs k_value_dur = {{"dur", "value"}};

} // namespace

bool import_stk_envelope(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "Envelope", "UGen", Envelope_ctor, Envelope_dtor, Envelope_tick,
                                         Envelope_pmsg));
    // state() is given the address of the offset, which the callbacks of both classes read.
    // Members with the same name are overloads told apart by their arguments: a setter takes one
    // and its getter none.
    c.state("Envelope", &Envelope_offset_data)
        .mfun("int", "keyOn", Envelope_ctrl_keyOn0)
        .mfun("int", "keyOn", Envelope_ctrl_keyOn, {{"int", "value"}})
        .mfun("int", "keyOff", Envelope_ctrl_keyOff0)
        .mfun("int", "keyOff", Envelope_ctrl_keyOff, {{"int", "value"}})
        .mfun("float", "target", finite_setter<Envelope_ctrl_target, Envelope_cget_target>, k_value_float)
        .mfun("float", "target", Envelope_cget_target)
        .mfun("float", "time", finite_setter<Envelope_ctrl_time, Envelope_cget_time>, k_value_float)
        .mfun("float", "time", Envelope_cget_time)
        .mfun("dur", "duration", finite_setter<Envelope_ctrl_duration, Envelope_cget_duration>, k_value_dur)
        .mfun("dur", "duration", Envelope_cget_duration)
        .mfun("float", "rate", finite_setter<Envelope_ctrl_rate, Envelope_cget_rate>, k_value_float)
        .mfun("float", "rate", Envelope_cget_rate)
        .mfun("float", "value", finite_setter<Envelope_ctrl_value, Envelope_cget_value>, k_value_float)
        .mfun("float", "value", Envelope_cget_value);
    return c.end();
}

bool import_stk_adsr(Stk_Sink* env)
{
    // With Envelope as parent, ADSR objects also have keyOn, target, value and the other members
    // registered above. The tick is shared because it calls the virtual Envelope::tick().
    Stk_Class c(env, stk_ugen_begin(env, "ADSR", "Envelope", ADSR_ctor, Envelope_dtor, Envelope_tick,
                                         Envelope_pmsg));
    // No state() call here, since the parent's hidden member is used. Each single-value setter is
    // wrapped together with the getter of the same member; the two set forms have no getter to
    // name and pass nullptr, with 4 as their number of arguments.
    c.mfun("dur", "attackTime", finite_setter<adsr_ctrl_time<&ADSR::setAttackTime>, adsr_cget_time<&ADSR::attackSamples>>, k_value_dur)
        .mfun("dur", "attackTime", adsr_cget_time<&ADSR::attackSamples>)
        .mfun("float", "attackRate", finite_setter<adsr_ctrl_field<&ADSR::setAttackRate, &ADSR::attack_rate>, adsr_cget_field<&ADSR::attack_rate>>, k_value_float)
        .mfun("float", "attackRate", adsr_cget_field<&ADSR::attack_rate>)
        .mfun("dur", "decayTime", finite_setter<adsr_ctrl_time<&ADSR::setDecayTime>, adsr_cget_time<&ADSR::decaySamples>>, k_value_dur)
        .mfun("dur", "decayTime", adsr_cget_time<&ADSR::decaySamples>)
        .mfun("float", "decayRate", finite_setter<adsr_ctrl_field<&ADSR::setDecayRate, &ADSR::decay_rate>, adsr_cget_field<&ADSR::decay_rate>>, k_value_float)
        .mfun("float", "decayRate", adsr_cget_field<&ADSR::decay_rate>)
        .mfun("float", "sustainLevel", finite_setter<adsr_ctrl_field<&ADSR::setSustainLevel, &ADSR::sustain_level>, adsr_cget_field<&ADSR::sustain_level>>, k_value_float)
        .mfun("float", "sustainLevel", adsr_cget_field<&ADSR::sustain_level>)
        .mfun("dur", "releaseTime", finite_setter<adsr_ctrl_time<&ADSR::setReleaseTime>, adsr_cget_time<&ADSR::releaseSamples>>, k_value_dur)
        .mfun("dur", "releaseTime", adsr_cget_time<&ADSR::releaseSamples>)
        .mfun("float", "releaseRate", finite_setter<adsr_ctrl_field<&ADSR::setReleaseRate, &ADSR::release_rate>, adsr_cget_field<&ADSR::release_rate>>, k_value_float)
        .mfun("float", "releaseRate", adsr_cget_field<&ADSR::release_rate>)
        .mfun("void", "set", finite_setter<ADSR_ctrl_set, nullptr, 4>,
              {{"float", "attackTime"}, {"float", "decayTime"}, {"float", "sustainLevel"}, {"float", "releaseTime"}})
        .mfun("void", "set", finite_setter<ADSR_ctrl_set2, nullptr, 4>,
              {{"dur", "attackDuration"}, {"dur", "decayDuration"}, {"float", "sustainLevel"}, {"dur", "releaseDuration"}})
        .mfun("int", "state", ADSR_cget_state);
    return c.end();
}
