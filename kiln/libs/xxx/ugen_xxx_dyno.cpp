// The dynamics processor `Dyno`: its envelope follower and gain, the
// presets, and its language class.
#include "ugen_xxx_dyno.h"

#include <cmath>

#include "ruru_native_class.h"

// Samples per millisecond, shared by all Dyno objects. xxx_query replaces the initial value;
// coefficients computed earlier are not adjusted.
double Dyno_Data::ms = 44.1;

// Overwrites all the settings but leaves envelope and sideInput alone, so the follower carries on
// from its present level when a preset is chosen in mid-sound.
void Dyno_Data::preset(double above, double below, double threshold, double attack_ms, double release_ms,
                       t_RRINT external)
{
    slopeAbove = above;
    slopeBelow = below;
    thresh = threshold;
    // At 44.1 samples per millisecond, 5 ms is 220.5 samples and gives a coefficient of about
    // 0.0099.
    at = coefficient(attack_ms * ms);
    rt = coefficient(release_ms * ms);
    externalSideInput = external;
}

// A slope of 0.1 is a ratio of 10: an envelope of 1.0 over the threshold 0.5 gives a gain of 2 to
// the power -0.9, about 0.54.
void Dyno_Data::limit() { preset(0.1, 1.0, 0.5, 5, 300, 0); }
void Dyno_Data::compress() { preset(0.5, 1.0, 0.5, 5, 500, 0); }
// The huge lower slope mutes: at an envelope of 0.09 the base is 0.9, and its power is practically
// 0. Above the threshold the slope of 1 passes the input through.
void Dyno_Data::gate() { preset(1.0, 100000000.0, 0.1, 11, 100, 0); }
// Above the threshold the gain is envelope / thresh, so an envelope of 0.8 gives 1.6.
void Dyno_Data::expand() { preset(2.0, 1.0, 0.5, 20, 400, 0); }
// The only preset that listens to the external side input: a side envelope of 0.4 halves the main
// signal, since 4 to the power -0.5 is 0.5.
void Dyno_Data::duck() { preset(0.5, 1.0, 0.1, 10, 1000, 1); }

// Decaying by this fraction for the given number of samples leaves e^-2.2, about 11 percent. A
// time of 0 gives 1, an immediate response.
double Dyno_Data::coefficient(double samples) { return 1 - std::exp(-2.2 / samples); }
// Solves coefficient() for its argument; a coefficient of 1 gives back 0.
double Dyno_Data::time_of(double coefficient) { return -2.2 / std::log(1 - coefficient); }

double Dyno_Data::set_ratio(double r)
{
    slopeAbove = 1 / r;
    // Levels below the threshold pass unchanged, which also replaces a lower slope left by gate.
    slopeBelow = 1.0;
    return 1 / slopeAbove;
}

SAMPLE Dyno_Data::tick(SAMPLE in)
{
    // In external mode sideInput keeps the last value the program stored; otherwise each sample
    // overwrites it.
    if (!externalSideInput) sideInput = std::fabs(in);
    const double rise = sideInput - envelope;
    // The release decay applies on every sample, the attack only while the input is above the
    // envelope. A steady input therefore settles slightly below its level: about 0.98 for a level
    // of 1 with the limit preset.
    envelope = envelope * (1 - rt) + at * (rise > 0 ? rise : 0);
    // An envelope exactly at the threshold counts as below.
    const double slope = envelope > thresh ? slopeAbove : slopeBelow;
    // The exponent would be 0 and the gain 1, so the power is skipped.
    if (slope == 1.0) return in;
    const double gain = std::pow(envelope / thresh, slope - 1);
    // An envelope of 0 with a slope below 1 makes the power infinite; the output is then silence.
    return std::isfinite(gain) ? static_cast<SAMPLE>(gain * in) : 0.0f;
}

// --- the language class --------------------------------------------------------------

namespace {

t_RRUINT dyno_offset_data = RR_INVALID_OFFSET;

Dyno_Data* dyno(Ruru_Object* self) { return rr_native_state<Dyno_Data>(self, dyno_offset_data); }

void dyno_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Dyno_Data>(self, dyno_offset_data); }
void dyno_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Dyno_Data>(self, dyno_offset_data); }

bool dyno_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = dyno(self)->tick(in);
    return true;
}

// The preset is a template argument, so each one becomes a function with the plain signature that
// mfun takes.
template <void (Dyno_Data::*Preset)()>
void dyno_preset(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    (dyno(self)->*Preset)();
}

// Plain stored values: the setter stores and returns, the getter reads.
template <double Dyno_Data::*Field>
void dyno_ctrl_float(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The value is stored without a range check.
    ret->v_float = dyno(self)->*Field = GET_NEXT_FLOAT(args);
}

template <double Dyno_Data::*Field>
void dyno_cget_float(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = dyno(self)->*Field;
}

void dyno_ctrl_externalSideInput(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Any nonzero number switches the external input on and is answered as given.
    ret->v_int = dyno(self)->externalSideInput = GET_NEXT_INT(args);
}

void dyno_cget_externalSideInput(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = dyno(self)->externalSideInput;
}

// Attack and release times: stored as coefficients, answered as times.
template <double Dyno_Data::*Coefficient>
void dyno_ctrl_time(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Dyno_Data* d = dyno(self);
    // The duration is already in samples, so the factor ms that preset applies is not used here.
    d->*Coefficient = Dyno_Data::coefficient(GET_NEXT_DUR(args));
    // Computed from the stored coefficient, so a rounding difference from the argument can show.
    ret->v_dur = Dyno_Data::time_of(d->*Coefficient);
}

template <double Dyno_Data::*Coefficient>
void dyno_cget_time(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = Dyno_Data::time_of(dyno(self)->*Coefficient);
}

void dyno_ctrl_ratio(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = dyno(self)->set_ratio(GET_NEXT_FLOAT(args));
}

void dyno_cget_ratio(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = dyno(self)->ratio();
}

} // namespace

bool import_dyno(Ruru_Env* env)
{
    Ruru_Class_Import c(env, rr_ugen_begin(env, "Dyno", "UGen", dyno_ctor, dyno_dtor, dyno_tick));
    // Records the offset that dyno() needs. ratio and slopeAbove act on the same field: ratio(4)
    // stores a slope of 0.25.
    c.state<Dyno_Data>("dyno", &dyno_offset_data)
        .mfun("void", "limit", dyno_preset<&Dyno_Data::limit>)
        .mfun("void", "compress", dyno_preset<&Dyno_Data::compress>)
        .mfun("void", "gate", dyno_preset<&Dyno_Data::gate>)
        .mfun("void", "expand", dyno_preset<&Dyno_Data::expand>)
        .mfun("void", "duck", dyno_preset<&Dyno_Data::duck>)
        .mfun("float", "thresh", dyno_ctrl_float<&Dyno_Data::thresh>, {{"float", "thresh"}})
        .mfun("float", "thresh", dyno_cget_float<&Dyno_Data::thresh>)
        .mfun("dur", "attackTime", dyno_ctrl_time<&Dyno_Data::at>, {{"dur", "aTime"}})
        .mfun("dur", "attackTime", dyno_cget_time<&Dyno_Data::at>)
        .mfun("dur", "releaseTime", dyno_ctrl_time<&Dyno_Data::rt>, {{"dur", "rTime"}})
        .mfun("dur", "releaseTime", dyno_cget_time<&Dyno_Data::rt>)
        .mfun("float", "ratio", dyno_ctrl_ratio, {{"float", "ratio"}})
        .mfun("float", "ratio", dyno_cget_ratio)
        .mfun("float", "slopeBelow", dyno_ctrl_float<&Dyno_Data::slopeBelow>, {{"float", "slopeBelow"}})
        .mfun("float", "slopeBelow", dyno_cget_float<&Dyno_Data::slopeBelow>)
        .mfun("float", "slopeAbove", dyno_ctrl_float<&Dyno_Data::slopeAbove>, {{"float", "slopeAbove"}})
        .mfun("float", "slopeAbove", dyno_cget_float<&Dyno_Data::slopeAbove>)
        .mfun("float", "sideInput", dyno_ctrl_float<&Dyno_Data::sideInput>, {{"float", "sideInput"}})
        .mfun("float", "sideInput", dyno_cget_float<&Dyno_Data::sideInput>)
        .mfun("int", "externalSideInput", dyno_ctrl_externalSideInput,
              {{"int", "externalSideInput"}})
        .mfun("int", "externalSideInput", dyno_cget_externalSideInput);
    return c.end();
}
