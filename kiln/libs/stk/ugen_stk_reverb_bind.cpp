// Bindings of the module "stk" for the reverberators JCRev, NRev and PRCRev
// and the pitch shifter PitShift, whose sound is the system toolkit's. The
// toolkit's errors stop here: a class that cannot be made stays silent.
#include <cmath>
#include <cstdio>
#include <exception>

#include <stk/JCRev.h>
#include <stk/NRev.h>
#include <stk/PRCRev.h>
#include <stk/PitShift.h>

#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ugen_stk_common.h"
#include "ugen_stk_effects.h"
#include "ugen_stk_import.h"

t_RRUINT JCRev_offset_data = RR_INVALID_OFFSET;
t_RRUINT NRev_offset_data = RR_INVALID_OFFSET;
t_RRUINT PRCRev_offset_data = RR_INVALID_OFFSET;
t_RRUINT PitShift_offset_data = RR_INVALID_OFFSET;

namespace {

using rr_stk::finite_setter;
using rr_stk::narrow;

// A toolkit effect whose mix the bindings store as given (the toolkit's own
// setter would clamp it).
template <class Base>
class Mixed : public Base {
public:
    using Base::Base;
    void store_mix(float mix) { this->effectMix_ = mix; }
    float mix() const { return static_cast<float>(this->effectMix_); }
};

// The pitch shifter with its tap rate in reach of the bindings.
class Shifter : public Mixed<stk::PitShift> {
public:
    // The shift that programs see is 1 - rate; a shift of exactly 1 stops
    // the taps with the first at 512 samples.
    void set_shift(float shift)
    {
        if (shift == 1.0f) {
            rate_ = 0.0;
            delay_[0] = 512.0;
        } else {
            rate_ = 1.0 - shift;
        }
    }
    float shift() const { return static_cast<float>(1.0 - rate_); }
};

// Each tick the shifter's taps move by the rate and wrap over a 5000-sample
// line one length at a time: rates beyond one length per tick would spin
// that wrap many times, and a rate that is not a number forever.
constexpr float k_longest_rate = 5000.0f;

float bounded_shift(float shift)
{
    float used = shift;
    if (shift != shift) used = 0.0f;
    else if (1.0f - shift > k_longest_rate) used = 1.0f - k_longest_rate;
    else if (shift - 1.0f > k_longest_rate) used = 1.0f + k_longest_rate;
    if (used != shift)
        rr_stk::warnf("PitShift", "shift(%g) out of range ... using %g!", static_cast<double>(shift), static_cast<double>(used));
    return used;
}

template <class T, t_RRUINT* Offset>
T* fx_of(Ruru_Object* self)
{
    return rr_stk_object<T>(self, *Offset);
}

// Makes the toolkit object; on any error the member stays null.
template <class T, t_RRUINT* Offset, class... Args>
void fx_ctor_with(Ruru_Object* self, Args... args)
{
    rr_set_member_ptr(self, *Offset, nullptr);
    try {
        rr_native_make<T>(self, *Offset, args...);
    } catch (const std::exception& e) {
        rr_set_member_ptr(self, *Offset, nullptr);
        EM_printf("[ruru](via STK): %s\n", e.what());
    } catch (...) {
        rr_set_member_ptr(self, *Offset, nullptr);
    }
}

template <class T, t_RRUINT* Offset>
void reverb_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    fx_ctor_with<T, Offset>(self, 4.0);
}

template <class T, t_RRUINT* Offset>
void fx_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    rr_native_free<T>(self, *Offset);
}

template <class T, t_RRUINT* Offset>
bool fx_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    T* fx = fx_of<T, Offset>(self);
    *out = fx ? static_cast<SAMPLE>(fx->tick(in)) : 0.0f;
    return true;
}

bool fx_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }

template <class T, t_RRUINT* Offset>
void reverb_ctrl_mix(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float m = narrow(GET_NEXT_FLOAT(args));
    if (T* fx = fx_of<T, Offset>(self)) {
        fx->store_mix(m);
        ret->v_float = fx->mix();
    }
}

template <class T, t_RRUINT* Offset>
void fx_cget_mix(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (T* fx = fx_of<T, Offset>(self)) ret->v_float = fx->mix();
}

template <class T, t_RRUINT* Offset>
void reverb_clear(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    if (T* fx = fx_of<T, Offset>(self)) fx->clear();
}

using JC = Mixed<stk::JCRev>;
using N = Mixed<stk::NRev>;
using PRC = Mixed<stk::PRCRev>;

void PitShift_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    fx_ctor_with<Shifter, &PitShift_offset_data>(self);
    if (Shifter* s = fx_of<Shifter, &PitShift_offset_data>(self)) s->store_mix(0.5f);
}

void PitShift_ctrl_shift(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float shift = bounded_shift(narrow(GET_NEXT_FLOAT(args)));
    if (Shifter* s = fx_of<Shifter, &PitShift_offset_data>(self)) {
        s->set_shift(shift);
        ret->v_float = s->shift();
    }
}

void PitShift_cget_shift(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Shifter* s = fx_of<Shifter, &PitShift_offset_data>(self)) ret->v_float = s->shift();
}

void PitShift_ctrl_effectMix(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float m = rr_stk::clamp_effect_mix("PitShift", narrow(GET_NEXT_FLOAT(args)));
    if (Shifter* s = fx_of<Shifter, &PitShift_offset_data>(self)) {
        s->store_mix(m);
        ret->v_float = s->mix();
    }
}

template <class T, t_RRUINT* Offset>
bool import_reverb(Stk_Sink* env, const char* name, bool has_clear)
{
    Stk_Class c(env, stk_ugen_begin(env, name, "UGen", reverb_ctor<T, Offset>, fx_dtor<T, Offset>,
                                         fx_tick<T, Offset>, fx_pmsg));
    c.state(name, Offset)
        .mfun("float", "mix", finite_setter<reverb_ctrl_mix<T, Offset>, fx_cget_mix<T, Offset>>, {{"float", "value"}})
        .mfun("float", "mix", fx_cget_mix<T, Offset>);
    if (has_clear) c.mfun("void", "clear", reverb_clear<T, Offset>);
    return c.end();
}

} // namespace

// The toolkit's classes compute at the module's rate.
void rr_stk_set_toolkit_rate(float rate) { stk::Stk::setSampleRate(rate); }

bool import_stk_jcrev(Stk_Sink* env) { return import_reverb<JC, &JCRev_offset_data>(env, "JCRev", false); }
bool import_stk_nrev(Stk_Sink* env) { return import_reverb<N, &NRev_offset_data>(env, "NRev", true); }
bool import_stk_prcrev(Stk_Sink* env) { return import_reverb<PRC, &PRCRev_offset_data>(env, "PRCRev", true); }

bool import_stk_pitshift(Stk_Sink* env)
{
    constexpr t_RRUINT* off = &PitShift_offset_data;
    Stk_Class c(env, stk_ugen_begin(env, "PitShift", "UGen", PitShift_ctor, fx_dtor<Shifter, off>,
                                         fx_tick<Shifter, off>, fx_pmsg));
    c.state("PitShift", off)
        .mfun("float", "shift", PitShift_ctrl_shift, {{"float", "value"}})
        .mfun("float", "shift", PitShift_cget_shift)
        .mfun("float", "mix", finite_setter<PitShift_ctrl_effectMix, fx_cget_mix<Shifter, off>>, {{"float", "value"}})
        .mfun("float", "mix", fx_cget_mix<Shifter, off>)
        .mfun("float", "effectMix", finite_setter<PitShift_ctrl_effectMix, fx_cget_mix<Shifter, off>>, {{"float", "value"}})
        .mfun("float", "effectMix", fx_cget_mix<Shifter, off>);
    return c.end();
}
