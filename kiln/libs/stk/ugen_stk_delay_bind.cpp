// Bindings of the module "stk" for Delay, DelayA and DelayL: the delay in
// samples and the line's maximum, which programs may change at any time.
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ugen_stk_common.h"
#include "ugen_stk_delay.h"
#include "ugen_stk_delay_size.h"
#include "ugen_stk_import.h"

// Gives programs the members delay and max on three delay lines, with one set of templates serving
// all three classes. Each import function picks an offset variable, a line class and a rounding
// choice. The constructor stores the native line in the object, and the tick and members fetch it
// again through that offset, so import has to come before objects are made. Setters return what
// the line holds after the call, which may differ from what was asked.
t_RRUINT Delay_offset_data = RR_INVALID_OFFSET;
t_RRUINT DelayA_offset_data = RR_INVALID_OFFSET;
t_RRUINT DelayL_offset_data = RR_INVALID_OFFSET;

namespace {

// The parameter is the address of the offset variable, not its value: the variable starts as
// RR_INVALID_OFFSET, so it has to be read at each call.
template <t_RRUINT* Offset>
rr_stk::Delay* line_of(Ruru_Object* self)
{
    return rr_stk_object<rr_stk::Delay>(self, *Offset);
}

template <t_RRUINT* Offset, class Line>
void line_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // DelayA starts at half a sample, where the other two start at zero; all three start with a
    // maximum of 4096 samples.
    rr_native_make<Line>(self, *Offset, std::is_same_v<Line, rr_stk::DelayA> ? 0.5f : 0.0f, 4096L);
}

template <t_RRUINT* Offset>
void line_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    rr_native_free<rr_stk::Delay>(self, *Offset);
}

template <t_RRUINT* Offset>
bool line_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    // An object without a line gives silence.
    rr_stk::Delay* d = line_of<Offset>(self);
    *out = d ? d->tick(in) : 0.0f;
    return true;
}

bool line_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return false; }

// Delay takes the nearest whole sample; the interpolating lines the value.
template <t_RRUINT* Offset, bool Whole>
void line_ctrl_delay(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double d = GET_NEXT_DUR(args);
    rr_stk::Delay* line = line_of<Offset>(self);
    if (!line) return;
    // Adding 0.5 before the cut gives the nearest whole sample: 2.4 becomes 2.9 and then 2, while
    // 2.5 becomes 3. With Whole false, 2.4 goes to the line as it is.
    line->setDelay(rr_stk::narrow(Whole ? std::trunc(d + 0.5) : d));
    ret->v_float = line->delay();
}

template <t_RRUINT* Offset>
void line_cget_delay(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (rr_stk::Delay* line = line_of<Offset>(self)) ret->v_float = line->delay();
}

template <t_RRUINT* Offset>
void line_ctrl_max(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double m = GET_NEXT_DUR(args);
    rr_stk::Delay* line = line_of<Offset>(self);
    if (!line) return;
    // The 1.5 is half a sample for rounding plus one sample more: a request for 100 gives
    // floor(101.5) = 101.
    const long max = rr_stk_delay_size("Delay", "max", m, 1.5);
    if (!line->resize(max))
        EM_printf("[ruru](via STK): Delay: no memory for a line of %ld samples ... keeping %ld!\n", max,
                  line->max_delay());
    // Read back from the line, so after a failed resize the program sees the old maximum.
    ret->v_float = static_cast<double>(line->max_delay());
}

template <t_RRUINT* Offset>
void line_cget_max(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (rr_stk::Delay* line = line_of<Offset>(self)) ret->v_float = static_cast<double>(line->max_delay());
}

template <t_RRUINT* Offset, class Line, bool Whole>
bool import_line(Stk_Sink* env, const char* name)
{
    const Ruru_Name_Pairs value = {{"dur", "value"}};
    Stk_Class c(env, stk_ugen_begin(env, name, "UGen", line_ctor<Offset, Line>, line_dtor<Offset>,
                                         line_tick<Offset>, line_pmsg));
    c.state(name, Offset)
        .mfun("dur", "delay", line_ctrl_delay<Offset, Whole>, value)
        .mfun("dur", "delay", line_cget_delay<Offset>)
        .mfun("dur", "max", line_ctrl_max<Offset>, value)
        .mfun("dur", "max", line_cget_max<Offset>);
    return c.end();
}

} // namespace

// Whole is true here alone; the other two lines keep the fraction of the delay.
bool import_stk_delay(Stk_Sink* env) { return import_line<&Delay_offset_data, rr_stk::Delay, true>(env, "Delay"); }
bool import_stk_delaya(Stk_Sink* env) { return import_line<&DelayA_offset_data, rr_stk::DelayA, false>(env, "DelayA"); }
bool import_stk_delayl(Stk_Sink* env) { return import_line<&DelayL_offset_data, rr_stk::DelayL, false>(env, "DelayL"); }
