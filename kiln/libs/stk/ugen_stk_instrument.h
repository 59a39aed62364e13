// The instruments of the module "stk": the state a language object keeps
// (the toolkit instrument and the values recorded beside it), the rules every
// instrument shares (control clamps, frequency check, error containment) and
// the adapters that turn one function per member into engine callbacks.
#pragma once

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>

#include <stk/Instrmnt.h>
#include <stk/Stk.h>

#include "ugen_stk_common.h"

class Stk_Sink;

// Offset of "@Instrmnt_data"; FM's copy names the same member.
extern t_RRUINT Instrmnt_offset_data;
extern t_RRUINT FM_offset_data;

namespace rr_stk {

// What an instrument object holds. The toolkit instrument computes the
// sound; the values the getters return are recorded here, because the
// toolkit keeps most of them only in the form it computes with.
class Instrument {
public:
    // `name` prefixes the object's messages; `freq` is the frequency the
    // instrument starts at (set on the toolkit object by the caller).
    Instrument(const char* name, stk::Instrmnt* toolkit, double freq);
    virtual ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // One control number the instrument knows: the number passed on to the
    // toolkit, and where the normalised value is recorded (scaled), if at all.
    struct Control {
        int number;
        int toolkit_number;
        double* record;
        double scale;
    };
    // Declares a known control; `record` (a field of this object) starts
    // at `initial`.
    void know(int number, double* record = nullptr, double initial = 0.0, double scale = 1.0, int toolkit_number = -1);
    const Control* control(int number) const;

    const char* name;
    // The class name of the frequency message (the FM voices that use FM's
    // own frequency setting report as "FM").
    const char* freq_name;
    stk::Instrmnt* toolkit;
    double freq;
    // The envelope rate that startBlowing and startBowing pass.
    double rate = 0.0;
    // The vibrato frequency the getters report.
    double vibrato = 0.0;
    // Recorded control values; each class gives them their meaning.
    double value[8] = {};
    // controlChange passes nothing on (an instrument that has none).
    bool controls_ignored = false;
    // The largest amplitude a note-on, startBlowing or startBowing passes
    // (FM voices' operators step their phases by it; a bottle's jet
    // diverges beyond a few times full breath, for good).
    double most_amplitude = std::numeric_limits<double>::infinity();
    // Samples the instrument's loop holds beyond what the toolkit counts
    // when it sets its delays for a frequency (see loop_tuned).
    double loop_extra = 0.0;

private:
    static constexpr int k_controls = 12;
    Control m_controls[k_controls] = {};
    int m_count = 0;
};

// The toolkit instrument as its own class.
template <class T>
class Voice : public Instrument {
public:
    using Toolkit = T;
    Voice(const char* cls, T* made, double f) : Instrument(cls, made, f) {}
    T& dsp() { return *static_cast<T*>(toolkit); }
};

// A toolkit instrument with its vibrato oscillator in reach, for the
// members that set the vibrato frequency directly in Hz.
template <class T>
class Open : public T {
public:
    using T::T;
    void vibrato_hz(double hz) { this->vibrato_.setFrequency(hz); }
};

// Makes the toolkit instrument T from `args` and the state V around it.
template <class V, class... A>
V* build(const char* cls, double freq, A... args)
{
    std::unique_ptr<typename V::Toolkit> made(new typename V::Toolkit(args...));
    V* v = new V(cls, made.get(), freq);
    made.release();
    return v;
}

// A negative envelope rate is made positive, with the envelope's line on
// standard output ("Envelope" or "ADSR").
double corrected_rate(const char* envelope, double rate);

// "[ruru](via STK): <cls>: Control value less than zero!" and its twin; the
// value limited to 0 .. 128.
double clamp_control(const char* cls, double value);
// The instrument's controlChange as the language sees it: the value is
// clamped, passed on and its normalised form recorded; an unknown number
// only writes its message.
void control_change(Instrument& in, int number, double value);
// A frequency the instrument can play: values not above 0 write the
// setFrequency message and give 220.
double playable_frequency(const char* cls, double f);
// Sets and records the frequency.
void set_frequency(Instrument& in, double f);

// The frequency to hand the toolkit so that a waveguide whose loop holds
// `extra` samples more than the toolkit counts (its delay line read one
// tick late, as the plucked strings and Saxofony do; fewer, a negative
// `extra`, for Bowed) lasts one period of `hz`: the toolkit is asked for
// the period less those samples. A loop too short for that keeps `hz`.
double loop_tuned(double hz, double extra);

// The toolkit composes its error messages in one shared stream and leaves
// the text there when it raises the error: the next message would begin
// with it. Clears the stream once an error has been caught.
class Toolkit_Messages : public stk::Stk {
public:
    static void forget() { oStream_.str(std::string()); }
};

// Runs `f`; a toolkit error (or any other) is written as one line and goes
// no further, since no error may cross an engine call.
template <class F>
void contained(const char* cls, F&& f)
{
    try {
        f();
    } catch (stk::StkError& e) {
        Toolkit_Messages::forget();
        warn(cls, e.getMessage().c_str());
    } catch (const std::exception& e) {
        warn(cls, e.what());
    } catch (...) {
        warn(cls, "unknown error");
    }
}

// 4-byte precision, as the toolkit's recorded values have.
inline double single(double v) { return static_cast<double>(static_cast<float>(v)); }

template <class V>
V* voice_of(Ruru_Object* self)
{
    return static_cast<V*>(rr_native_state<Instrument>(self, Instrmnt_offset_data));
}

// --- what reaches the toolkit --------------------------------------------------------
//
// The toolkit's oscillators wrap their phase one table length per loop
// turn: a value that is not a finite number never wraps, and a huge rate or
// phase step takes as many turns per sample as it is large. Such values
// stop at the binding: one that is not a finite number is refused, and the
// magnitudes that set an oscillator's rate or phase step are limited.

// `x` limited to -most .. most, with "[ruru](via STK): <cls>: <member>(<x>)
// out of range ... using <limit>!" when it was beyond.
double within(const char* cls, const char* member, double x, double most);
// A frequency in Hz for a note, vibrato or modulation: at most the module's
// sample rate either way, above which nothing but aliases is heard.
double within_rate(const char* cls, const char* member, double hz);
// FM and Moog depths (the vibrato's share of the frequency).
constexpr double k_most_depth = 100.0;
// FM amplitudes and control values, which scale the operators' phase steps
// and multiply with each other.
constexpr double k_most_fm_control = 10.0;
// A bottle's breath: its jet's cubic feedback stays finite up to about
// ten times full breath.
constexpr double k_most_bottle_breath = 10.0;

// --- adapters: one function per member, made into engine callbacks ----------------------

// double F(V&, double): a float setter; its result is returned. A value
// that is not a finite number is refused, and the setter returns G's.
template <class V, auto F, auto G>
void set_float(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double x = narrow(GET_NEXT_FLOAT(args));
    V* v = voice_of<V>(self);
    if (!v) return;
    if (finite_argument(v->name, x)) contained(v->name, [&] { ret->v_float = F(*v, x); });
    else contained(v->name, [&] { ret->v_float = G(*v); });
}

// double F(V&): a float getter.
template <class V, auto F>
void get_float(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (V* v = voice_of<V>(self)) contained(v->name, [&] { ret->v_float = F(*v); });
}

// t_RRINT F(V&, t_RRINT): an int setter.
template <class V, auto F>
void set_int(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT x = GET_NEXT_INT(args);
    if (V* v = voice_of<V>(self)) contained(v->name, [&] { ret->v_int = F(*v, x); });
}

// t_RRINT F(V&): an int getter.
template <class V, auto F>
void get_int(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (V* v = voice_of<V>(self)) contained(v->name, [&] { ret->v_int = F(*v); });
}

// void F(V&, double): an action; it sets no result. A value that is not a
// finite number is refused.
template <class V, auto F>
void action(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const double x = narrow(GET_NEXT_FLOAT(args));
    if (V* v = voice_of<V>(self); v && finite_argument(v->name, x)) contained(v->name, [&] { F(*v, x); });
}

// A control through controlChange(N, value × 128): the setter returns the
// recorded value, as does the getter.
template <int N>
void cc_set(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double x = narrow(GET_NEXT_FLOAT(args));
    Instrument* in = voice_of<Instrument>(self);
    if (!in) return;
    if (finite_argument(in->name, x)) contained(in->name, [&] { control_change(*in, N, narrow(x * 128.0)); });
    if (const Instrument::Control* c = in->control(N); c && c->record) ret->v_float = *c->record;
}

template <int N>
void cc_get(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Instrument* in = voice_of<Instrument>(self);
    if (!in) return;
    if (const Instrument::Control* c = in->control(N); c && c->record) ret->v_float = *c->record;
}

// A control through controlChange(N) with no result (afterTouch).
template <int N>
void cc_action(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const double x = narrow(GET_NEXT_FLOAT(args));
    if (Instrument* in = voice_of<Instrument>(self); in && finite_argument(in->name, x))
        contained(in->name, [&] { control_change(*in, N, narrow(x * 128.0)); });
}

// The constructor: `Make` returns the new state (it may throw); on an
// error the member stays null and the message is written.
template <auto Make>
void make_voice(Ruru_Object* self, void*, Ruru_VM_Shred* shred)
{
    rr_set_member_ptr(self, Instrmnt_offset_data, nullptr);
    contained("StkInstrument", [&] { rr_set_member_ptr(self, Instrmnt_offset_data, Make(shred)); });
}

void free_voice(Ruru_Object* self, Ruru_VM_Shred*);
bool tick_voice(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*);
bool answer_true(Ruru_Object*, const char*, void*, Ruru_VM_Shred*);
bool answer_false(Ruru_Object*, const char*, void*, Ruru_VM_Shred*);

// Opens an instrument class under `parent` with the shared callbacks.
Stk_Sink* begin_instrument(Stk_Sink* env, const char* name, const char* parent, f_ctor ctor, f_pmsg pmsg = answer_true);

// Registers a readable float control: setter then getter under one name.
inline Stk_Class& float_control(Stk_Class& c, const char* name, f_mfun set, f_mfun get)
{
    return c.mfun("float", name, set, {{"float", "value"}}).mfun("float", name, get);
}
// The same with the setter F and the getter G of V.
template <class V, auto F, auto G>
Stk_Class& float_control(Stk_Class& c, const char* name)
{
    return float_control(c, name, set_float<V, F, G>, get_float<V, G>);
}
inline Stk_Class& int_control(Stk_Class& c, const char* name, f_mfun set, f_mfun get)
{
    return c.mfun("int", name, set, {{"int", "value"}}).mfun("int", name, get);
}
inline Stk_Class& action_member(Stk_Class& c, const char* name, f_mfun act)
{
    return c.mfun("float", name, act, {{"float", "value"}});
}
template <int N>
Stk_Class& cc_control(Stk_Class& c, const char* name)
{
    return float_control(c, name, cc_set<N>, cc_get<N>);
}

// --- members several instruments share -------------------------------------------------

// rate: recorded only; startBlowing and startBowing pass it.
template <class V>
double ctrl_rate(V& v, double r)
{
    v.rate = r;
    return r;
}
template <class V>
double cget_rate(V& v)
{
    return v.rate;
}

// vibratoFreq in Hz, straight to the vibrato oscillator.
template <class V>
double ctrl_vibrato(V& v, double hz)
{
    hz = within_rate(v.name, "vibratoFreq", hz);
    v.dsp().vibrato_hz(hz);
    v.vibrato = single(hz);
    return v.vibrato;
}
template <class V>
double cget_vibrato(V& v)
{
    return v.vibrato;
}

// Breath or bow: `Adsr` names the envelope that corrects a negative rate.
template <class V, bool Adsr>
void ctrl_startBlowing(V& v, double amplitude)
{
    v.dsp().startBlowing(within(v.name, "startBlowing", amplitude, v.most_amplitude),
                         corrected_rate(Adsr ? "ADSR" : "Envelope", v.rate));
}
template <class V, bool Adsr>
void ctrl_stopBlowing(V& v, double rate)
{
    v.dsp().stopBlowing(corrected_rate(Adsr ? "ADSR" : "Envelope", rate));
}
template <class V>
void ctrl_startBowing(V& v, double amplitude)
{
    v.dsp().startBowing(within(v.name, "startBowing", amplitude, v.most_amplitude), corrected_rate("ADSR", v.rate));
}
template <class V>
void ctrl_stopBowing(V& v, double rate)
{
    v.dsp().stopBowing(corrected_rate("ADSR", rate));
}
template <class V>
void ctrl_clear(V& v, double)
{
    v.dsp().clear();
}
template <class V>
void ctrl_pluck(V& v, double amplitude)
{
    v.dsp().pluck(amplitude);
}

// A value kept in the recorded slot I: the getter returns it.
template <class V, int I>
double cget_value(V& v)
{
    return v.value[I];
}

// The folder of the toolkit's wave files, with its trailing slash.
const char* rawwave_folder();

} // namespace rr_stk

// The instrument classes, in the module's order.
bool import_stk_instrument(Stk_Sink* env);
bool import_stk_bandedwg(Stk_Sink* env);
bool import_stk_blowbotl(Stk_Sink* env);
bool import_stk_blowhole(Stk_Sink* env);
bool import_stk_bowed(Stk_Sink* env);
bool import_stk_brass(Stk_Sink* env);
bool import_stk_clarinet(Stk_Sink* env);
bool import_stk_flute(Stk_Sink* env);
bool import_stk_mandolin(Stk_Sink* env);
bool import_stk_modalbar(Stk_Sink* env);
bool import_stk_moog(Stk_Sink* env);
bool import_stk_saxofony(Stk_Sink* env);
bool import_stk_shakers(Stk_Sink* env);
bool import_stk_sitar(Stk_Sink* env);
bool import_stk_stifkarp(Stk_Sink* env);
bool import_stk_voicform(Stk_Sink* env);
bool import_stk_fm(Stk_Sink* env);
bool import_stk_fm_voices(Stk_Sink* env);
