// Module "filter": FilterBasic and its resonant two-pole filters BPF, BRF,
// LPF, HPF and ResonZ; BiQuad and Teabox register from their own units.
#include "ugen_filter.h"

#include <cstdio>

#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_native_class.h"
#include "ugen_filter_import.h"
#include "ugen_filter_state.h"

// Registers the module's classes and runs five filters from one set of templates, picked by
// Filter_Kind. Objects derived from FilterBasic keep their record pointer at
// FilterBasic_offset_data: the base constructor clears it, a filter's constructor fills it and the
// base destructor frees the record. A control stores freq or Q and has filter_set_coefs recompute
// for the kind, and the tick passes each sample through that kind's function. filter_query sets
// the sample rate globals first, then registers FilterBasic, its five filters, BiQuad and Teabox
// in that order, stopping at the first failure.
t_RRUINT FilterBasic_offset_data = RR_INVALID_OFFSET;

namespace {

FilterState* state_of(Ruru_Object* self) { return rr_native_state<FilterState>(self, FilterBasic_offset_data); }

// --- FilterBasic: the abstract base --------------------------------------------------

void FilterBasic_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // Has to run before a subclass constructor, whose record pointer it would otherwise wipe out.
    rr_set_member_ptr(self, FilterBasic_offset_data, nullptr);
}

// Frees whichever record a subclass made: a filter's or a Teabox's.
void FilterBasic_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    rr_native_free<Filter_Record>(self, FilterBasic_offset_data);
}

bool FilterBasic_tick(Ruru_Object*, SAMPLE, SAMPLE*, Ruru_VM_Shred*)
{
    EM_printf("%s", "FilterBasic.tick() --> FitlerBasic is virtual!\n");
    return true;
}

bool FilterBasic_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return false; }

// The base's members change nothing and leave the result cleared.
void FilterBasic_member(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred*) {}

// --- the five filters, one instance of each template per kind -------------------------

template <Filter_Kind K>
void filter_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    FilterState* s = rr_native_make<FilterState>(self, FilterBasic_offset_data);
    // LPF and HPF start with Q at 1 but compute no coefficients here; BPF and BRF keep the
    // record's own defaults.
    if (K == Filter_Kind::lpf || K == Filter_Kind::hpf) s->Q = 1;
    if (K == Filter_Kind::resonz) {
        s->freq = 220;
        s->Q = 1;
        // With freq and Q both given above, the coefficients can be computed now instead of at the
        // first control call.
        filter_set_coefs(*s, K);
    }
}

template <Filter_Kind K>
bool filter_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    FilterState* s = state_of(self);
    if (!s) return false;
    // BPF and ResonZ share one tick; they differ in their starting values and in the kind given to
    // filter_set_coefs.
    if constexpr (K == Filter_Kind::bpf || K == Filter_Kind::resonz) *out = bpf_tick(*s, in);
    else if constexpr (K == Filter_Kind::brf) *out = brf_tick(*s, in);
    else if constexpr (K == Filter_Kind::lpf) *out = lpf_tick(*s, in);
    else *out = hpf_tick(*s, in);
    return true;
}

// freq and Q: store the value, recompute with the other one as stored, and
// return the value in force (LPF and HPF limit Q).
template <Filter_Kind K, double FilterState::*Field>
void filter_ctrl(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    FilterState* s = state_of(self);
    if (!s) return;
    s->*Field = GET_NEXT_FLOAT(args);
    // On a new ResonZ, freq(500) computes from 500 and Q 1; a following Q(2) computes from 500 and
    // 2.
    filter_set_coefs(*s, K);
    ret->v_float = s->*Field;
}

template <double FilterState::*Field>
void filter_cget(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (FilterState* s = state_of(self)) ret->v_float = s->*Field;
}

template <Filter_Kind K>
void filter_ctrl_set(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    FilterState* s = state_of(self);
    if (!s) return;
    // Each read moves on by one argument, so the order must match the freq, Q registered in
    // import_members. Both are stored before the single recompute, which therefore never pairs a
    // new freq with an old Q.
    s->freq = GET_NEXT_FLOAT(args);
    s->Q = GET_NEXT_FLOAT(args);
    filter_set_coefs(*s, K);
}

// LPF only: a value added to the next input sample, once.
void RLPF_ctrl_next(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    FilterState* s = state_of(self);
    if (!s) return;
    // A second call before the next tick replaces the value; the two are not summed.
    s->next = static_cast<SAMPLE>(GET_NEXT_FLOAT(args));
    s->next_pending = 1;
    ret->v_float = s->next;
}

void RLPF_cget_next(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Gives the last value set, and leaves next_pending as it is.
    if (FilterState* s = state_of(self)) ret->v_float = s->next;
}

// --- registration ----------------------------------------------------------------------

struct Filter_Class {
    const char* name;
    f_ctor ctor;
    f_tick tick;
    f_mfun ctrl_freq, cget_freq, ctrl_Q, cget_Q, ctrl_set;
    bool has_next; // LPF's next
};

template <Filter_Kind K>
constexpr Filter_Class filter_class(const char* name)
{
    return {name,
            filter_ctor<K>,
            filter_tick<K>,
            filter_ctrl<K, &FilterState::freq>,
            filter_cget<&FilterState::freq>,
            filter_ctrl<K, &FilterState::Q>,
            filter_cget<&FilterState::Q>,
            filter_ctrl_set<K>,
            K == Filter_Kind::lpf};
}

const Filter_Class k_filter_classes[] = {
    filter_class<Filter_Kind::bpf>("BPF"),
    filter_class<Filter_Kind::brf>("BRF"),
    filter_class<Filter_Kind::lpf>("LPF"),
    filter_class<Filter_Kind::hpf>("HPF"),
    filter_class<Filter_Kind::resonz>("ResonZ"),
};

void import_members(Ruru_Class_Import& c, const Filter_Class& f)
{
    c.mfun("float", "freq", f.ctrl_freq, {{"float", "val"}})
        .mfun("float", "freq", f.cget_freq)
        .mfun("float", "Q", f.ctrl_Q, {{"float", "val"}})
        .mfun("float", "Q", f.cget_Q)
        .mfun("void", "set", f.ctrl_set, {{"float", "freq"}, {"float", "Q"}});
}

bool import_filter_basic(Ruru_Env* env)
{
    Ruru_Class_Import c(env, rr_ugen_begin(env, "FilterBasic", "UGen", FilterBasic_ctor, FilterBasic_dtor,
                                         FilterBasic_tick, FilterBasic_pmsg));
    c.state("FilterBasic", &FilterBasic_offset_data);
    const f_mfun none = FilterBasic_member;
    // The null constructor and tick are not used: import_members reads only the five member
    // functions.
    import_members(c, {"FilterBasic", nullptr, nullptr, none, none, none, none, none, false});
    return c.end();
}

bool import_filter(Ruru_Env* env, const Filter_Class& f)
{
    // No destructor is given because FilterBasic_dtor frees the record; freeing it here too would
    // release it twice. No state is declared either, since the offset is the base's.
    Ruru_Class_Import c(env, rr_ugen_begin(env, f.name, "FilterBasic", f.ctor, nullptr, f.tick, FilterBasic_pmsg));
    import_members(c, f);
    if (f.has_next)
        c.mfun("float", "next", RLPF_ctrl_next, {{"float", "next"}}).mfun("float", "next", RLPF_cget_next);
    return c.end();
}

} // namespace

t_RRUINT filter_query(Ruru_DL_Query* query)
{
    query->setname(query, "filter");
    rr_filter::g_srate = rr_query_srate(query);
    // The numerator is 2 pi: at 44100 Hz the factor is about 0.00014248, so 440 Hz advances about
    // 0.0627 radians a sample.
    rr_filter::g_radians_per_sample = 6.283185307179586 / rr_filter::g_srate;

    Ruru_Env* env = Ruru_Env::instance();
    rr_register_deprecates(env, {{"filter", "Filter"},
                                 {"biquad", "BiQuad"},
                                 {"onepole", "OnePole"},
                                 {"onezero", "OneZero"},
                                 {"twopole", "TwoPole"},
                                 {"twozero", "TwoZero"},
                                 {"delay", "Delay"},
                                 {"delayl", "DelayL"},
                                 {"delaya", "DelayA"}});

    // Comes before the filters because they name FilterBasic as their parent and use its offset.
    if (!import_filter_basic(env)) return 0;
    for (const Filter_Class& c : k_filter_classes)
        if (!import_filter(env, c)) return 0;
    if (!import_biquad(env)) return 0;
    // The result is 1 only when every import succeeded; classes registered before a failure are
    // not withdrawn here.
    return import_teabox(env) ? 1 : 0;
}
