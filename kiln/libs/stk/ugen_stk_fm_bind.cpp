// Bindings of the FM base and its seven voices (BeeThree, FMVoices,
// HevyMetl, PercFlut, Rhodey, TubeBell, Wurley): four-operator FM from the
// system toolkit, with the controls FM adds for every voice.
#include <cstdio>
#include <string>
#include <type_traits>

#include <stk/BeeThree.h>
#include <stk/FMVoices.h>
#include <stk/HevyMetl.h>
#include <stk/PercFlut.h>
#include <stk/Rhodey.h>
#include <stk/TubeBell.h>
#include <stk/Wurley.h>

#include "ruru_errmsg.h"
#include "ugen_stk_instrument.h"

namespace {

using namespace rr_stk;

// Recorded slots of every voice.
enum Fm_Slot { k_depth, k_target, k_control1, k_control2, k_vowel, k_tilt, k_adsr_target };

stk::FM& fm(Instrument& in) { return *static_cast<stk::FM*>(in.toolkit); }

// Wurley's number 3 (unscaled) reshapes the four operator envelopes: a
// short attack, no sustain, and decays that follow the value.
class Wurley_Dsp : public stk::Wurley {
public:
    void controlChange(int number, stk::StkFloat value) override
    {
        if (number != 3) {
            stk::Wurley::controlChange(number, value);
            return;
        }
        const double decay[4] = {1.5 * value, 1.5 * value, 0.25 * value, 0.15 * value};
        for (unsigned i = 0; i < 4 && i < adsr_.size(); i++) adsr_[i]->setAllTimes(0.001, decay[i], 0.0, 0.04);
    }
};

// A voice: `own_freq` when the voice sets its frequency itself (its
// messages then carry its own name), `speed` and `depth` its LFO at start.
template <class T>
Instrument* fm_voice(const char* cls, bool own_freq, double speed, double depth, bool set_220)
{
    Voice<T>* v = build<Voice<T>>(cls, 220.0);
    const bool own_controls = std::is_same_v<T, stk::FMVoices>;
    v->name = own_controls ? cls : "FM";
    v->freq_name = own_freq ? cls : "FM";
    if (set_220) v->dsp().setFrequency(220.0);
    v->most_amplitude = k_most_fm_control;
    v->vibrato = speed;
    v->value[k_depth] = depth;
    if (own_controls) {
        v->know(2, &v->value[k_vowel], 0.0);
        v->know(4, &v->value[k_tilt], 0.0);
    } else {
        v->know(2, &v->value[k_control1], 0.5);
        v->know(4, &v->value[k_control2], 0.5);
    }
    v->value[k_control1] = 0.5;
    v->value[k_control2] = 0.5;
    v->know(11, &v->vibrato, speed, 12.0);
    v->know(1, &v->value[k_depth], depth);
    v->know(128, &v->value[k_target], 0.0);
    if (std::is_same_v<T, Wurley_Dsp>) v->know(3);
    return v;
}

Instrument* BeeThree_make(Ruru_VM_Shred*) { return fm_voice<stk::BeeThree>("BeeThree", false, 6.0, 0.0, false); }
Instrument* FMVoices_make(Ruru_VM_Shred*) { return fm_voice<stk::FMVoices>("FMVoices", true, 6.0, 0.005, false); }
Instrument* HevyMetl_make(Ruru_VM_Shred*) { return fm_voice<stk::HevyMetl>("HevyMetl", false, 5.5, 0.0, false); }
Instrument* PercFlut_make(Ruru_VM_Shred*) { return fm_voice<stk::PercFlut>("PercFlut", true, 6.0, 0.005, true); }
Instrument* Rhodey_make(Ruru_VM_Shred*) { return fm_voice<stk::Rhodey>("Rhodey", true, 6.0, 0.0, false); }
Instrument* TubeBell_make(Ruru_VM_Shred*) { return fm_voice<stk::TubeBell>("TubeBell", false, 2.0, 0.0, true); }
Instrument* Wurley_make(Ruru_VM_Shred*) { return fm_voice<Wurley_Dsp>("Wurley", true, 8.0, 0.0, false); }

// --- FM's own members --------------------------------------------------------------------

// FM holds no instrument of its own: a voice's constructor stores one.
void FM_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_set_member_ptr(self, FM_offset_data, nullptr); }
void FM_dtor(Ruru_Object*, Ruru_VM_Shred*) {}

bool FM_tick(Ruru_Object*, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    EM_printf("%s", "[ruru](via STK): error : FM tick is virtual!\n");
    if (out) *out = 0.0f;
    return true;
}

// The depth goes in as given, unclamped.
double FM_ctrl_lfoDepth(Instrument& in, double x)
{
    x = within(in.name, "lfoDepth", x, k_most_depth);
    fm(in).setModulationDepth(x);
    in.value[k_depth] = single(x);
    return x;
}
double FM_cget_lfoDepth(Instrument& in) { return in.value[k_depth]; }

double FM_ctrl_lfoSpeed(Instrument& in, double hz)
{
    hz = within_rate(in.name, "lfoSpeed", hz);
    fm(in).setModulationSpeed(hz);
    return in.vibrato = single(hz);
}
double FM_cget_lfoSpeed(Instrument& in) { return in.vibrato; }

double FM_ctrl_afterTouch(Instrument& in, double x)
{
    control_change(in, 128, narrow(x * 128.0));
    return in.value[k_target];
}
double FM_cget_afterTouch(Instrument& in) { return in.value[k_target]; }

// The voice holds twice the value; the getters give back half of it.
double FM_ctrl_controlOne(Instrument& in, double x)
{
    x = within(in.name, "controlOne", x, k_most_fm_control);
    fm(in).setControl1(x);
    return in.value[k_control1] = single(x);
}
double FM_cget_controlOne(Instrument& in) { return in.value[k_control1]; }

double FM_ctrl_controlTwo(Instrument& in, double x)
{
    x = within(in.name, "controlTwo", x, k_most_fm_control);
    fm(in).setControl2(x);
    return in.value[k_control2] = single(x);
}
double FM_cget_controlTwo(Instrument& in) { return in.value[k_control2]; }

// --- FMVoices ----------------------------------------------------------------------------

// Each passes its value on through the voice's controlChange and returns it
// as given.
template <int N, int Slot>
double FMVoices_ctrl(Instrument& in, double x)
{
    control_change(in, N, narrow(x * 128.0));
    return in.value[Slot] = x;
}

template <int Slot>
double FMVoices_cget(Instrument& in)
{
    return in.value[Slot];
}

template <int Slot, int N>
void fmvoices_member(Stk_Class& c, const char* name)
{
    float_control<Instrument, FMVoices_ctrl<N, Slot>, FMVoices_cget<Slot>>(c, name);
}

bool import_voice(Stk_Sink* env, const char* name, f_ctor ctor)
{
    Stk_Class c(env, begin_instrument(env, name, "FM", ctor));
    if (std::string(name) == "FMVoices") {
        fmvoices_member<k_vowel, 2>(c, "vowel");
        fmvoices_member<k_tilt, 4>(c, "spectralTilt");
        fmvoices_member<k_adsr_target, 128>(c, "adsrTarget");
    }
    return c.end();
}

} // namespace

bool import_stk_fm(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "FM", "StkInstrument", FM_ctor, FM_dtor, FM_tick, answer_true));
    // An FM voice keeps its state in the instrument's member (told before this class).
    FM_offset_data = Instrmnt_offset_data;
    float_control<Instrument, FM_ctrl_lfoDepth, FM_cget_lfoDepth>(c, "lfoDepth");
    float_control<Instrument, FM_ctrl_lfoSpeed, FM_cget_lfoSpeed>(c, "lfoSpeed");
    float_control<Instrument, FM_ctrl_afterTouch, FM_cget_afterTouch>(c, "afterTouch");
    float_control<Instrument, FM_ctrl_controlOne, FM_cget_controlOne>(c, "controlOne");
    float_control<Instrument, FM_ctrl_controlTwo, FM_cget_controlTwo>(c, "controlTwo");
    return c.end();
}

bool import_stk_fm_voices(Stk_Sink* env)
{
    return import_voice(env, "BeeThree", make_voice<BeeThree_make>) && import_voice(env, "FMVoices", make_voice<FMVoices_make>) &&
           import_voice(env, "HevyMetl", make_voice<HevyMetl_make>) && import_voice(env, "PercFlut", make_voice<PercFlut_make>) &&
           import_voice(env, "Rhodey", make_voice<Rhodey_make>) && import_voice(env, "TubeBell", make_voice<TubeBell_make>) &&
           import_voice(env, "Wurley", make_voice<Wurley_make>);
}
