// Module "extract": FeatureCollector, Centroid, Flux, RMS, RollOff,
// AutoCorr, XCorr and ZeroX.
#include "uana_extract.h"

#include <algorithm>

#include "ruru_array.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_native_class.h"
#include "ruru_ugen.h"
#include "uana_extract_math.h"
#include "uana_lib_util.h"

// Registers a set of audio-analysis classes and supplies their callbacks, leaving the arithmetic
// to the compute functions and state types declared elsewhere. On a tock, a class reads the float
// values of its upstream analyzers and writes its result into the blob's own float array; the
// static compute forms run the same kind of calculation on arrays passed as arguments. Classes
// that keep state find it in the object through the offsets below, one per class and shared by its
// objects. extract_query hands these offsets to the registration, so it has to run before an
// object's constructor uses them.
t_RRUINT Flux_offset_data = RR_INVALID_OFFSET;
t_RRUINT RollOff_offset_percent = RR_INVALID_OFFSET;
t_RRUINT AutoCorr_offset_data = RR_INVALID_OFFSET;
t_RRUINT XCorr_offset_data = RR_INVALID_OFFSET;
t_RRUINT ZeroX_offset_data = RR_INVALID_OFFSET;

namespace {

// Moves `args` on through the reference, so the order of calls must be the order of the arguments
// in the registration. Calls belong in separate statements: inside one argument list their order
// would be unspecified.
Ruru_Array8* next_array(void*& args) { return static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args)); }

// A null array gives a null pointer here and 0 from length(), so the pair can be passed on
// together as an empty input.
const double* values(const Ruru_Array8* a) { return a ? a->m_vector.data() : nullptr; }
long length(const Ruru_Array8* a) { return a ? a->size() : 0; }

// Extractors sound silent.
bool silent_tick(Ruru_Object*, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = 0;
    return true;
}

bool accept_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }

// A scalar feature of the first upstream analyzer's float values: 0 with
// none connected (or its values dropped).
template <class Feature>
bool scalar_tock(Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Feature feature)
{
    // The count is checked first so that upstream 0 is asked for only when it exists. Further
    // upstream analyzers are ignored.
    const Ruru_Array8* x = uana->numIncomingUAnae() > 0 ? rr_upstream_fvals(uana, 0) : nullptr;
    // Only a missing array skips the feature. An empty one still reaches it with length 0, so a
    // feature passed here has to cope with that.
    const double result = x ? feature(values(x), length(x)) : 0.0;
    // One value is published, so the callback ignores the index it is given.
    rr_publish_fvals(blob, 1, [result](long) { return result; });
    return true;
}

// --- FeatureCollector -------------------------------------------------------------------

bool FeatureCollector_tock(Ruru_Object*, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    const t_RRINT sources = uana->numIncomingUAnae();
    long total = 0;
    // First pass: adds up the lengths, so the output is resized once. A source without values
    // counts as 0; sources of 3, none and 2 values make a total of 5.
    for (t_RRINT i = 0; i < sources; i++) total += length(rr_upstream_fvals(uana, static_cast<t_RRUINT>(i)));
    Ruru_Array8* out = blob ? blob->fvals_or_null() : nullptr;
    // Without an output array, or when it cannot be resized, the tock ends with nothing copied but
    // still reports success.
    if (!out || !rr_array_resize(out, total)) return true;
    // Taken after the resize, which may move the storage and would invalidate an earlier iterator.
    auto at = out->m_vector.begin();
    for (t_RRINT i = 0; i < sources; i++)
        if (const Ruru_Array8* x = rr_upstream_fvals(uana, static_cast<t_RRUINT>(i)))
            at = std::copy(x->m_vector.begin(), x->m_vector.end(), at);
    return true;
}

// --- Centroid, RMS, RollOff, ZeroX -------------------------------------------------------

bool Centroid_tock(Ruru_Object*, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    return scalar_tock(uana, blob, compute_centroid);
}

void Centroid_compute(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const Ruru_Array8* x = next_array(args);
    ret->v_float = x ? compute_centroid(values(x), length(x)) : 0;
}

bool RMS_tock(Ruru_Object*, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    return scalar_tock(uana, blob, compute_rms);
}

void RMS_compute(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const Ruru_Array8* x = next_array(args);
    ret->v_float = x ? compute_rms(values(x), length(x)) : 0;
}

// A new object starts at 0.85. The setting is a plain float inside the object, which is why the
// destructor has nothing to release.
void RollOff_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_set_member_float(self, RollOff_offset_percent, 0.85); }
void RollOff_dtor(Ruru_Object*, Ruru_VM_Shred*) {}

bool RollOff_tock(Ruru_Object* self, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    // Read at each tock, so a change made through percent() takes effect at the next one.
    const double percent = rr_member_float(self, RollOff_offset_percent);
    return scalar_tock(uana, blob, [percent](const double* x, long n) { return compute_rolloff(x, n, percent); });
}

void RollOff_ctrl_percent(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The setter stores and returns the clamped value, not the one asked for: 1.5 is kept and
    // reported as 1.0, and -0.2 as 0.0.
    const double percent = std::clamp(GET_NEXT_FLOAT(args), 0.0, 1.0);
    rr_set_member_float(self, RollOff_offset_percent, percent);
    ret->v_float = percent;
}

void RollOff_cget_percent(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = rr_member_float(self, RollOff_offset_percent);
}

// A percent outside [0, 1] is taken as its nearest bound.
void RollOff_compute(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const Ruru_Array8* x = next_array(args);
    const double percent = GET_NEXT_FLOAT(args);
    ret->v_float = x ? compute_rolloff(values(x), length(x), percent) : 0;
}

// The state is the previous input sample. Starting at 0, which ZeroX_tick counts as positive, a
// first sample of 0.3 gives 0 and a first sample of -0.3 gives -1.
void ZeroX_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<SAMPLE>(self, ZeroX_offset_data, 0.0f); }
void ZeroX_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<SAMPLE>(self, ZeroX_offset_data); }

// +1 at an upward sign change of the input, -1 at a downward one, else 0.
bool ZeroX_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    SAMPLE* previous = rr_native_state<SAMPLE>(self, ZeroX_offset_data);
    // Zero belongs to the positive side, in both this line and the next. The inputs 0.5, 0, -0.2,
    // 0 therefore give 0, 0, -1, 1: reaching zero from above is no crossing, but reaching it from
    // below is.
    const SAMPLE sign = in >= 0 ? 1.0f : -1.0f;
    const SAMPLE before = *previous >= 0 ? 1.0f : -1.0f;
    *out = sign != before ? sign : 0.0f;
    *previous = in;
    return true;
}

bool ZeroX_tock(Ruru_Object*, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    return scalar_tock(uana, blob, compute_zerox);
}

void ZeroX_compute(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const Ruru_Array8* x = next_array(args);
    ret->v_float = x ? compute_zerox(values(x), length(x)) : 0;
}

// --- Flux --------------------------------------------------------------------------------

void Flux_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Flux_State>(self, Flux_offset_data); }
void Flux_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Flux_State>(self, Flux_offset_data); }

bool Flux_tock(Ruru_Object* self, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    Flux_State* flux = rr_native_state<Flux_State>(self, Flux_offset_data);
    // The state is carried from tock to tock by next(). When there are no upstream values
    // scalar_tock does not call the lambda, so that tock leaves the state as it was.
    return scalar_tock(uana, blob, [flux](const double* x, long n) { return flux->next(x, n); });
}

void Flux_ctrl_reset(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    rr_native_state<Flux_State>(self, Flux_offset_data)->reset();
}

// Both arrays given and of one length, else 0 (with a message for unequal lengths).
bool flux_arrays_fit(const Ruru_Array8* lhs, const Ruru_Array8* rhs)
{
    // Has to come before the size comparison, which reads both arrays. A null array is refused
    // without a message.
    if (!lhs || !rhs) return false;
    if (lhs->size() == rhs->size()) return true;
    EM_error3("(via Flux): compute() expects two arrays of equal size");
    return false;
}

void Flux_compute(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const Ruru_Array8* lhs = next_array(args);
    const Ruru_Array8* rhs = next_array(args);
    // The length of `lhs` serves for both arrays, which holds only because flux_arrays_fit has
    // found them equal.
    ret->v_float = flux_arrays_fit(lhs, rhs) ? compute_flux(values(lhs), values(rhs), length(lhs)) : 0;
}

void Flux_compute2(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const Ruru_Array8* lhs = next_array(args);
    const Ruru_Array8* rhs = next_array(args);
    Ruru_Array8* diff = next_array(args);
    // Set before the check, so that refused arrays return 0.
    ret->v_float = 0;
    if (!flux_arrays_fit(lhs, rhs)) return;
    ret->v_float = compute_flux(values(lhs), values(rhs), length(lhs));
    if (diff && rr_array_resize(diff, length(lhs))) diff->m_vector = lhs->m_vector;
}

// --- AutoCorr and XCorr -------------------------------------------------------------------

template <t_RRUINT* Offset>
void corr_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    rr_native_make<Corr_Object>(self, *Offset);
}

template <t_RRUINT* Offset>
void corr_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    rr_native_free<Corr_Object>(self, *Offset);
}

template <t_RRUINT* Offset>
void corr_ctrl_normalize(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Corr_Object* corr = rr_native_state<Corr_Object>(self, *Offset);
    // Any nonzero flag is stored as 1, so a caller passing -3 reads back 1.
    corr->normalize = GET_NEXT_INT(args) != 0 ? 1 : 0;
    ret->v_int = corr->normalize;
}

template <t_RRUINT* Offset>
void corr_cget_normalize(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = rr_native_state<Corr_Object>(self, *Offset)->normalize;
}

// With fewer than `needed` upstream analyzers the result is empty.
bool corr_tock(Corr_Object* corr, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, t_RRINT needed)
{
    Ruru_Array8* out = blob ? blob->fvals_or_null() : nullptr;
    if (!out) return true;
    // Clears the output, so that results of an earlier tock do not remain once an analyzer has
    // been disconnected.
    if (uana->numIncomingUAnae() < needed) {
        rr_array_resize(out, 0);
        return true;
    }
    const Ruru_Array8* f = rr_upstream_fvals(uana, 0);
    // With one analyzer needed, the signal is correlated with itself; with two, upstream 0 is `f`
    // and upstream 1 is `g`. A connected analyzer without values is passed on as null with length
    // 0.
    const Ruru_Array8* g = needed > 1 ? rr_upstream_fvals(uana, 1) : f;
    corr->compute(values(f), length(f), values(g), length(g), *out);
    return true;
}

bool AutoCorr_tock(Ruru_Object* self, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    return corr_tock(rr_native_state<Corr_Object>(self, AutoCorr_offset_data), uana, blob, 1);
}

bool XCorr_tock(Ruru_Object* self, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    return corr_tock(rr_native_state<Corr_Object>(self, XCorr_offset_data), uana, blob, 2);
}

// The static forms fill the caller's output array and return it; a null
// input or output array gives null.
void static_corr(const Ruru_Array8* f, const Ruru_Array8* g, t_RRINT normalize, Ruru_Array8* out,
                 Ruru_DL_Return* ret)
{
    if (!f || !g || !out) {
        EM_log(RR_LOG_WARNING, "(via Corr): null array passed to compute(...)");
        return;
    }
    // One object, made at the first static call and kept, serves the static calls of both classes.
    // It is separate from the state of AutoCorr and XCorr objects, whose normalize setting has no
    // effect here.
    if (!Corr_Object::ourCorr) Corr_Object::ourCorr = new Corr_Object;
    // Set on each call, since the shared object still holds the flag of the previous caller.
    Corr_Object::ourCorr->normalize = normalize != 0 ? 1 : 0;
    Corr_Object::ourCorr->compute(values(f), length(f), values(g), length(g), *out);
    ret->v_object = out;
}

void AutoCorr_compute(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const Ruru_Array8* input = next_array(args);
    const t_RRINT normalize = GET_NEXT_INT(args);
    // The output array is the last argument, so it is taken only after `normalize` has been read.
    // Passing the input twice makes this the autocorrelation.
    static_corr(input, input, normalize, next_array(args), ret);
}

void XCorr_compute(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const Ruru_Array8* f = next_array(args);
    const Ruru_Array8* g = next_array(args);
    const t_RRINT normalize = GET_NEXT_INT(args);
    static_corr(f, g, normalize, next_array(args), ret);
}

// Shared start of each registration below: the parent UAna and the global namespace are fixed, and
// only the name and callbacks differ. A null constructor or destructor is passed for classes
// without state of their own.
Ruru_Type* uana_begin(Ruru_Env* env, const char* name, f_ctor ctor, f_dtor dtor, f_tick tick, f_tock tock,
                      f_pmsg pmsg)
{
    return type_engine_import_uana_begin(env, name, "UAna", env->global(), ctor, dtor, tick, tock, pmsg);
}

} // namespace

// Each class is registered in its own block, closed by end(). The first one that fails returns 0
// at once, so the classes after it are not registered.
t_RRUINT extract_query(Ruru_DL_Query*)
{
    Ruru_Env* env = Ruru_Env::instance();
    const Ruru_Name_Pairs float_array = {{"float[]", "input"}};
    {
        Ruru_Class_Import c(env, uana_begin(env, "FeatureCollector", nullptr, nullptr, silent_tick,
                                          FeatureCollector_tock, accept_pmsg));
        if (!c.end()) return 0;
    }
    {
        Ruru_Class_Import c(env, uana_begin(env, "Centroid", nullptr, nullptr, silent_tick, Centroid_tock, accept_pmsg));
        c.sfun("float", "compute", Centroid_compute, float_array);
        if (!c.end()) return 0;
    }
    {
        Ruru_Class_Import c(env, uana_begin(env, "Flux", Flux_ctor, Flux_dtor, silent_tick, Flux_tock, accept_pmsg));
        c.state<Flux_State>("Flux", &Flux_offset_data)
            .mfun("void", "reset", Flux_ctrl_reset)
            .sfun("float", "compute", Flux_compute, {{"float[]", "lhs"}, {"float[]", "rhs"}})
            .sfun("float", "compute", Flux_compute2, {{"float[]", "lhs"}, {"float[]", "rhs"}, {"float[]", "diff"}});
        if (!c.end()) return 0;
    }
    {
        Ruru_Class_Import c(env, uana_begin(env, "RMS", nullptr, nullptr, silent_tick, RMS_tock, accept_pmsg));
        c.sfun("float", "compute", RMS_compute, float_array);
        if (!c.end()) return 0;
    }
    {
        Ruru_Class_Import c(
            env, uana_begin(env, "RollOff", RollOff_ctor, RollOff_dtor, silent_tick, RollOff_tock, accept_pmsg));
        c.mvar("float", "@RollOff_data", &RollOff_offset_percent)
            .mfun("float", "percent", RollOff_ctrl_percent, {{"float", "percent"}})
            .mfun("float", "percent", RollOff_cget_percent)
            .sfun("float", "compute", RollOff_compute, {{"float[]", "input"}, {"float", "percent"}});
        if (!c.end()) return 0;
    }
    {
        constexpr t_RRUINT* at = &AutoCorr_offset_data;
        Ruru_Class_Import c(env, uana_begin(env, "AutoCorr", corr_ctor<at>, corr_dtor<at>, silent_tick, AutoCorr_tock,
                                          accept_pmsg));
        // The slot is declared as a float, but the corr_ callbacks reach it through the rr_native_
        // functions as a Corr_Object; it is not to be read as a number.
        c.mvar("float", "@AutoCorr_data", at)
            .mfun("int", "normalize", corr_ctrl_normalize<at>, {{"int", "flag"}})
            .mfun("int", "normalize", corr_cget_normalize<at>)
            .sfun("float[]", "compute", AutoCorr_compute,
                  {{"float[]", "input"}, {"int", "normalize"}, {"float[]", "output"}});
        if (!c.end()) return 0;
    }
    {
        constexpr t_RRUINT* at = &XCorr_offset_data;
        Ruru_Class_Import c(
            env, uana_begin(env, "XCorr", corr_ctor<at>, corr_dtor<at>, silent_tick, XCorr_tock, accept_pmsg));
        c.mvar("float", "@XCorr_data", at)
            .mfun("int", "normalize", corr_ctrl_normalize<at>, {{"int", "flag"}})
            .mfun("int", "normalize", corr_cget_normalize<at>)
            .sfun("float[]", "compute", XCorr_compute,
                  {{"float[]", "f"}, {"float[]", "g"}, {"int", "normalize"}, {"float[]", "y"}});
        if (!c.end()) return 0;
    }
    {
        // Unlike the other classes here, ZeroX has a tick that produces sound, so it marks
        // crossings sample by sample as well as giving a value per tock.
        Ruru_Class_Import c(env, uana_begin(env, "ZeroX", ZeroX_ctor, ZeroX_dtor, ZeroX_tick, ZeroX_tock, nullptr));
        c.state<SAMPLE>("ZeroX", &ZeroX_offset_data).sfun("float", "compute", ZeroX_compute, float_array);
        if (!c.end()) return 0;
    }
    return 1;
}
