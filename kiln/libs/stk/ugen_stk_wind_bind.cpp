// Bindings of the breath, bow and banded-waveguide instruments: BandedWG,
// BlowBotl, BlowHole, Bowed, Brass, Clarinet, Flute and Saxofony, whose
// sound is the system toolkit's classes of the same names.
#include <stk/BandedWG.h>
#include <stk/BlowBotl.h>
#include <stk/BlowHole.h>
#include <stk/Bowed.h>
#include <stk/Brass.h>
#include <stk/Clarinet.h>
#include <stk/Flute.h>
#include <stk/Saxofony.h>

#include <cmath>
#include <complex>

#include "ugen_stk_instrument.h"

namespace {

using namespace rr_stk;

// --- Clarinet ----------------------------------------------------------------------------

using Clarinet = Voice<Open<stk::Clarinet>>;

Clarinet* Clarinet_make(Ruru_VM_Shred*)
{
    Clarinet* v = build<Clarinet>("Clarinet", 220.0, 30.0);
    v->rate = 0.005;
    v->know(2, &v->value[0], 0.5385);
    v->know(4, &v->value[1], 0.5);
    v->know(11, &v->vibrato, 0.4779, 12.0);
    v->know(1, &v->value[2], 0.2);
    v->know(128, &v->value[3], 1.0);
    return v;
}

// --- BandedWG ----------------------------------------------------------------------------

class Banded_Dsp : public stk::BandedWG {
public:
    double integration() const { return integrationConstant_; }
};
using Banded = Voice<Banded_Dsp>;

Banded* BandedWG_make(Ruru_VM_Shred*)
{
    Banded* v = build<Banded>("BandedWG", 220.0);
    v->rate = 0.02;
    v->know(2, &v->value[0], 0.0);
    v->know(4, &v->value[1], 0.0);
    v->know(11);
    v->know(1, &v->value[2], 0.99);
    v->know(8);
    v->know(16);
    v->know(64);
    v->know(128);
    return v;
}

double BandedWG_ctrl_integrationConstant(Banded& v, double x)
{
    control_change(v, 11, narrow(x * 128.0));
    return single(v.dsp().integration());
}
double BandedWG_cget_integrationConstant(Banded& v) { return single(v.dsp().integration()); }

// value[3] holds the preset number the instrument was given.
t_RRINT BandedWG_ctrl_preset(Banded& v, t_RRINT preset)
{
    v.dsp().setPreset(preset);
    v.value[3] = preset;
    return preset;
}
t_RRINT BandedWG_cget_preset(Banded& v) { return static_cast<t_RRINT>(v.value[3]); }

double BandedWG_ctrl_strikePosition(Banded& v, double x)
{
    v.dsp().setStrikePosition(x);
    return v.value[4] = x;
}

// --- BlowBotl ----------------------------------------------------------------------------

using Bottle = Voice<Open<stk::BlowBotl>>;

Bottle* BlowBotl_make(Ruru_VM_Shred*)
{
    Bottle* v = build<Bottle>("BlowBotl", 220.0);
    v->dsp().setFrequency(220.0);
    v->rate = 0.02;
    v->most_amplitude = k_most_bottle_breath;
    v->know(4, &v->value[0], 0.6667);
    v->know(11, &v->vibrato, 0.4938, 12.0);
    v->know(1, &v->value[1], 0.0);
    v->know(128, &v->value[2], 1.0);
    return v;
}

// --- BlowHole ----------------------------------------------------------------------------

// The toolkit sets the bore for a tube that ends at the bell, but an open
// (or half-open) tone hole reflects the wave at the hole: the bore then
// sounds short by the section beyond it, which is fixed in time (up to 140
// cents sharp at 440 Hz, whatever the rate). The binding asks for the
// frequency at which the loop reed - register vent - tone hole, closed by
// the hole's own reflection, lasts one half period of the note (the vent,
// a register key that makes the bore overblow, is left out).
class Hole_Dsp : public stk::BlowHole {
public:
    explicit Hole_Dsp(stk::StkFloat lowest) : BlowHole(lowest)
    {
        // The bell's filter keeps its coefficients: read them once, here,
        // so that tuning a note allocates nothing.
        stk::OneZero bell = filter_;
        bell.clear();
        bell_b0_ = bell.tick(1.0);
        bell_b1_ = bell.tick(0.0);
        hole_c_ = thCoeff_;
    }
    void setFrequency(stk::StkFloat frequency) override
    {
        asked_ = frequency;
        BlowHole::setFrequency(tuned(frequency));
    }
    // The hole's filter is (c - z^-1) / (1 - c z^-1), c running from the
    // open hole's coefficient (x >= 1) to 0.9995 (closed, x <= 0).
    void set_tonehole(double x)
    {
        setTonehole(x);
        hole_c_ = x <= 0.0 ? 0.9995 : x >= 1.0 ? thCoeff_ : x * (thCoeff_ - 0.9995) + 0.9995;
        setFrequency(asked_);
    }

private:
    using Complex = std::complex<double>;
    double asked_ = 220.0;
    double bell_b0_ = 0.0, bell_b1_ = 0.0;
    double hole_c_ = 0.0;

    // The wave sent back up the bore at the tone-hole junction for a wave
    // of 1 arriving from the reed, at `w` radians a sample: the three-port
    // scattering with the hole's own filter on one branch and, on the
    // other, the section to the bell, its filter and its -0.95 reflection.
    Complex reflectance(double w) const
    {
        const Complex z1 = std::polar(1.0, -w);
        const Complex to_bell =
            -0.95 * (bell_b0_ + bell_b1_ * z1) * std::polar(1.0, -w * (delays_[2].getDelay() + 1.0));
        const Complex into_hole = z1 * (hole_c_ - z1) / (1.0 - hole_c_ * z1);
        const Complex k = into_hole / (1.0 + into_hole);
        const Complex scattered =
            scatter_ * (1.0 + to_bell - 2.0 * k * (1.0 + to_bell)) / (1.0 - scatter_ * (to_bell - 2.0 * k * (to_bell + 1.0)));
        return to_bell * (1.0 + scattered) + scattered;
    }

    // The frequency whose delay, as the toolkit sets it, closes that loop
    // at `hz`: the vent-to-hole delay d1 with w (d0 + d1 + 2) = arg R + 2 pi m
    // (each delay is read one tick late), m picked nearest the toolkit's own.
    double tuned(double hz) const
    {
        const double rate = stk::Stk::sampleRate();
        const double w = 2.0 * M_PI * hz / rate;
        const double d0 = delays_[0].getDelay(), d2 = delays_[2].getDelay();
        const double own = rate / hz * 0.5 - 3.5 - d0 - d2;
        const double base = std::arg(reflectance(w)) / w - d0 - 2.0;
        const double period = 2.0 * M_PI / w;
        const double d1 = base + std::round((own - base) / period) * period;
        if (!(d1 > 0.0)) return hz;
        return rate / (2.0 * (d1 + 3.5 + d0 + d2));
    }
};
using Hole = Voice<Hole_Dsp>;

Hole* BlowHole_make(Ruru_VM_Shred*)
{
    Hole* v = build<Hole>("BlowHole", 220.0, 20.0);
    v->dsp().setFrequency(220.0);
    v->rate = 0.001;
    v->value[0] = 0.0; // vent
    v->value[1] = 1.0; // tone hole
    v->know(2, &v->value[2], 0.5385);
    v->know(4, &v->value[3], 0.5);
    v->know(128, &v->value[4], 1.0);
    v->know(11);
    v->know(1);
    return v;
}

double BlowHole_ctrl_vent(Hole& v, double x)
{
    v.dsp().setVent(x);
    return v.value[0] = x;
}
double BlowHole_ctrl_tonehole(Hole& v, double x)
{
    v.dsp().set_tonehole(x);
    return v.value[1] = x;
}

// --- Bowed -------------------------------------------------------------------------------

using Bow = Voice<Open<stk::Bowed>>;

// The toolkit's bow takes its attack rate from the caller and the class
// has no rate member: startBowing passes this one, recorded at construction.
constexpr double k_bowing_rate = 0.01;

Bow* Bowed_make(Ruru_VM_Shred*)
{
    Bow* v = build<Bow>("Bowed", 220.0, 40.0);
    v->loop_extra = -19500.0 / g_srate;
    v->dsp().setFrequency(loop_tuned(220.0, v->loop_extra));
    v->rate = k_bowing_rate;
    v->know(2, &v->value[0], 0.5);
    v->know(4, &v->value[1], 0.5);
    v->know(11, &v->vibrato, 0.5106, 12.0);
    v->know(1, &v->value[2], 0.0);
    v->know(128, &v->value[3], 1.0);
    v->know(100);
    v->know(101);
    return v;
}

// --- Brass -------------------------------------------------------------------------------

using Horn = Voice<Open<stk::Brass>>;

Horn* Brass_make(Ruru_VM_Shred*)
{
    Horn* v = build<Horn>("Brass", 220.0, 20.0);
    v->rate = 0.005;
    v->know(2, &v->value[0], 0.1);
    // The slide starts at the bore's length in samples, as recorded by the
    // instrument (not a normalised value).
    v->know(4, &v->value[1], static_cast<double>(static_cast<long>(g_srate / 20.0 + 1.0)));
    v->know(11, &v->vibrato, 0.5114, 12.0);
    v->know(1, &v->value[2], 0.0);
    v->know(128, &v->value[3], 1.0);
    return v;
}

// --- Flute -------------------------------------------------------------------------------

// The toolkit's flute leaves its output gain unset until its first
// noteOn, so a flute blown before any note would read an indeterminate
// gain (silence or noise by what the memory held). It starts at full gain,
// as the clarinet and blow hole do.
class Flute_Dsp : public Open<stk::Flute> {
public:
    explicit Flute_Dsp(stk::StkFloat lowest) : Open(lowest) { outputGain_ = 1.0; }
};
using Flute = Voice<Flute_Dsp>;

Flute* Flute_make(Ruru_VM_Shred*)
{
    Flute* v = build<Flute>("Flute", 220.0, 40.0);
    v->rate = 0.005;
    v->value[0] = 0.5;  // jet reflection
    v->value[1] = 0.32; // jet delay
    v->value[2] = 0.5;  // end reflection
    v->know(4, &v->value[3], 0.375);
    v->know(11, &v->vibrato, 0.4938, 12.0);
    v->know(1, &v->value[4], 0.375);
    v->know(128, &v->value[5], 1.0);
    v->know(2);
    return v;
}

double Flute_ctrl_jetReflection(Flute& v, double x)
{
    v.dsp().setJetReflection(x);
    return v.value[0] = x;
}
double Flute_ctrl_jetDelay(Flute& v, double x)
{
    v.dsp().setJetDelay(x);
    return v.value[1] = x;
}
double Flute_ctrl_endReflection(Flute& v, double x)
{
    v.dsp().setEndReflection(x);
    return v.value[2] = x;
}

// --- Saxofony ----------------------------------------------------------------------------

class Sax_Dsp : public Open<stk::Saxofony> {
public:
    using Open::Open;
    double position() const { return position_; }
};
using Sax = Voice<Sax_Dsp>;

Sax* Saxofony_make(Ruru_VM_Shred*)
{
    Sax* v = build<Sax>("Saxofony", 220.0, 20.0);
    v->loop_extra = 1.0;
    v->dsp().setFrequency(loop_tuned(220.0, v->loop_extra));
    v->rate = 0.005;
    v->vibrato = 5.735;
    v->know(2, &v->value[0], 0.5);
    v->know(26, &v->value[1], 0.5);
    v->know(4, &v->value[2], 0.5);
    v->know(1, &v->value[3], 0.2);
    v->know(128, &v->value[4], 0.0);
    v->know(11);
    v->know(29, &v->vibrato, 5.735, 12.0);
    return v;
}

double Saxofony_ctrl_blowPosition(Sax& v, double x)
{
    v.dsp().setBlowPosition(x);
    return single(v.dsp().position());
}
double Saxofony_cget_blowPosition(Sax& v) { return single(v.dsp().position()); }

// --- registration ------------------------------------------------------------------------

template <class V, bool Adsr>
void blowing(Stk_Class& c)
{
    action_member(c, "startBlowing", action<V, ctrl_startBlowing<V, Adsr>>);
    action_member(c, "stopBlowing", action<V, ctrl_stopBlowing<V, Adsr>>);
}

template <class V>
void rate_member(Stk_Class& c, const char* name = "rate")
{
    float_control<V, ctrl_rate<V>, cget_rate<V>>(c, name);
}

template <class V>
void vibrato_member(Stk_Class& c)
{
    float_control<V, ctrl_vibrato<V>, cget_vibrato<V>>(c, "vibratoFreq");
}

} // namespace

bool import_stk_bandedwg(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "BandedWG", "StkInstrument", make_voice<BandedWG_make>, answer_false));
    action_member(c, "pluck", action<Banded, ctrl_pluck<Banded>>);
    action_member(c, "startBowing", action<Banded, ctrl_startBowing<Banded>>);
    action_member(c, "stopBowing", action<Banded, ctrl_stopBowing<Banded>>);
    rate_member<Banded>(c, "bowRate");
    cc_control<2>(c, "bowPressure");
    cc_control<4>(c, "bowMotion");
    float_control<Banded, BandedWG_ctrl_integrationConstant, BandedWG_cget_integrationConstant>(c, "integrationConstant");
    cc_control<1>(c, "modesGain");
    int_control(c, "preset", set_int<Banded, BandedWG_ctrl_preset>, get_int<Banded, BandedWG_cget_preset>);
    float_control<Banded, BandedWG_ctrl_strikePosition, cget_value<Banded, 4>>(c, "strikePosition");
    return c.end();
}

bool import_stk_blowbotl(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "BlowBotl", "StkInstrument", make_voice<BlowBotl_make>));
    blowing<Bottle, true>(c);
    rate_member<Bottle>(c);
    cc_control<4>(c, "noiseGain");
    vibrato_member<Bottle>(c);
    cc_control<1>(c, "vibratoGain");
    cc_control<128>(c, "volume");
    return c.end();
}

bool import_stk_blowhole(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "BlowHole", "StkInstrument", make_voice<BlowHole_make>));
    blowing<Hole, false>(c);
    float_control<Hole, BlowHole_ctrl_vent, cget_value<Hole, 0>>(c, "vent");
    float_control<Hole, BlowHole_ctrl_tonehole, cget_value<Hole, 1>>(c, "tonehole");
    cc_control<2>(c, "reed");
    rate_member<Hole>(c);
    cc_control<4>(c, "noiseGain");
    cc_control<128>(c, "pressure");
    return c.end();
}

bool import_stk_bowed(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Bowed", "StkInstrument", make_voice<Bowed_make>));
    action_member(c, "startBowing", action<Bow, ctrl_startBowing<Bow>>);
    action_member(c, "stopBowing", action<Bow, ctrl_stopBowing<Bow>>);
    cc_control<2>(c, "bowPressure");
    cc_control<4>(c, "bowPosition");
    vibrato_member<Bow>(c);
    cc_control<1>(c, "vibratoGain");
    cc_control<128>(c, "volume");
    return c.end();
}

bool import_stk_brass(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Brass", "StkInstrument", make_voice<Brass_make>));
    action_member(c, "clear", action<Horn, ctrl_clear<Horn>>);
    blowing<Horn, true>(c);
    cc_control<2>(c, "lip");
    cc_control<4>(c, "slide");
    vibrato_member<Horn>(c);
    cc_control<1>(c, "vibratoGain");
    cc_control<128>(c, "volume");
    rate_member<Horn>(c);
    return c.end();
}

bool import_stk_clarinet(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Clarinet", "StkInstrument", make_voice<Clarinet_make>));
    action_member(c, "clear", action<Clarinet, ctrl_clear<Clarinet>>);
    blowing<Clarinet, false>(c);
    rate_member<Clarinet>(c);
    cc_control<2>(c, "reed");
    cc_control<4>(c, "noiseGain");
    vibrato_member<Clarinet>(c);
    cc_control<1>(c, "vibratoGain");
    cc_control<128>(c, "pressure");
    return c.end();
}

bool import_stk_flute(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Flute", "StkInstrument", make_voice<Flute_make>));
    action_member(c, "clear", action<Flute, ctrl_clear<Flute>>);
    blowing<Flute, true>(c);
    rate_member<Flute>(c);
    float_control<Flute, Flute_ctrl_jetReflection, cget_value<Flute, 0>>(c, "jetReflection");
    float_control<Flute, Flute_ctrl_jetDelay, cget_value<Flute, 1>>(c, "jetDelay");
    float_control<Flute, Flute_ctrl_endReflection, cget_value<Flute, 2>>(c, "endReflection");
    cc_control<4>(c, "noiseGain");
    vibrato_member<Flute>(c);
    cc_control<1>(c, "vibratoGain");
    cc_control<128>(c, "pressure");
    return c.end();
}

bool import_stk_saxofony(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Saxofony", "StkInstrument", make_voice<Saxofony_make>));
    action_member(c, "clear", action<Sax, ctrl_clear<Sax>>);
    blowing<Sax, false>(c);
    rate_member<Sax>(c);
    cc_control<2>(c, "stiffness");
    cc_control<26>(c, "aperture");
    cc_control<4>(c, "noiseGain");
    cc_control<1>(c, "vibratoGain");
    vibrato_member<Sax>(c);
    float_control<Sax, Saxofony_ctrl_blowPosition, Saxofony_cget_blowPosition>(c, "blowPosition");
    cc_control<128>(c, "pressure");
    return c.end();
}
