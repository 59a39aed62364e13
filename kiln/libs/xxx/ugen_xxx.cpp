// Module "xxx": the basic unit generators (multi-channel and stereo bases,
// dac/adc, pan, mix, gain, noise, impulse, step, rectifiers) and its query.
#include "ugen_xxx.h"

#include <cmath>

#include "ruru_env.h"
#include "ruru_native_class.h"
#include "ruru_string.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"
#include "ugen_xxx_delayp.h"
#include "ugen_xxx_dyno.h"
#include "ugen_xxx_lisa.h"
#include "ugen_xxx_noise.h"

namespace rr_xxx {
// The 44100 holds only until xxx_query copies the real rate in. delayp_ctor reads it for each new
// DelayP, so a later change does not resize lines that already exist.
t_RRUINT g_srate = 44100;
} // namespace rr_xxx

// These three are filled through the addresses given to mvar in import_multi_and_stereo. Until
// then they hold the marker that has_stereo_members tests for, so the functions outside the class
// can tell that no such member exists.
t_RRUINT stereo_offset_left = RR_INVALID_OFFSET;
t_RRUINT stereo_offset_right = RR_INVALID_OFFSET;
t_RRUINT stereo_offset_pan = RR_INVALID_OFFSET;

namespace {

// One offset per class with native state. The class's state call in its import function receives
// the address, and the accessors, constructors and destructors below use the value, so a class
// must be registered before any object of it is made.
t_RRUINT cnoise_offset_data = RR_INVALID_OFFSET;
t_RRUINT impulse_offset_data = RR_INVALID_OFFSET;
t_RRUINT step_offset_data = RR_INVALID_OFFSET;
t_RRUINT delayp_offset_data = RR_INVALID_OFFSET;

// The stereo members exist only in objects of a class this module
// registered; the machine also runs the stereo constructor on roots whose
// type may come from elsewhere.
bool has_stereo_members(const Ruru_Object* self)
{
    // The marker is tested before the sum, so it never enters the arithmetic. The whole word must
    // fit: with 8-byte words, a member at offset 16 needs an object of at least 24 bytes.
    for (t_RRUINT offset : {stereo_offset_left, stereo_offset_right, stereo_offset_pan})
        if (offset == RR_INVALID_OFFSET || self->size < offset + sz_WORD) return false;
    return true;
}

// --- UGen_Multi and UGen_Stereo -------------------------------------------------------

void multi_cget_chan(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT which = GET_NEXT_INT(args);
    Ruru_UGen* u = ugen_of(self);
    // The sign is checked before the cast, because the channel count is unsigned. With two
    // channels, 0 and 1 give a channel while 2 and -1 give null; an object without channels gives
    // null for every index.
    const bool inside = which >= 0 && static_cast<t_RRUINT>(which) < u->m_multi_chan_size;
    ret->v_object = inside ? u->m_multi_chan[which] : nullptr;
}

void stereo_ctrl_pan(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The answer is the clamped pan, so a program that passes 3.0 gets 1.0 back.
    ret->v_float = stereo_set_pan(self, GET_NEXT_FLOAT(args));
}

void stereo_cget_pan(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // No has_stereo_members check is needed here: the method is registered on UGen_Stereo itself,
    // whose objects carry the member.
    ret->v_float = rr_member_float(self, stereo_offset_pan);
}

// --- Noise and CNoise ---------------------------------------------------------------------

bool noise_tick(Ruru_Object*, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = rr_white_sample(rr_random());
    return true;
}

CNoise_Data* cnoise(Ruru_Object* self) { return rr_native_state<CNoise_Data>(self, cnoise_offset_data); }

// Make and free must name the same type and the same offset as the state registered in
// import_cnoise; the pairs further down follow the same rule.
void cnoise_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<CNoise_Data>(self, cnoise_offset_data); }
void cnoise_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<CNoise_Data>(self, cnoise_offset_data); }

bool cnoise_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = cnoise(self)->tick();
    return true;
}

void cnoise_ctrl_mode(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* name = GET_NEXT_STRING(args);
    // A null string leaves the mode as it was.
    if (name) cnoise(self)->set_mode(name->str.c_str());
    // The answer is the argument itself, null included, and does not show what set_mode made of
    // it.
    ret->v_string = name;
}

void cnoise_ctrl_fprob(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = cnoise(self)->set_fprob(GET_NEXT_FLOAT(args));
}

// --- Impulse and Step -----------------------------------------------------------------------

struct Impulse_Data {
    // Reading next() on a new Impulse gives 1, yet nothing sounds, because the output depends on
    // the pending flag.
    SAMPLE value = 1.0f;
    // True from a next(float) call until the following tick has put the value out.
    bool pending = false;
};

struct Step_Data {
    // A new Step therefore puts out a constant 1 before any call of next.
    SAMPLE value = 1.0f;
};

Impulse_Data* impulse(Ruru_Object* self) { return rr_native_state<Impulse_Data>(self, impulse_offset_data); }
Step_Data* step(Ruru_Object* self) { return rr_native_state<Step_Data>(self, step_offset_data); }

void impulse_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Impulse_Data>(self, impulse_offset_data); }
void impulse_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Impulse_Data>(self, impulse_offset_data); }

// Puts the value out for exactly one sample per request: after next(0.5) the ticks give 0.5, 0, 0
// and so on.
bool impulse_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    Impulse_Data* d = impulse(self);
    *out = d->pending ? d->value : 0.0f;
    // Only the flag is cleared. The value stays, so next() still reports the last level after it
    // has sounded.
    d->pending = false;
    return true;
}

void impulse_ctrl_next(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Impulse_Data* d = impulse(self);
    // A second call before the next tick replaces the first value; requests are not queued or
    // added up.
    d->value = static_cast<SAMPLE>(GET_NEXT_FLOAT(args));
    d->pending = true;
    // Answers the value as stored, after the conversion to SAMPLE.
    ret->v_float = d->value;
}

void impulse_cget_next(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = impulse(self)->value;
}

void step_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Step_Data>(self, step_offset_data); }
void step_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Step_Data>(self, step_offset_data); }

// Unlike impulse_tick, this leaves its state alone, so the level holds until next(float) changes
// it.
bool step_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = step(self)->value;
    return true;
}

void step_ctrl_next(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The assignments run from right to left, so the answer is the level after its conversion to
    // SAMPLE.
    ret->v_float = step(self)->value = static_cast<SAMPLE>(GET_NEXT_FLOAT(args));
}

void step_cget_next(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = step(self)->value; }

// --- rectifiers -------------------------------------------------------------------------------

bool halfrect_tick(Ruru_Object*, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = in >= 0 ? in : 0.0f;
    return true;
}

// -0.3 becomes 0.3 and NaN stays NaN, whereas halfrect_tick turns NaN into 0 because its
// comparison fails.
bool fullrect_tick(Ruru_Object*, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = std::fabs(in);
    return true;
}

// --- DelayP -----------------------------------------------------------------------------------

DelayP_Data* delayp(Ruru_Object* self) { return rr_native_state<DelayP_Data>(self, delayp_offset_data); }

// The machine's time: the calling shred's machine, else the process's one.
double machine_now(Ruru_VM_Shred* shred)
{
    // Either the shred or its machine reference may be null; both cases fall back to the global
    // machine.
    Ruru_VM* vm = shred && shred->vm_ref ? shred->vm_ref : g_vm;
    // Without a machine or a scheduler the time is 0, which set_delay then takes as the start of
    // the glide.
    return vm && vm->shreduler() ? vm->shreduler()->now_system : 0.0;
}

void delayp_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // The first length is two seconds, 88200 cells at a rate of 44100. If the buffer cannot be
    // allocated the state still exists, with length 0.
    rr_native_make<DelayP_Data>(self, delayp_offset_data, static_cast<t_RRINT>(2 * rr_xxx::g_srate));
}

void delayp_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<DelayP_Data>(self, delayp_offset_data); }

// The graph stamps a node with the time of the sample it computes.
bool delayp_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    // set_delay computed the end of the glide from machine_now, and tick compares it with this
    // node time, so both must count samples on the same scale. Without a buffer the result is
    // false and the output is left unwritten.
    return delayp(self)->tick(in, ugen_of(self)->m_time, out);
}

// Accepts any message and does nothing with it.
bool delayp_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }

void delayp_ctrl_delay(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    DelayP_Data* d = delayp(self);
    // The call comes first, then the read of last_delay. Success answers the delay used at the
    // previous sample, not the target: a new DelayP asked for 100 answers 0, since its glide has
    // not begun. A refusal also answers 0.
    ret->v_dur = d->set_delay(GET_NEXT_DUR(args), machine_now(shred)) ? d->last_delay : 0.0;
}

void delayp_cget_delay(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // During a glide this value moves from sample to sample towards the target.
    ret->v_dur = delayp(self)->last_delay;
}

void delayp_ctrl_window(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // A negative or non-finite window is ignored, and the answer is then the old one.
    ret->v_dur = delayp(self)->set_window(GET_NEXT_DUR(args));
}

void delayp_cget_window(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = delayp(self)->window;
}

void delayp_ctrl_max(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The length is rounded, so 100.7 gives 101. A real change discards the sound held in the
    // line; a refused one answers the old length.
    ret->v_dur = delayp(self)->set_max(GET_NEXT_DUR(args));
}

void delayp_cget_max(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = delayp(self)->length;
}

// --- registration -------------------------------------------------------------------------

// A class with no members of its own.
bool import_plain(Ruru_Env* env, const char* name, const char* parent, f_tick tick, t_RRUINT ins = RR_AS_PARENT,
                  t_RRUINT outs = RR_AS_PARENT, Ruru_Type** type = nullptr)
{
    // No constructor, destructor or message handler is passed. Channel counts that the caller
    // leaves out default to RR_AS_PARENT.
    Ruru_Class_Import c(env, rr_ugen_begin(env, name, parent, nullptr, nullptr, tick, nullptr, ins, outs));
    // The type is handed out before end has reported success, so callers may use it only when this
    // function returns true.
    if (type) *type = c.type();
    return c.end();
}

bool import_multi_and_stereo(Ruru_Env* env)
{
    // The last argument sets the inputs to 0; the outputs keep their default.
    Ruru_Class_Import multi(env, rr_ugen_begin(env, "UGen_Multi", "UGen", multi_ctor, nullptr, nullptr, nullptr, 0));
    multi.mfun("UGen", "chan", multi_cget_chan, {{"int", "which"}});
    // UGen_Multi must be complete before UGen_Stereo names it as its parent.
    if (!multi.end()) return false;

    Ruru_Class_Import stereo(env, rr_ugen_begin(env, "UGen_Stereo", "UGen_Multi", stereo_ctor, nullptr, nullptr, nullptr,
                                              2, 2));
    // The offsets recorded here are what stereo_ctor and stereo_set_pan work with. The name pan is
    // registered twice: with an argument it sets, without one it reads.
    stereo.mvar("UGen", "left", &stereo_offset_left)
        .mvar("UGen", "right", &stereo_offset_right)
        .mvar("float", "@pan", &stereo_offset_pan)
        .mfun("float", "pan", stereo_ctrl_pan, {{"float", "val"}})
        .mfun("float", "pan", stereo_cget_pan);
    return stereo.end();
}

bool import_cnoise(Ruru_Env* env)
{
    Ruru_Class_Import c(env, rr_ugen_begin(env, "CNoise", "UGen", cnoise_ctor, cnoise_dtor, cnoise_tick));
    // Both methods only set; there is no form without an argument to read the mode or the
    // probability back.
    c.state<CNoise_Data>("cnoise", &cnoise_offset_data)
        .mfun("string", "mode", cnoise_ctrl_mode, {{"string", "mode"}})
        .mfun("float", "fprob", cnoise_ctrl_fprob, {{"float", "fprob"}});
    return c.end();
}

// Impulse and Step: a level set by next(float), read by next().
template <class Level>
bool import_level(Ruru_Env* env, const char* name, const char* prefix, f_ctor ctor, f_dtor dtor, f_tick tick,
                  f_mfun ctrl, f_mfun cget, t_RRUINT* offset)
{
    Ruru_Class_Import c(env, rr_ugen_begin(env, name, "UGen", ctor, dtor, tick));
    // Level must be the type that the given constructor and destructor make and free, and offset
    // the variable they read.
    c.state<Level>(prefix, offset).mfun("float", "next", ctrl, {{"float", "next"}}).mfun("float", "next", cget);
    return c.end();
}

bool import_delayp(Ruru_Env* env)
{
    // The channel counts are left at their defaults.
    Ruru_Class_Import c(env, rr_ugen_begin(env, "DelayP", "UGen", delayp_ctor, delayp_dtor, delayp_tick, delayp_pmsg));
    c.state<DelayP_Data>("delayp", &delayp_offset_data)
        .mfun("dur", "delay", delayp_ctrl_delay, {{"dur", "delay"}})
        .mfun("dur", "delay", delayp_cget_delay)
        .mfun("dur", "window", delayp_ctrl_window, {{"dur", "window"}})
        .mfun("dur", "window", delayp_cget_window)
        .mfun("dur", "max", delayp_ctrl_max, {{"dur", "max"}})
        .mfun("dur", "max", delayp_cget_max);
    return c.end();
}

} // namespace

// Empty, but needed as the constructor registered for UGen_Multi and called by ready_root.
void multi_ctor(Ruru_Object*, void*, Ruru_VM_Shred*) {}

void stereo_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    if (!has_stereo_members(self)) return;
    Ruru_UGen* u = ugen_of(self);
    // An object without channels serves as its own left and right.
    Ruru_Object* left = u;
    Ruru_Object* right = u;
    if (u->m_multi_chan_size) {
        left = u->m_multi_chan[0];
        // With a single channel, both sides name that channel.
        right = u->m_multi_chan_size > 1 ? u->m_multi_chan[1] : u->m_multi_chan[0];
    }
    rr_set_member_ptr(self, stereo_offset_left, left);
    rr_set_member_ptr(self, stereo_offset_right, right);
}

double stereo_set_pan(Ruru_Object* self, double p)
{
    // NaN is tested first, because both comparisons are false for it and it would pass through
    // unclamped.
    p = std::isnan(p) ? 0.0 : p > 1 ? 1.0 : p < -1 ? -1.0 : p;
    // The clamped value is returned even when there is nowhere to store it.
    if (!has_stereo_members(self)) return p;
    rr_set_member_float(self, stereo_offset_pan, p);
    auto* left = static_cast<Ruru_UGen*>(rr_member_ptr(self, stereo_offset_left));
    auto* right = static_cast<Ruru_UGen*>(rr_member_ptr(self, stereo_offset_right));
    // At 0.25 the left factor is 0.75 and the right 1; at -0.4 the left is 1 and the right 0.6. In
    // the centre both stay at 1.
    if (left) left->m_pan = static_cast<SAMPLE>(p >= 0 ? 1 - p : 1);
    if (right) right->m_pan = static_cast<SAMPLE>(p <= 0 ? 1 + p : 1);
    return p;
}

namespace {

// The machine's dac and adc roots get what a program's stereo object gets.
void ready_root(Ruru_Object* root)
{
    // Null arguments and a null shred will do, since neither constructor reads them.
    stereo_ctor(root, nullptr, nullptr);
    multi_ctor(root, nullptr, nullptr);
}

} // namespace

// Registers the classes parents first and returns 0 at the first failure; what was registered
// before that point is not undone here.
t_RRUINT xxx_query(Ruru_DL_Query* query)
{
    query->setname(query, "xxx");
    rr_xxx::g_srate = rr_query_srate(query);
    // Samples per millisecond, 44.1 at 44100; dividing by an integer 1000 would lose the fraction.
    // Dyno's presets depend on it, so it is set before that class can be used.
    Dyno_Data::ms = rr_xxx::g_srate / 1000.0;
    Ruru_Env* env = Ruru_Env::instance();
    rr_register_deprecates(env, {{"dac", "DAC"},
                                 {"adc", "ADC"},
                                 {"pan2", "Pan2"},
                                 {"mix2", "Mix2"},
                                 {"gain", "Gain"},
                                 {"noise", "Noise"},
                                 {"cnoise", "CNoise"},
                                 {"impulse", "Impulse"},
                                 {"step", "Step"},
                                 {"halfrect", "HalfRect"},
                                 {"fullrect", "FullRect"},
                                 {"zerox", "ZeroX"},
                                 {"delayp", "DelayP"}});

    // Comes first because DAC, ADC, Pan2 and Mix2 all name UGen_Stereo as their parent.
    if (!import_multi_and_stereo(env)) return 0;
    Ruru_Type* dac = nullptr;
    Ruru_Type* adc = nullptr;
    if (!import_plain(env, "DAC", "UGen_Stereo", nullptr, 2, 2, &dac)) return 0;
    // Published only after the import succeeded, so the global never names a class whose
    // registration failed.
    g_t_dac = dac;
    if (!import_plain(env, "ADC", "UGen_Stereo", nullptr, 0, 2, &adc)) return 0;
    g_t_adc = adc;
    // Set once the stereo offsets exist, so that stereo_ctor finds the members in the roots.
    g_root_ugen_ctor = ready_root;
    // The chain stops at the first import that fails. Pan2, Mix2 and Gain pass no tick function of
    // their own.
    if (!import_plain(env, "Pan2", "UGen_Stereo", nullptr, 2, 2) ||
        !import_plain(env, "Mix2", "UGen_Stereo", nullptr, 2, 2) || !import_plain(env, "Gain", "UGen", nullptr) ||
        !import_plain(env, "Noise", "UGen", noise_tick) || !import_cnoise(env))
        return 0;
    if (!import_level<Impulse_Data>(env, "Impulse", "impulse", impulse_ctor, impulse_dtor, impulse_tick,
                                    impulse_ctrl_next, impulse_cget_next, &impulse_offset_data) ||
        !import_level<Step_Data>(env, "Step", "step", step_ctor, step_dtor, step_tick, step_ctrl_next, step_cget_next,
                                 &step_offset_data))
        return 0;
    if (!import_plain(env, "HalfRect", "UGen", halfrect_tick) || !import_plain(env, "FullRect", "UGen", fullrect_tick))
        return 0;
    if (!import_delayp(env) || !import_dyno(env)) return 0;
    // The sampler's result becomes the module's, so its failure is reported even though every
    // class above is registered.
    return lisa_query(query);
}
