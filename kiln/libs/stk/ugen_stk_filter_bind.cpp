// Bindings of the module "stk" for FilterStk, OnePole, OneZero, TwoPole,
// TwoZero and PoleZero: coefficient reads and writes, and the stored
// placements of the resonance and notch filters.
#include <cstdio>

#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ugen_stk_common.h"
#include "ugen_stk_filters.h"
#include "ugen_stk_import.h"

// Binds six script filter classes to one native record, a Stk_Filter, which the constructor makes
// and stores in the object at the class's offset. The address of that offset is a template
// argument, so one set of callbacks serves all six classes. Audio runs through filter_tick, and
// the setters change the coefficients it reads, either singly or as a placement worked out from
// stored values. A direct coefficient write leaves the stored frequency and radius alone, and the
// next placement may write over it. The import functions open a class, give it its offset, add the
// members and close it.
t_RRUINT FilterStk_offset_data = RR_INVALID_OFFSET;
t_RRUINT OnePole_offset_data = RR_INVALID_OFFSET;
t_RRUINT TwoPole_offset_data = RR_INVALID_OFFSET;
t_RRUINT OneZero_offset_data = RR_INVALID_OFFSET;
t_RRUINT TwoZero_offset_data = RR_INVALID_OFFSET;
t_RRUINT PoleZero_offset_data = RR_INVALID_OFFSET;

namespace {

using rr_stk::finite_setter;
using rr_stk::narrow;

// A filter and the placement its resonance or notch members keep.
struct Stk_Filter {
    rr_stk::Filter f;
    // Stored but not applied at construction: a new TwoPole or TwoZero passes its input unchanged
    // until a setter changes its coefficients.
    float frequency = 440.0f;
    float radius = 0.0f;
    // While on, a TwoPole placement also rewrites b[0]; while off, b[0] keeps its last value, even
    // a scale left by an earlier normalized placement.
    bool normalize = false;
};

// Offset is the address of the class's variable, not its value, so the offset is read at each call
// and may be filled in during registration. Callers test the result for null before using it.
template <t_RRUINT* Offset>
Stk_Filter* filter_of(Ruru_Object* self)
{
    return rr_stk_object<Stk_Filter>(self, *Offset);
}

// The constructor: a filter of the class's B feed-forward and A feedback
// coefficients, with its starting values.
template <t_RRUINT* Offset, void (*Init)(rr_stk::Filter&), int B, int A>
void filter_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    Stk_Filter* s = rr_native_make<Stk_Filter>(self, *Offset);
    // Has to come before Init: the assignment replaces the coefficients along with the counts, so
    // starting values written earlier would be lost.
    s->f = rr_stk::Filter(B, A);
    Init(s->f);
}

template <t_RRUINT* Offset>
void filter_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    rr_native_free<Stk_Filter>(self, *Offset);
}

template <t_RRUINT* Offset>
bool filter_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    // An object without a record gives silence rather than its input.
    Stk_Filter* s = filter_of<Offset>(self);
    *out = s ? s->f.tick(in) : 0.0f;
    return true;
}

template <bool Answer>
bool filter_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*)
{
    // The message itself is not looked at: FilterStk answers false to all of them, the other five
    // classes true.
    return Answer;
}

// Leaves the defaults of Filter, b[0] = 1 and the other terms 0, so samples come out as they went
// in.
void init_pass(rr_stk::Filter&) {}
void init_one_pole(rr_stk::Filter& f)
{
    // A smoother with gain 1 for a constant input, 0.1 / (1 - 0.9): a steady 1 gives 0.1, 0.19,
    // 0.271 and so on towards 1.
    f.b[0] = 0.1f;
    f.a[1] = -0.9f;
}
// The mean of the current and the last input: a constant passes at full level, while 1, -1, 1, -1
// cancels to 0 after the first sample.
void init_one_zero(rr_stk::Filter& f) { f.b[0] = f.b[1] = 0.5f; }

// Writes or reads one coefficient: b[K] when IsB, else a[K]. `Returns`
// off: the setter sets no result.
template <t_RRUINT* Offset, bool IsB, int K, bool Returns = true>
void coef_ctrl(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float v = narrow(GET_NEXT_FLOAT(args));
    if (Stk_Filter* s = filter_of<Offset>(self)) {
        (IsB ? s->f.b : s->f.a)[K] = v;
        if (Returns) ret->v_float = v;
    }
}

template <t_RRUINT* Offset, bool IsB, int K>
void coef_cget(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Reads the filter itself, so it also shows what a placement wrote: after a OnePole's pole is
    // set to 0.75, its b0 reads 0.25.
    if (Stk_Filter* s = filter_of<Offset>(self)) ret->v_float = (IsB ? s->f.b : s->f.a)[K];
}

// --- FilterStk ----------------------------------------------------------------------

void FilterStk_ctrl_coefs(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    EM_printf("%s", "FilterStk.coefs :: not implemented\n");
}

// --- OnePole ------------------------------------------------------------------------

void OnePole_ctrl_pole(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float p = narrow(GET_NEXT_FLOAT(args));
    if (Stk_Filter* s = filter_of<&OnePole_offset_data>(self)) {
        // Sets b[0] together with a[1] to hold the peak gain at 1: pole 0.5 gives b[0] = 0.5 and
        // a[1] = -0.5, pole -0.5 gives b[0] = 0.5 and a[1] = 0.5.
        rr_stk::set_one_pole(s->f, p);
        ret->v_float = -s->f.a[1];
    }
}

void OnePole_cget_pole(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The pole is not stored but derived from a[1], so writing a1 = -0.25 makes this read 0.25.
    if (Stk_Filter* s = filter_of<&OnePole_offset_data>(self)) ret->v_float = -s->f.a[1];
}

// --- OneZero ------------------------------------------------------------------------

double zero_of(const rr_stk::Filter& f) { return f.b[0] == 0.0f ? 0.0 : -f.b[1] / f.b[0]; }

void OneZero_ctrl_zero(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float z = narrow(GET_NEXT_FLOAT(args));
    if (Stk_Filter* s = filter_of<&OneZero_offset_data>(self)) {
        // Both branches are 1 / (1 + |z|), which keeps the peak gain at 1 and the divisor at 1 or
        // more. For z = 0.5 the coefficients are 2/3 and -1/3; for z = -1 they are 0.5 and 0.5.
        s->f.b[0] = z > 0.0f ? 1.0f / (1.0f + z) : 1.0f / (1.0f - z);
        s->f.b[1] = -z * s->f.b[0];
        // Worked back from the coefficients, as the getter does, so both agree after rounding.
        // zero_of answers 0 when b[0] is 0, which a direct write to b0 can cause.
        ret->v_float = zero_of(s->f);
    }
}

void OneZero_cget_zero(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Stk_Filter* s = filter_of<&OneZero_offset_data>(self)) ret->v_float = zero_of(s->f);
}

// --- TwoPole ------------------------------------------------------------------------

void place_resonance(Stk_Filter* s) { rr_stk::set_resonance(s->f, s->frequency, s->radius, s->normalize); }

void TwoPole_ctrl_freq(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float v = narrow(GET_NEXT_FLOAT(args));
    if (Stk_Filter* s = filter_of<&TwoPole_offset_data>(self)) {
        // Store first: place_resonance takes all three placement values from the record. With the
        // radius still 0, a[1] and a[2] come out as 0 and the frequency has no audible effect yet.
        s->frequency = v;
        place_resonance(s);
        ret->v_float = s->frequency;
    }
}

void TwoPole_ctrl_radius(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float v = narrow(GET_NEXT_FLOAT(args));
    if (Stk_Filter* s = filter_of<&TwoPole_offset_data>(self)) {
        s->radius = v;
        // Rewrites a[1] and a[2], dropping values set through a1 and a2. At frequency 0 and radius
        // 0.9 they become -1.8 and 0.81; with normalize on, b[0] becomes 0.01, which brings the
        // gain at the resonance to 0.01 / (1 - 1.8 + 0.81) = 1.
        place_resonance(s);
        ret->v_float = s->radius;
    }
}

void TwoPole_ctrl_norm(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Any nonzero number turns it on, and the result is then 1: norm set to 5 reads back as 1.
    const bool on = GET_NEXT_INT(args) != 0;
    if (Stk_Filter* s = filter_of<&TwoPole_offset_data>(self)) {
        s->normalize = on;
        place_resonance(s);
        ret->v_int = on ? 1 : 0;
    }
}

template <t_RRUINT* Offset, float Stk_Filter::*Field>
void placement_cget(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Gives the stored placement, not one derived from the coefficients, so it does not follow
    // direct coefficient writes.
    if (Stk_Filter* s = filter_of<Offset>(self)) ret->v_float = s->*Field;
}

void TwoPole_cget_norm(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Stk_Filter* s = filter_of<&TwoPole_offset_data>(self)) ret->v_int = s->normalize ? 1 : 0;
}

// --- TwoZero: its setters set no result ----------------------------------------------

template <float Stk_Filter::*Field>
void TwoZero_ctrl_placement(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const float v = narrow(GET_NEXT_FLOAT(args));
    if (Stk_Filter* s = filter_of<&TwoZero_offset_data>(self)) {
        s->*Field = v;
        // Rewrites b[0], b[1] and b[2] from both stored values, whichever one was set. Radius 1 at
        // frequency 0 first gives b[2] = 1 and b[1] = -2, then b[0] = 1 / (1 + 2 + 1) = 0.25
        // scales them to 0.25 and -0.5; the three sum to 0, so a constant input is removed.
        rr_stk::set_notch(s->f, s->frequency, s->radius);
    }
}

// --- PoleZero -----------------------------------------------------------------------

void PoleZero_ctrl_blockZero(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float p = narrow(GET_NEXT_FLOAT(args));
    if (Stk_Filter* s = filter_of<&PoleZero_offset_data>(self)) {
        // b[0] and b[1] cancel a constant input, and p sets how slowly the remainder dies away:
        // with p = 0.5 a steady 1 gives 1, 0.5, 0.25 and so on.
        s->f.b[0] = 1.0f;
        s->f.b[1] = -1.0f;
        s->f.a[1] = -p;
        ret->v_float = -s->f.a[1];
    }
}

void PoleZero_cget_blockZero(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Reads a[1] whoever wrote it, so after allpass is set to 0.25 this gives -0.25.
    if (Stk_Filter* s = filter_of<&PoleZero_offset_data>(self)) ret->v_float = -s->f.a[1];
}

void PoleZero_ctrl_allpass(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float c = narrow(GET_NEXT_FLOAT(args));
    if (Stk_Filter* s = filter_of<&PoleZero_offset_data>(self)) {
        // The feed-forward pair (c, 1) mirrors the feedback pair (1, c), which gives gain 1 at
        // every frequency while |c| is below 1. The equality of b[0] and a[1] is what makes it an
        // allpass; changing just one of them breaks it.
        s->f.b[0] = c;
        s->f.b[1] = 1.0f;
        s->f.a[1] = c;
        ret->v_float = s->f.b[0];
    }
}

const Ruru_Name_Pairs k_value = {{"float", "value"}};

// Opens a filter class with its four callbacks and hidden member; its
// filter has B feed-forward and A feedback coefficients.
template <t_RRUINT* Offset, void (*Init)(rr_stk::Filter&), bool Answer, int B, int A>
Stk_Sink* open_filter(Stk_Sink* env, const char* name)
{
    // B and A must cover the coefficients the class exposes, since tick skips terms beyond the
    // counts and a setter for such a term would change nothing heard. A includes a[0], so 1 means
    // no feedback.
    return stk_ugen_begin(env, name, "UGen", filter_ctor<Offset, Init, B, A>, filter_dtor<Offset>, filter_tick<Offset>,
                         filter_pmsg<Answer>);
}

// A coefficient's setter and getter under one name.
#define RR_COEF(c, Offset, name, IsB, K)                                                              \
    (c).mfun("float", name, finite_setter<coef_ctrl<Offset, IsB, K>, coef_cget<Offset, IsB, K>>, k_value) \
        .mfun("float", name, coef_cget<Offset, IsB, K>)

} // namespace

bool import_stk_filterstk(Stk_Sink* env)
{
    Stk_Class c(env, open_filter<&FilterStk_offset_data, init_pass, false, 1, 1>(env, "FilterStk"));
    c.state("FilterStk", &FilterStk_offset_data).mfun("string", "coefs", FilterStk_ctrl_coefs, {{"string", "value"}});
    return c.end();
}

bool import_stk_onepole(Stk_Sink* env)
{
    Stk_Class c(env, open_filter<&OnePole_offset_data, init_one_pole, true, 1, 2>(env, "OnePole"));
    c.state("OnePole", &OnePole_offset_data);
    RR_COEF(c, &OnePole_offset_data, "a1", false, 1);
    RR_COEF(c, &OnePole_offset_data, "b0", true, 0);
    // Setter and getter share a name and differ in their arguments: one takes k_value, the other
    // none.
    c.mfun("float", "pole", finite_setter<OnePole_ctrl_pole, OnePole_cget_pole>, k_value).mfun("float", "pole", OnePole_cget_pole);
    return c.end();
}

bool import_stk_twopole(Stk_Sink* env)
{
    // Three feedback coefficients because a[0] is counted: the working ones are a[1] and a[2].
    Stk_Class c(env, open_filter<&TwoPole_offset_data, init_pass, true, 1, 3>(env, "TwoPole"));
    c.state("TwoPole", &TwoPole_offset_data);
    RR_COEF(c, &TwoPole_offset_data, "a1", false, 1);
    RR_COEF(c, &TwoPole_offset_data, "a2", false, 2);
    RR_COEF(c, &TwoPole_offset_data, "b0", true, 0);
    c.mfun("float", "freq", finite_setter<TwoPole_ctrl_freq, placement_cget<&TwoPole_offset_data, &Stk_Filter::frequency>>, k_value)
        .mfun("float", "freq", placement_cget<&TwoPole_offset_data, &Stk_Filter::frequency>)
        .mfun("float", "radius", finite_setter<TwoPole_ctrl_radius, placement_cget<&TwoPole_offset_data, &Stk_Filter::radius>>, k_value)
        .mfun("float", "radius", placement_cget<&TwoPole_offset_data, &Stk_Filter::radius>)
        .mfun("int", "norm", TwoPole_ctrl_norm, {{"int", "value"}})
        .mfun("int", "norm", TwoPole_cget_norm);
    return c.end();
}

bool import_stk_onezero(Stk_Sink* env)
{
    Stk_Class c(env, open_filter<&OneZero_offset_data, init_one_zero, true, 2, 1>(env, "OneZero"));
    c.state("OneZero", &OneZero_offset_data);
    c.mfun("float", "zero", finite_setter<OneZero_ctrl_zero, OneZero_cget_zero>, k_value).mfun("float", "zero", OneZero_cget_zero);
    RR_COEF(c, &OneZero_offset_data, "b0", true, 0);
    RR_COEF(c, &OneZero_offset_data, "b1", true, 1);
    return c.end();
}

bool import_stk_twozero(Stk_Sink* env)
{
    Stk_Class c(env, open_filter<&TwoZero_offset_data, init_pass, true, 3, 1>(env, "TwoZero"));
    // Written out instead of using RR_COEF, because these coefficient setters need `Returns` off.
    c.state("TwoZero", &TwoZero_offset_data)
        .mfun("float", "b0", finite_setter<coef_ctrl<&TwoZero_offset_data, true, 0, false>, coef_cget<&TwoZero_offset_data, true, 0>>, k_value)
        .mfun("float", "b0", coef_cget<&TwoZero_offset_data, true, 0>)
        .mfun("float", "b1", finite_setter<coef_ctrl<&TwoZero_offset_data, true, 1, false>, coef_cget<&TwoZero_offset_data, true, 1>>, k_value)
        .mfun("float", "b1", coef_cget<&TwoZero_offset_data, true, 1>)
        .mfun("float", "b2", finite_setter<coef_ctrl<&TwoZero_offset_data, true, 2, false>, coef_cget<&TwoZero_offset_data, true, 2>>, k_value)
        .mfun("float", "b2", coef_cget<&TwoZero_offset_data, true, 2>)
        .mfun("float", "freq", finite_setter<TwoZero_ctrl_placement<&Stk_Filter::frequency>, placement_cget<&TwoZero_offset_data, &Stk_Filter::frequency>>, k_value)
        .mfun("float", "freq", placement_cget<&TwoZero_offset_data, &Stk_Filter::frequency>)
        .mfun("float", "radius", finite_setter<TwoZero_ctrl_placement<&Stk_Filter::radius>, placement_cget<&TwoZero_offset_data, &Stk_Filter::radius>>, k_value)
        .mfun("float", "radius", placement_cget<&TwoZero_offset_data, &Stk_Filter::radius>);
    return c.end();
}

bool import_stk_polezero(Stk_Sink* env)
{
    Stk_Class c(env, open_filter<&PoleZero_offset_data, init_pass, true, 2, 2>(env, "PoleZero"));
    c.state("PoleZero", &PoleZero_offset_data);
    RR_COEF(c, &PoleZero_offset_data, "a1", false, 1);
    RR_COEF(c, &PoleZero_offset_data, "b0", true, 0);
    RR_COEF(c, &PoleZero_offset_data, "b1", true, 1);
    // The allpass getter is the plain b[0] reader, so a write to b0 or blockZero changes what
    // allpass reads.
    c.mfun("float", "blockZero", finite_setter<PoleZero_ctrl_blockZero, PoleZero_cget_blockZero>, k_value)
        .mfun("float", "blockZero", PoleZero_cget_blockZero)
        .mfun("float", "allpass", finite_setter<PoleZero_ctrl_allpass, coef_cget<&PoleZero_offset_data, true, 0>>, k_value)
        .mfun("float", "allpass", coef_cget<&PoleZero_offset_data, true, 0>);
    return c.end();
}
