// The instrument base StkInstrument: the state every instrument keeps, the
// control and frequency rules they share, and the base class's members.
#include "ugen_stk_instrument.h"
#include "TQLog.h"
#include "ruru_errmsg.h"

#include <cmath>
#include <cstdio>

// Holds what the module's instruments share: the record with its toolkit object, frequency and
// control table, and the callbacks that play and free it. A voice's constructor stores its record
// at Instrmnt_offset_data, where tick_voice and free_voice find it. Control changes are looked up
// by number, clamped, sent to the toolkit and then recorded; frequencies are limited, corrected
// for loop delay and sent. The base class has to be imported before FM, which copies the offset.
t_RRUINT Instrmnt_offset_data = RR_INVALID_OFFSET;
t_RRUINT FM_offset_data = RR_INVALID_OFFSET;

#ifndef RR_STK_RAWWAVES
#define RR_STK_RAWWAVES "/usr/share/stk/rawwaves/"
#endif

namespace rr_stk {

const char* rawwave_folder() { return RR_STK_RAWWAVES; }

Instrument::Instrument(const char* cls, stk::Instrmnt* made, double f) : name(cls), freq_name(cls), toolkit(made), freq(f) {}

// The record owns the toolkit object passed to its constructor.
Instrument::~Instrument() { delete toolkit; }

void Instrument::know(int number, double* record, double initial, double scale, int toolkit_number)
{
    // With the table full, the number stays unknown and `record` does not receive its initial
    // value.
    if (m_count == k_controls) return;
    m_controls[m_count++] = {number, toolkit_number < 0 ? number : toolkit_number, record, scale};
    // `initial` is in the record's own units, not on the 0 to 128 scale.
    if (record) *record = initial;
}

const Instrument::Control* Instrument::control(int number) const
{
    // The first match wins, so a number told twice keeps its first entry.
    for (int i = 0; i < m_count; i++)
        if (m_controls[i].number == number) return &m_controls[i];
    return nullptr;
}

double clamp_control(const char* cls, double value)
{
    if (value < 0.0) {
        warn(cls, "Control value less than zero!");
        return 0.0;
    }
    if (value > 128.0) {
        warn(cls, "Control value greater than 128.0!");
        return 128.0;
    }
    if (value != value) return 0.0; // not a number: as low as it goes
    return value;
}

void control_change(Instrument& in, int number, double value)
{
    // Comes before the lookup, so an ignored control gives no warning for an unknown number
    // either.
    if (in.controls_ignored) return;
    const Instrument::Control* c = in.control(number);
    if (!c) {
        warnf(in.name, "Undefined Control Number (%d)!!", number);
        return;
    }
    const double v = clamp_control(in.name, value);
    in.toolkit->controlChange(c->toolkit_number, narrow(v));
    // With scale 12, a value of 64 is recorded as 64 / 128 * 12 = 6. Recording comes last, so if
    // the toolkit throws, the old value stays.
    if (c->record) *c->record = single(v / 128.0) * c->scale;
}

double playable_frequency(const char* cls, double f)
{
    // Not a number fails this test too and ends as 220.
    if (f > 0.0) return within_rate(cls, "freq", f);
    warn(cls, "setFrequency parameter is less than or equal to zero!");
    return 220.0;
}

double within(const char* cls, const char* member, double x, double most)
{
    if (x >= -most && x <= most) return x;
    // Not a number arrives here as well and becomes -most.
    const double used = x > 0.0 ? most : -most;
    warnf(cls, "%s(%g) out of range ... using %g!", member, x, used);
    return used;
}

double within_rate(const char* cls, const char* member, double hz) { return within(cls, member, hz, g_srate); }

void set_frequency(Instrument& in, double f)
{
    const double used = narrow(playable_frequency(in.freq_name, f));
    in.toolkit->setFrequency(loop_tuned(used, in.loop_extra));
    // Keeps the frequency in use before the loop correction, so reading freq does not show the
    // adjusted value.
    in.freq = used;
}

double loop_tuned(double hz, double extra)
{
    const double period = static_cast<double>(g_srate) / hz;
    // Shortens the period by the loop's extra delay: at rate 44100, 441 Hz is 100 samples, and
    // extra 2 gives 44100 / 98 = 450 Hz. Below 2 samples hz is returned as is, which also keeps
    // the divisor above 0.
    if (extra == 0.0 || period - extra < 2.0) return hz;
    return static_cast<double>(g_srate) / (period - extra);
}

double corrected_rate(const char* envelope, double rate)
{
    if (rate >= 0.0) return rate;
    TQ_out(false, "[ruru](via %s): negative rates not allowed ... correcting!\n", envelope);
    return -rate;
}

void free_voice(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Instrument>(self, Instrmnt_offset_data); }

bool tick_voice(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    if (!out) {
        EM_printf("%s", "[ruru](via STK): we warned you...\n");
        return true;
    }
    // The output is set to 0 before the toolkit runs, so silence remains if there is no voice or
    // its tick does not finish.
    Instrument* in = voice_of<Instrument>(self);
    *out = 0.0f;
    // A body response read in chunks reads its file while it plays.
    if (in) contained(in->name, [&] { *out = static_cast<SAMPLE>(in->toolkit->tick()); });
    return true;
}

bool answer_true(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }
bool answer_false(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return false; }

Stk_Sink* begin_instrument(Stk_Sink* env, const char* name, const char* parent, f_ctor ctor, f_pmsg pmsg)
{
    return stk_ugen_begin(env, name, parent, ctor, free_voice, tick_voice, pmsg);
}

} // namespace rr_stk

namespace {

using namespace rr_stk;

// The base holds no instrument: a subclass's constructor stores its own.
void Instrmnt_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_set_member_ptr(self, Instrmnt_offset_data, nullptr); }

void Instrmnt_ctrl_noteOn(Instrument& in, double amplitude)
{
    // Sends the kept frequency again with the same loop correction as set_frequency, so both paths
    // give one pitch.
    in.toolkit->noteOn(loop_tuned(in.freq, in.loop_extra), within(in.name, "noteOn", amplitude, in.most_amplitude));
}
void Instrmnt_ctrl_noteOff(Instrument& in, double amplitude) { in.toolkit->noteOff(amplitude); }

double Instrmnt_ctrl_freq(Instrument& in, double f)
{
    set_frequency(in, f);
    // Returns the frequency in use, not the one asked for: -5 gives 220.
    return in.freq;
}
double Instrmnt_cget_freq(Instrument& in) { return in.freq; }

// The number and value pass unchanged (not scaled by 128).
void Instrmnt_ctrl_controlChange(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Arguments are taken in the order they are registered, the integer first.
    const t_RRINT number = GET_NEXT_INT(args);
    const double value = narrow(GET_NEXT_FLOAT(args));
    if (Instrument* in = voice_of<Instrument>(self); in && finite_argument(in->name, value))
        contained(in->name, [&] { control_change(*in, number, value); });
}

} // namespace

bool import_stk_instrument(Stk_Sink* env)
{
    // No destructor here, because the base stores a null pointer; begin_instrument gives the
    // voices free_voice.
    Stk_Class c(env, stk_ugen_begin(env, "StkInstrument", "UGen", Instrmnt_ctor, nullptr, tick_voice, answer_true));
    c.state("Instrmnt", &Instrmnt_offset_data);
    action_member(c, "noteOn", action<Instrument, Instrmnt_ctrl_noteOn>);
    action_member(c, "noteOff", action<Instrument, Instrmnt_ctrl_noteOff>);
    float_control<Instrument, Instrmnt_ctrl_freq, Instrmnt_cget_freq>(c, "freq");
    c.mfun("void", "controlChange", Instrmnt_ctrl_controlChange, {{"int", "ctrl"}, {"float", "value"}});
    return c.end();
}
