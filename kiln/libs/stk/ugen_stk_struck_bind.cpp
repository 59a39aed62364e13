// Bindings of the struck bar ModalBar, the swept-filter synthesizer Moog and
// the particle shakers Shakers, whose sound is the system toolkit's classes
// of the same names.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <stk/Moog.h>

#include "ruru_errmsg.h"
#include "ugen_stk_voices.h"

namespace rr_stk {

// Registers three instruments with the language and turns their control calls into calls on
// toolkit objects. Each make function builds a voice and lists the control numbers it knows; the
// setters then change the toolkit object and either read the result back from it or record the
// value in the voice, where the matching getter finds it. For Shakers the recorded energy, decay
// and objects outlive a change of instrument: `setup_num` sets the new type first and then sends
// them again, and `rr_noteOn` names the type set up there. The import functions at the end bind
// all this to script names.
int Shakers_Voice::setup_num(int number)
{
    // The remainder keeps the sign of the number: 25 gives 2, while -1 gives -1, which the next
    // step turns into entry 22. The signed value is the one recorded and returned.
    requested = number % k_instruments;
    // A negative number counts back from the end of the list, as the
    // toolkit's table has no entries before the first.
    dsp().set_type((requested + k_instruments) % k_instruments);
    // Energy and decay are recorded as given, so an energy of 2 arrives here as 256; the clamp
    // brings it down to 128 before the toolkit sees it.
    auto reapply = [&](int control, double v) { dsp().controlChange(control, std::clamp(v, 0.0, 128.0)); };
    reapply(2, value[0] * 128.0);
    reapply(4, value[1] * 128.0);
    // Objects go in without the factor of 128, just as `Shakers_ctrl_objects` sends them. The two
    // places must agree, or choosing another instrument would change the setting.
    reapply(11, value[2]);
    set_up = requested;
    return requested;
}

void Shakers_Voice::rr_noteOn(double amplitude)
{
    if (set_up != requested) set_up = setup_num(requested);
    // Each note adds 200 times its amplitude, so ten notes at amplitude 1 reach the cap of 2000
    // and further ones leave it there.
    energy = std::min(energy + static_cast<float>(200.0 * amplitude), k_most_energy);
    // The toolkit's note-on picks its instrument from the frequency: this
    // one names the instrument already set up, so only the shake is added.
    const int type = (set_up + k_instruments) % k_instruments;
    // Counts semitones from 57, which stands for 220 Hz: type 3 gives 220 x 2^(-54/12), about 9.7
    // Hz, which the toolkit's note-on converts back to 3.
    dsp().noteOn(220.0 * std::pow(2.0, (type - 57) / 12.0), amplitude);
    if (set_up == 3 || set_up == 10) ratchet++;
}

} // namespace rr_stk

namespace {

using namespace rr_stk;

// --- ModalBar ----------------------------------------------------------------------------

using Bar = ModalBar_Voice;

// Copies the mode's ratio and radius into the voice, because the toolkit sets the two only as a
// pair and the setter of one needs the current value of the other. The index is not checked here:
// `mode` must lie from 0 to `modes()` - 1.
void select_mode(Bar& v, t_RRINT mode)
{
    v.mode = mode;
    v.ratio = v.dsp().ratio(mode);
    v.radius = v.dsp().radius(mode);
}

Bar* ModalBar_make(Ruru_VM_Shred*)
{
    Bar* v = build<Bar>("ModalBar", 220.0);
    v->dsp().setFrequency(220.0);
    v->vibrato = 0.5;
    v->know(2);
    v->know(4);
    v->know(8);
    v->know(16);
    // The language's vibrato gain is number 11; the toolkit's is 1.
    v->know(11, &v->value[0], 0.0, 1.0, 1);
    // Shares `value[0]` with number 11 above, so both numbers lead to one recorded vibrato gain.
    v->know(1, &v->value[0], 0.0);
    v->know(128, &v->value[1], 1.0);
    v->preset = 0;
    // Fills the copied ratio and radius from the first mode, so that a script may set either of
    // them before it has chosen a mode.
    select_mode(*v, 0);
    return v;
}

void ModalBar_ctrl_strike(Bar& v, double x) { v.dsp().strike(x); }
void ModalBar_ctrl_damp(Bar& v, double x) { v.dsp().damp(x); }

// The preset is kept as given; the table is indexed by its non-negative
// remainder, so a negative preset counts back from the last entry.
t_RRINT ModalBar_ctrl_preset(Bar& v, t_RRINT preset)
{
    v.preset = preset;
    // Preset -1 becomes -1 + 9 = 8, and preset 10 becomes 1. The outer remainder brings the
    // non-negative cases, such as 4 + 9 = 13, back to 4.
    v.dsp().setPreset(((preset % 9) + 9) % 9);
    return v.preset;
}
t_RRINT ModalBar_cget_preset(Bar& v) { return v.preset; }

// Limits the hardness to 0 through 1 with a message, so 1.5 is reported and set as 1. The result
// is read back from the bar, by the same expression as the getter uses.
double ModalBar_ctrl_stickHardness(Bar& v, double x)
{
    double h = x;
    if (h < 0.0) {
        EM_printf("%s", "[ruru](via STK): ModalBar: setStickHardness parameter is less than zero!\n");
        h = 0.0;
    } else if (h > 1.0) {
        EM_printf("%s", "[ruru](via STK): ModalBar: setStickHarness parameter is greater than 1.0!\n");
        h = 1.0;
    }
    v.dsp().setStickHardness(h);
    return single(v.dsp().hardness());
}
double ModalBar_cget_stickHardness(Bar& v) { return single(v.dsp().hardness()); }

// The position is not limited here. What comes back is the value the bar holds after the call, not
// an echo of the argument.
double ModalBar_ctrl_strikePosition(Bar& v, double x)
{
    v.dsp().setStrikePosition(x);
    return single(v.dsp().position());
}
double ModalBar_cget_strikePosition(Bar& v) { return single(v.dsp().position()); }

double ModalBar_ctrl_directGain(Bar& v, double x)
{
    v.dsp().setDirectGain(x);
    return single(v.dsp().direct());
}
double ModalBar_cget_directGain(Bar& v) { return single(v.dsp().direct()); }

double ModalBar_ctrl_masterGain(Bar& v, double x)
{
    v.dsp().setMasterGain(x);
    return single(v.dsp().master());
}
double ModalBar_cget_masterGain(Bar& v) { return single(v.dsp().master()); }

t_RRINT ModalBar_ctrl_mode(Bar& v, t_RRINT mode)
{
    // A mode outside the bar's range is ignored without a message, and the caller gets the mode
    // still selected. This check is what keeps the unchecked lookups in `select_mode` within the
    // tables.
    if (mode >= 0 && mode < v.dsp().modes()) select_mode(v, mode);
    return v.mode;
}
t_RRINT ModalBar_cget_mode(Bar& v) { return v.mode; }

// Sends the new ratio together with the stored radius, then stores the ratio the toolkit now
// holds. `ModalBar_ctrl_modeRadius` passes that stored ratio on in its turn, so setting one never
// undoes the other.
double ModalBar_ctrl_modeRatio(Bar& v, double x)
{
    v.dsp().setRatioAndRadius(static_cast<unsigned>(v.mode), x, v.radius);
    return v.ratio = single(v.dsp().ratio(v.mode));
}
double ModalBar_cget_modeRatio(Bar& v) { return v.ratio; }

double ModalBar_ctrl_modeRadius(Bar& v, double x)
{
    v.dsp().setRatioAndRadius(static_cast<unsigned>(v.mode), v.ratio, x);
    return v.radius = single(v.dsp().radius(v.mode));
}
double ModalBar_cget_modeRadius(Bar& v) { return v.radius; }

// Unlike ratio and radius, the gain has no copy in the voice: it lives in the mode's filter, and
// both setter and getter read it from there.
double ModalBar_ctrl_modeGain(Bar& v, double x)
{
    v.dsp().setModeGain(static_cast<unsigned>(v.mode), x);
    return single(v.dsp().mode_gain(v.mode));
}
double ModalBar_cget_modeGain(Bar& v) { return single(v.dsp().mode_gain(v.mode)); }

// --- Moog --------------------------------------------------------------------------------

class Moog_Dsp : public stk::Moog {
public:
    // The toolkit keeps these as protected members; deriving from it lets the getters below report
    // what a control change left in them.
    double q() const { return filterQ_; }
    double sweep_rate() const { return filterRate_; }
    double depth() const { return modDepth_; }
};
using Synth = Voice<Moog_Dsp>;

Synth* Moog_make(Ruru_VM_Shred*)
{
    Synth* v = build<Synth>("Moog", 220.0);
    v->dsp().setFrequency(220.0);
    v->know(2);
    v->know(4);
    // Ties number 11 to `vibrato`, the field that lfoSpeed also writes and returns.
    v->know(11, &v->vibrato, 6.122, 12.0);
    v->know(1, &v->value[0], 0.0);
    v->know(128, &v->value[1], 1.0);
    return v;
}

double Moog_ctrl_lfoSpeed(Synth& v, double hz)
{
    // The limited speed goes to both the toolkit and the voice, so the getter reports the speed in
    // use and not the one asked for.
    hz = within_rate(v.name, "lfoSpeed", hz);
    v.dsp().setModulationSpeed(hz);
    return v.vibrato = single(hz);
}
double Moog_cget_lfoSpeed(Synth& v) { return v.vibrato; }

double Moog_ctrl_lfoDepth(Synth& v, double x)
{
    x = within(v.name, "lfoDepth", x, k_most_depth);
    v.dsp().setModulationDepth(x);
    // Number 1 is tied to this slot in `Moog_make`, so the depth is recorded here as well to keep
    // the two routes in step.
    v.value[0] = single(x);
    // The toolkit stores half the depth it is given: 0.4 is held as 0.2, and doubling gives 0.4
    // back.
    return single(2.0 * v.dsp().depth());
}
double Moog_cget_lfoDepth(Synth& v) { return single(2.0 * v.dsp().depth()); }

double Moog_ctrl_filterQ(Synth& v, double x)
{
    control_change(v, 2, narrow(x * 128.0));
    // Undoes the toolkit's mapping of 0 through 128 to 0.8 through 0.9: an input of 0.5 is sent as
    // 64, held as 0.85 and read back as 0.5.
    return single((v.dsp().q() - 0.8) * 10.0);
}
double Moog_cget_filterQ(Synth& v) { return single((v.dsp().q() - 0.8) * 10.0); }

double Moog_ctrl_filterSweepRate(Synth& v, double x)
{
    control_change(v, 4, narrow(x * 128.0));
    // The toolkit holds the control's fraction times 0.0002, so 0.5 is sent as 64, held as 0.0001
    // and multiplied back to 0.5.
    return single(v.dsp().sweep_rate() * 5000.0);
}
double Moog_cget_filterSweepRate(Synth& v) { return single(v.dsp().sweep_rate() * 5000.0); }

// --- Shakers -----------------------------------------------------------------------------

using Shaker = Shakers_Voice;

Shaker* Shakers_make(Ruru_VM_Shred*)
{
    Shaker* v = build<Shaker>("Shakers", 220.0);
    v->know(2);
    v->know(4);
    v->know(11);
    v->know(1);
    v->know(128);
    v->know(1071);
    // These starting values are only recorded here; `setup_num` is what sends them to the toolkit,
    // when a script picks an instrument.
    v->value[0] = 0.0;   // energy
    v->value[1] = 0.999; // decay
    v->value[2] = 25.0;  // objects
    return v;
}

t_RRINT Shakers_ctrl_which(Shaker& v, t_RRINT number) { return v.setup_num(number); }
t_RRINT Shakers_cget_which(Shaker& v) { return v.requested; }

// Energy and decay pass through the control clamp but are recorded as given.
template <int N, int Slot>
double Shakers_ctrl_recorded(Shaker& v, double x)
{
    control_change(v, N, narrow(x * 128.0));
    // Recording the raw value means the getter returns 2 after a script sets 2, although the
    // control change was limited.
    return v.value[Slot] = x;
}

double Shakers_ctrl_objects(Shaker& v, double x)
{
    control_change(v, 11, x);
    return v.value[2] = x;
}

double Shakers_ctrl_freq(Shaker& v, double f)
{
    v.freq = single(f);
    // Turns hertz into a note number on the scale where 440 Hz is 69: 220 Hz gives 57. The
    // frequency should be above 0, since the logarithm of 0 is minus infinity.
    const double note = 12.0 * std::log2(f / 440.0) + 69.0;
    control_change(v, 1, note);
    return v.freq;
}
double Shakers_cget_freq(Shaker& v) { return v.freq; }

void Shakers_ctrl_noteOn(Shaker& v, double amplitude) { v.rr_noteOn(amplitude); }
// Goes straight to the toolkit; the voice's own `energy` is not lowered by it.
void Shakers_ctrl_noteOff(Shaker& v, double amplitude) { v.dsp().noteOff(amplitude); }

} // namespace

bool import_stk_modalbar(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "ModalBar", "StkInstrument", make_voice<ModalBar_make>));
    action_member(c, "strike", action<Bar, ModalBar_ctrl_strike>);
    action_member(c, "damp", action<Bar, ModalBar_ctrl_damp>);
    action_member(c, "clear", action<Bar, ctrl_clear<Bar>>);
    int_control(c, "preset", set_int<Bar, ModalBar_ctrl_preset>, get_int<Bar, ModalBar_cget_preset>);
    float_control<Bar, ModalBar_ctrl_stickHardness, ModalBar_cget_stickHardness>(c, "stickHardness");
    float_control<Bar, ModalBar_ctrl_strikePosition, ModalBar_cget_strikePosition>(c, "strikePosition");
    cc_control<11>(c, "vibratoGain");
    float_control<Bar, ctrl_vibrato<Bar>, cget_vibrato<Bar>>(c, "vibratoFreq");
    float_control<Bar, ModalBar_ctrl_directGain, ModalBar_cget_directGain>(c, "directGain");
    float_control<Bar, ModalBar_ctrl_masterGain, ModalBar_cget_masterGain>(c, "masterGain");
    int_control(c, "mode", set_int<Bar, ModalBar_ctrl_mode>, get_int<Bar, ModalBar_cget_mode>);
    float_control<Bar, ModalBar_ctrl_modeRatio, ModalBar_cget_modeRatio>(c, "modeRatio");
    float_control<Bar, ModalBar_ctrl_modeRadius, ModalBar_cget_modeRadius>(c, "modeRadius");
    float_control<Bar, ModalBar_ctrl_modeGain, ModalBar_cget_modeGain>(c, "modeGain");
    cc_control<128>(c, "volume");
    return c.end();
}

bool import_stk_moog(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Moog", "StkInstrument", make_voice<Moog_make>));
    // One setter and getter pair serves two names each, so lfoSpeed and modSpeed, or lfoDepth and
    // modDepth, can't drift apart.
    const f_mfun speed = set_float<Synth, Moog_ctrl_lfoSpeed, Moog_cget_lfoSpeed>, speed_get = get_float<Synth, Moog_cget_lfoSpeed>;
    const f_mfun depth = set_float<Synth, Moog_ctrl_lfoDepth, Moog_cget_lfoDepth>, depth_get = get_float<Synth, Moog_cget_lfoDepth>;
    float_control(c, "lfoSpeed", speed, speed_get);
    float_control(c, "lfoDepth", depth, depth_get);
    float_control(c, "modSpeed", speed, speed_get);
    float_control(c, "modDepth", depth, depth_get);
    float_control<Synth, Moog_ctrl_filterQ, Moog_cget_filterQ>(c, "filterQ");
    float_control<Synth, Moog_ctrl_filterSweepRate, Moog_cget_filterSweepRate>(c, "filterSweepRate");
    // Uses the same number as volume, so either name changes the one setting.
    action_member(c, "afterTouch", cc_action<128>);
    cc_control<128>(c, "volume");
    float_control<Synth, Moog_ctrl_lfoSpeed, Moog_cget_lfoSpeed>(c, "vibratoFreq");
    cc_control<1>(c, "vibratoGain");
    return c.end();
}

bool import_stk_shakers(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Shakers", "StkInstrument", make_voice<Shakers_make>));
    // Both names lead to `setup_num`, so preset also sends the recorded energy, decay and objects
    // again.
    const f_mfun which = set_int<Shaker, Shakers_ctrl_which>, which_get = get_int<Shaker, Shakers_cget_which>;
    int_control(c, "which", which, which_get);
    int_control(c, "preset", which, which_get);
    float_control<Shaker, Shakers_ctrl_recorded<2, 0>, cget_value<Shaker, 0>>(c, "energy");
    float_control<Shaker, Shakers_ctrl_recorded<4, 1>, cget_value<Shaker, 1>>(c, "decay");
    float_control<Shaker, Shakers_ctrl_objects, cget_value<Shaker, 2>>(c, "objects");
    float_control<Shaker, Shakers_ctrl_freq, Shakers_cget_freq>(c, "freq");
    action_member(c, "noteOn", action<Shaker, Shakers_ctrl_noteOn>);
    action_member(c, "noteOff", action<Shaker, Shakers_ctrl_noteOff>);
    return c.end();
}
