// Bindings of the plucked strings Mandolin, Sitar and StifKarp, whose sound
// is the system toolkit's classes of the same names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <stk/FileWvIn.h>
#include <stk/Sitar.h>
#include <stk/StifKarp.h>

#include "ruru_errmsg.h"
#include "ruru_string.h"
#include "ugen_stk_voices.h"
#include "ugen_stk_waves.h"

namespace {

using namespace rr_stk;

// --- Mandolin ----------------------------------------------------------------------------

// The toolkit's reader keeps what it read to itself; these reach it.
class Body_Slot : public stk::FileWvIn {
public:
    // Turns the reader into one that plays a single sine cycle from memory, by setting directly
    // the state that opening a file would otherwise set up. The members are protected in the
    // toolkit; pointers to them taken through Body_Slot work on any FileWvIn, so the slot itself
    // need not be a Body_Slot.
    static void hold_sine(stk::FileWvIn& slot)
    {
        slot.closeFile();
        stk::StkFrames& data = slot.*(&Body_Slot::data_);
        data.resize(k_sine_frames, 1);
        for (unsigned long i = 0; i < k_sine_frames; i++)
            data[i] = std::sin(6.283185307179586 * static_cast<double>(i) / static_cast<double>(k_sine_frames));
        data.setDataRate(22050.0);
        slot.*(&Body_Slot::fileSize_) = k_sine_frames;
        // The whole cycle is in memory, so the reader must not try to load further pieces from a
        // file.
        slot.*(&Body_Slot::chunking_) = false;
        // The output frame has to match the one-channel data, since closing the file emptied it.
        slot.*(&Body_Slot::lastFrame_) = stk::StkFrames(1, 1);
        // The rate is a step in frames per tick: at a toolkit rate of 44100 it is 0.5.
        slot.setRate(22050.0 / stk::Stk::sampleRate());
        // Rewinds and clears the finished flag that closeFile set; a finished reader gives only
        // silence.
        slot.reset();
    }
};

} // namespace

void rr_stk::Mandolin_Dsp::setFrequency(stk::StkFloat frequency)
{
    frequency_ = frequency;
    // Each string reads its delay line one tick late.
    strings_[0].setFrequency(loop_tuned(frequency_ * detuning_, 1.0));
    strings_[1].setFrequency(loop_tuned(frequency_ / detuning_, 1.0));
}

// Retunes from the kept frequency, so repeated changes do not add up. The detuning also serves as
// a divisor and must be above zero; both callers here see to that.
void rr_stk::Mandolin_Dsp::set_detune(double detuning)
{
    detuning_ = detuning;
    setFrequency(frequency_);
}

void rr_stk::Mandolin_Dsp::controlChange(int number, stk::StkFloat value)
{
    // Controller 1 is handled here so that it goes through detuning_: 0 gives 1.0, 64 gives 0.95,
    // and 128 or more gives 0.9. Other numbers go to the toolkit.
    if (number == 1) set_detune(1.0 - 0.1 * std::clamp(value, 0.0, 128.0) / 128.0);
    else stk::Mandolin::controlChange(number, value);
}

// Fills every body slot, so whichever one the toolkit picks for a pluck plays the sine.
void rr_stk::Mandolin_Dsp::open_sine_body()
{
    for (stk::FileWvIn& slot : soundfile_) Body_Slot::hold_sine(slot);
}

namespace {

using Mando = Mandolin_Voice;

Mando* Mandolin_make(Ruru_VM_Shred* shred)
{
    Mando* v = build<Mando>("Mandolin", 220.0, 20.0);
    // Called on the finished object, because a call from the toolkit's own constructor could not
    // reach the override that tunes both strings.
    v->dsp().setFrequency(220.0);
    v->know(2);
    v->know(4);
    v->know(11);
    v->know(1);
    v->know(128);
    v->body.make(shred, "special:mand1");
    return v;
}

double Mandolin_ctrl_pluckPos(Mando& v, double x)
{
    double p = x;
    if (p < 0.0) {
        EM_printf("%s", "[ruru](via STK): PluckTwo: setPluckPosition parameter is less than zero!\n");
        p = 0.0;
    } else if (p > 1.0) {
        EM_printf("%s", "[ruru](via STK): PluckTwo: setPluckPosition parameter is greater than 1.0!\n");
        p = 1.0;
    }
    v.dsp().setPluckPosition(p);
    v.pluck_position = single(p);
    return x;
}
double Mandolin_cget_pluckPos(Mando& v) { return v.pluck_position; }

double Mandolin_ctrl_bodySize(Mando& v, double x)
{
    v.dsp().setBodySize(x);
    v.body_size = single(x);
    return x;
}
double Mandolin_cget_bodySize(Mando& v) { return v.body_size; }

double Mandolin_ctrl_stringDamping(Mando& v, double x)
{
    // The stored base leaves out the part that grows with frequency, and it is what reading back
    // gives: a damping of 0.5 reads as 0.985.
    v.base_loop_gain = single(0.97 + 0.03 * x);
    // At 220 a base of 0.985 becomes 0.9861. The cap keeps the loop gain below one, so that the
    // string still decays when x is 1.
    v.dsp().set_loop_gain(std::min(v.base_loop_gain + 0.000005 * v.freq, 0.99999));
    return x;
}
double Mandolin_cget_stringDamping(Mando& v) { return v.base_loop_gain; }

double Mandolin_ctrl_stringDetune(Mando& v, double x)
{
    double detuning = 1.0 - 0.1 * x;
    // Written as a negated test so that a value that is not a number is caught too. An x of 12
    // gives -0.2, which is reported and replaced by 0.1.
    if (!(detuning > 0.0)) {
        EM_printf("%s", "[ruru](via STK): PluckTwo: setDetune parameter less than or equal to zero!\n");
        detuning = 0.1;
    }
    v.dsp().set_detune(detuning);
    // Reading back gives this factor, not x: a detune of 1 reads as 0.9.
    v.detuning = single(detuning);
    return x;
}
double Mandolin_cget_stringDetune(Mando& v) { return v.detuning; }

// A body response that cannot be opened leaves the one in use: the file is
// tried on its own reader first, and the toolkit's error stops here.
void Mandolin_ctrl_bodyIR(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* given = GET_NEXT_STRING(args);
    // Set before the voice is looked up, so the caller gets its string back even when there is no
    // voice or the file fails.
    ret->v_string = given;
    Mando* v = voice_of<Mando>(self);
    if (!v) return;
    const std::string path = given ? given->str : std::string();
    // The built-in sine has no file to open; it is computed into the body slots instead.
    if (builtin_wave(path.c_str()).kind == Builtin_Kind::sine) {
        contained("Mandolin", [&] {
            v->dsp().open_sine_body();
            v->body.set(path);
        });
        return;
    }
    std::string file = builtin_wave_file(path.c_str());
    // A built-in file is read as headerless, as is a path with ".raw" anywhere in it; for others
    // the reader looks for a header.
    const bool raw = !file.empty() || path.find(".raw") != std::string::npos;
    if (file.empty()) file = path;
    try {
        stk::FileWvIn trial;
        trial.openFile(file, raw, true, true);
    } catch (stk::StkError& e) {
        Toolkit_Messages::forget();
        EM_printf("[ruru](via STK): Mandolin: body response not opened (%s): %s\n", path.c_str(),
                  e.getMessage().c_str());
        return;
    }
    contained("Mandolin", [&] {
        v->dsp().open_body(file, raw);
        // Reached only once open_body has returned, so an error there leaves the earlier path to
        // be read back.
        v->body.set(path);
    });
}

void Mandolin_cget_bodyIR(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Mando* v = voice_of<Mando>(self)) ret->v_string = v->body.object();
}

// --- Sitar -------------------------------------------------------------------------------

class Sitar_Dsp : public stk::Sitar {
public:
    using stk::Sitar::Sitar;
    void key_on() { envelope_.keyOn(); }
};
using Sitar = Voice<Sitar_Dsp>;

Sitar* Sitar_make(Ruru_VM_Shred*)
{
    Sitar* v = build<Sitar>("Sitar", 220.0, 20.0);
    v->loop_extra = 1.0;
    v->dsp().setFrequency(loop_tuned(220.0, v->loop_extra));
    v->controls_ignored = true;
    return v;
}

// The amount is ignored; plucking only starts the envelope.
void Sitar_ctrl_pluck(Sitar& v, double) { v.dsp().key_on(); }

// --- StifKarp ----------------------------------------------------------------------------

class StifKarp_Dsp : public stk::StifKarp {
public:
    using stk::StifKarp::StifKarp;
    // These read the toolkit's protected fields, so that the controls below can return what the
    // toolkit really holds.
    double pickup() const { return pickupPosition_; }
    double stretch() const { return stretching_; }
    double base_loop_gain() const { return baseLoopGain_; }
};
using Karp = Voice<StifKarp_Dsp>;

Karp* StifKarp_make(Ruru_VM_Shred*)
{
    Karp* v = build<Karp>("StifKarp", 220.0, 20.0);
    v->loop_extra = 1.0;
    v->dsp().setFrequency(loop_tuned(220.0, v->loop_extra));
    v->know(4);
    v->know(11);
    v->know(1);
    return v;
}

// Returns the toolkit's value after the call, not x, so a position that the toolkit refuses shows
// as the old one. Stretch and base loop gain work the same way.
double StifKarp_ctrl_pickupPosition(Karp& v, double x)
{
    v.dsp().setPickupPosition(x);
    return single(v.dsp().pickup());
}
double StifKarp_cget_pickupPosition(Karp& v) { return single(v.dsp().pickup()); }

double StifKarp_ctrl_stretch(Karp& v, double x)
{
    v.dsp().setStretch(x);
    return single(v.dsp().stretch());
}
double StifKarp_cget_stretch(Karp& v) { return single(v.dsp().stretch()); }

double StifKarp_ctrl_baseLoopGain(Karp& v, double x)
{
    v.dsp().setBaseLoopGain(x);
    return single(v.dsp().base_loop_gain());
}
double StifKarp_cget_baseLoopGain(Karp& v) { return single(v.dsp().base_loop_gain()); }

} // namespace

bool import_stk_mandolin(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Mandolin", "StkInstrument", make_voice<Mandolin_make>));
    action_member(c, "pluck", action<Mando, ctrl_pluck<Mando>>);
    float_control<Mando, Mandolin_ctrl_pluckPos, Mandolin_cget_pluckPos>(c, "pluckPos");
    float_control<Mando, Mandolin_ctrl_bodySize, Mandolin_cget_bodySize>(c, "bodySize");
    float_control<Mando, Mandolin_ctrl_stringDamping, Mandolin_cget_stringDamping>(c, "stringDamping");
    float_control<Mando, Mandolin_ctrl_stringDetune, Mandolin_cget_stringDetune>(c, "stringDetune");
    action_member(c, "afterTouch", cc_action<128>);
    // The form with an argument sets the body response and the one without reads it.
    c.mfun("string", "bodyIR", Mandolin_ctrl_bodyIR, {{"string", "path"}}).mfun("string", "bodyIR", Mandolin_cget_bodyIR);
    return c.end();
}

bool import_stk_sitar(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "Sitar", "StkInstrument", make_voice<Sitar_make>));
    action_member(c, "pluck", action<Sitar, Sitar_ctrl_pluck>);
    action_member(c, "clear", action<Sitar, ctrl_clear<Sitar>>);
    return c.end();
}

bool import_stk_stifkarp(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "StifKarp", "StkInstrument", make_voice<StifKarp_make>));
    action_member(c, "pluck", action<Karp, ctrl_pluck<Karp>>);
    action_member(c, "clear", action<Karp, ctrl_clear<Karp>>);
    float_control<Karp, StifKarp_ctrl_pickupPosition, StifKarp_cget_pickupPosition>(c, "pickupPosition");
    float_control<Karp, StifKarp_ctrl_stretch, StifKarp_cget_stretch>(c, "stretch");
    // A second name for stretch: both share the same functions, so setting one changes what the
    // other reads.
    float_control<Karp, StifKarp_ctrl_stretch, StifKarp_cget_stretch>(c, "sustain");
    float_control<Karp, StifKarp_ctrl_baseLoopGain, StifKarp_cget_baseLoopGain>(c, "baseLoopGain");
    return c.end();
}
