// Module "xform": the classes FFT, IFFT, Windowing, Flip, pilF, DCT and IDCT.
#include "uana_xform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "ruru_array.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_instr.h"
#include "ruru_instantiate.h"
#include "ruru_native_class.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "uana_lib_util.h"
#include "uana_xform_objects.h"

// Registers the transform analyzers and the window functions with the engine and forwards their
// callbacks to native state records. xform_query runs first: it records the classes and has these
// offsets filled in, through which the callbacks later find an object's record. Forward analyzers
// gather a sample per tick and transform on tock; inverse ones take the upstream blob on tock and
// play samples out per tick. Both publish their tock result in the blob's arrays. The Windowing
// functions have no record per object and share one array and one scratch buffer instead.
t_RRUINT FFT_offset_data = RR_INVALID_OFFSET;
t_RRUINT IFFT_offset_data = RR_INVALID_OFFSET;
t_RRUINT Flip_offset_data = RR_INVALID_OFFSET;
t_RRUINT UnFlip_offset_data = RR_INVALID_OFFSET;
t_RRUINT DCT_offset_data = RR_INVALID_OFFSET;
t_RRUINT IDCT_offset_data = RR_INVALID_OFFSET;

namespace {

template <class T, t_RRUINT* Offset>
T* state(Ruru_Object* self)
{
    // The offset is read through its address at call time, because its value is known only once
    // the class has been registered. Before that it is RR_INVALID_OFFSET.
    return rr_native_state<T>(self, *Offset);
}

// --- what the six analyzers share ------------------------------------------------------

template <class T, t_RRUINT* Offset>
void xform_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // Pairs with the free in xform_dtor. Both must use the same T and Offset, which xform_class
    // ensures by instantiating them together.
    rr_native_make<T>(self, *Offset);
}

template <class T, t_RRUINT* Offset>
void xform_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    rr_native_free<T>(self, *Offset);
}

// Accepts whatever message arrives and does nothing with it.
bool xform_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }

// Forward analyzers gather their input and sound silent.
template <class T, t_RRUINT* Offset>
bool forward_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    // Only gathers; the transform itself waits for a tock, so a tick does no spectral work.
    state<T, Offset>(self)->put(in);
    *out = 0;
    return true;
}

// Inverse analyzers play their overlap-add ring out.
template <class T, t_RRUINT* Offset>
bool inverse_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = state<T, Offset>(self)->take();
    return true;
}

template <class T, t_RRUINT* Offset>
void ctrl_window(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    auto* win = static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args));
    // A null window is passed on as null with length 0, and the program gets back the array it
    // gave, null included.
    state<T, Offset>(self)->window(win, win ? win->size() : 0);
    ret->v_object = win;
}

template <class T, t_RRUINT* Offset>
void cget_windowSize(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = state<T, Offset>(self)->m_window_size;
}

// A size below `least` is refused with the class's exception.
template <class T, t_RRUINT* Offset, t_RRINT least>
void ctrl_size(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    T* obj = state<T, Offset>(self);
    const t_RRINT size = GET_NEXT_INT(args);
    // FFT and IFFT are registered with a least size of 2 and the other four with 1, so size 1 is
    // refused by an FFT but taken by a DCT. A refusal leaves the old size in force.
    if (size < least) {
        const std::string what = "InvalidTransformSizeException (" + std::to_string(size) + ")";
        rr_lib_exception(shred, obj->m_name, what.c_str());
        ret->v_int = 0;
        return;
    }
    obj->resize_within(size);
    // Read back from the record instead of echoing the argument, so the program learns which size
    // resize_within settled on.
    ret->v_int = obj->m_size;
}

template <class T, t_RRUINT* Offset>
void cget_size(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = state<T, Offset>(self)->m_size;
}

// Ends the shred but still returns to the calling function, so callers must return at once, before
// they touch the null array.
void refuse_null(Ruru_VM_Shred* shred, const char* cls)
{
    rr_lib_exception(shred, cls, "NullPointerException (argument is NULL)");
}

// Copies `n` values into a program's array (spectrum, samples, output):
// a null array is warned about; without buffers the array is cleared.
template <class A, class Value>
void copy_out(A* out, const char* warning, bool has_buffers, long n, Value value)
{
    if (!out) {
        EM_log(RR_LOG_WARNING, "%s", warning);
        return;
    }
    // The array keeps its own length here: one of 8 entries becomes 8 zeros, whereas the path
    // below makes it n entries long.
    if (!has_buffers) {
        for (auto& v : out->m_vector) v = {};
        return;
    }
    if (!rr_array_resize(out, n)) return;
    for (long i = 0; i < n; i++) out->m_vector[static_cast<size_t>(i)] = value(i);
}

// A forward analyzer's frame from the given samples; the blob is not changed.
template <class T, t_RRUINT* Offset>
void take_samples(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred* shred)
{
    T* obj = state<T, Offset>(self);
    auto* from = static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args));
    if (!from) return refuse_null(shred, obj->m_name);
    // Uses the overload of transform that takes an array, so the frame comes from the program and
    // not from the ticks. The result stays in the record, where the class's spectrum or output
    // member can fetch it.
    obj->transform(*from);
}

// --- FFT ------------------------------------------------------------------------------

bool FFT_tock(Ruru_Object* self, Ruru_UAna*, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    FFT_object* fft = state<FFT_object, &FFT_offset_data>(self);
    fft->transform();
    // A size of 1024 publishes 512 bins. Without buffers the count is 0, which empties both arrays
    // and keeps the lambdas from reading m_spectrum.
    const long bins = fft->has_buffers() ? fft->m_size / 2 : 0;
    rr_publish_cvals(blob, bins, [fft](long k) { return fft->m_spectrum[k]; });
    rr_publish_fvals(blob, bins, [fft](long k) {
        const t_RRCOMPLEX c = fft->m_spectrum[k];
        // The float values carry magnitudes: a bin of 3 + 4i gives 5. The phase survives only in
        // the complex values, which is why IFFT_tock reads those.
        return std::sqrt(c.re * c.re + c.im * c.im);
    });
    return true;
}

void FFT_spectrum(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    FFT_object* fft = state<FFT_object, &FFT_offset_data>(self);
    // Copies as many bins as FFT_tock publishes, half the transform size, so the array ends up
    // with m_size / 2 entries whatever its length was.
    copy_out(static_cast<Ruru_Array16*>(GET_NEXT_OBJECT(args)), "(via FFT): null array passed to spectrum(...)",
             fft->has_buffers(), fft->m_size / 2, [fft](long k) { return fft->m_spectrum[k]; });
}

// --- IFFT -----------------------------------------------------------------------------

// The last output frame as the blob's float values.
void publish_frame(Ruru_UAnaBlobProxy* blob, const float* frame, long n)
{
    // A null frame publishes 0 entries, so the lambda never reads it and a reader downstream finds
    // an empty array instead of an old frame.
    rr_publish_fvals(blob, frame ? n : 0, [frame](long i) { return frame[i]; });
}

bool IFFT_tock(Ruru_Object* self, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    IFFT_object* ifft = state<IFFT_object, &IFFT_offset_data>(self);
    // With no analyzer connected the frame is zeroed, so the blob gets m_size zeros and does not
    // repeat the last result.
    if (uana->numIncomingUAnae() == 0) {
        if (ifft->has_buffers()) {
            std::fill(ifft->m_buffer, ifft->m_buffer + ifft->m_size, 0.0f);
            std::fill(ifft->m_frame, ifft->m_frame + ifft->m_size, 0.0f);
        }
    } else {
        Ruru_Array16* bins = rr_upstream_cvals(uana, 0);
        // Only the first connected analyzer is read. If its complex array was dropped, null and
        // length 0 are passed, so transform must accept that pair.
        ifft->transform(bins ? bins->m_vector.data() : nullptr, bins ? bins->size() : 0);
    }
    publish_frame(blob, ifft->m_frame, ifft->m_size);
    return true;
}

void IFFT_transform(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred* shred)
{
    IFFT_object* ifft = state<IFFT_object, &IFFT_offset_data>(self);
    auto* from = static_cast<Ruru_Array16*>(GET_NEXT_OBJECT(args));
    if (!from) return refuse_null(shred, "IFFT");
    // Leaves the blob alone: the new frame reaches a program through samples(...), and the blob
    // changes at the next tock.
    ifft->transform(from->m_vector.data(), from->size());
}

void IFFT_inverse(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    IFFT_object* ifft = state<IFFT_object, &IFFT_offset_data>(self);
    // Reads m_frame, the same data that IFFT_tock publishes, and not the samples that ticks take
    // out.
    copy_out(static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args)), "(via IFFT): null array passed to samples(...)",
             ifft->has_buffers(), ifft->m_size, [ifft](long i) { return ifft->m_frame[i]; });
}

// --- Flip and pilF ---------------------------------------------------------------------

bool Flip_tock(Ruru_Object* self, Ruru_UAna*, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    Flip_object* flip = state<Flip_object, &Flip_offset_data>(self);
    flip->transform();
    // The whole buffer is published, m_size entries, where an FFT publishes half its size.
    publish_frame(blob, flip->m_buffer, flip->m_size);
    return true;
}

void Flip_output(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Flip_object* flip = state<Flip_object, &Flip_offset_data>(self);
    copy_out(static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args)), "(via Flip): null array passed to output(...)",
             flip->has_buffers(), flip->m_size, [flip](long i) { return flip->m_buffer[i]; });
}

bool UnFlip_tock(Ruru_Object* self, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    UnFlip_object* unflip = state<UnFlip_object, &UnFlip_offset_data>(self);
    if (uana->numIncomingUAnae() == 0) {
        // One buffer is enough to clear, since both the blob and output(...) are filled from
        // m_buffer; IFFT_tock has a separate frame to clear as well.
        if (unflip->m_buffer) std::fill(unflip->m_buffer, unflip->m_buffer + unflip->m_size, 0.0f);
    } else {
        // Reads float values, unlike IFFT_tock, because a Flip upstream publishes nothing else.
        Ruru_Array8* values = rr_upstream_fvals(uana, 0);
        unflip->transform(values ? values->m_vector.data() : nullptr, values ? values->size() : 0);
    }
    publish_frame(blob, unflip->m_buffer, unflip->m_size);
    return true;
}

void UnFlip_take(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred* shred)
{
    UnFlip_object* unflip = state<UnFlip_object, &UnFlip_offset_data>(self);
    auto* from = static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args));
    if (!from) return refuse_null(shred, "UnFlip");
    unflip->transform(from->m_vector.data(), from->size());
}

void UnFlip_output(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    UnFlip_object* unflip = state<UnFlip_object, &UnFlip_offset_data>(self);
    copy_out(static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args)), "(via UnFlip): null array passed to output(...)",
             unflip->has_buffers(), unflip->m_size, [unflip](long i) { return unflip->m_buffer[i]; });
}

// --- DCT and IDCT ----------------------------------------------------------------------

bool DCT_tock(Ruru_Object* self, Ruru_UAna*, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    DCT_object* dct = state<DCT_object, &DCT_offset_data>(self);
    dct->transform();
    // The coefficients are real, so only the blob's float values are filled. Null stands in when
    // there are no buffers and makes publish_frame empty the array.
    publish_frame(blob, dct->has_buffers() ? dct->m_coefficients : nullptr, dct->m_size);
    return true;
}

void DCT_spectrum(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    DCT_object* dct = state<DCT_object, &DCT_offset_data>(self);
    copy_out(static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args)), "(via DCT): null array passed to spectrum(...)",
             dct->has_buffers(), dct->m_size, [dct](long k) { return dct->m_coefficients[k]; });
}

// Coefficients come as float values: what a DCT publishes.
bool IDCT_tock(Ruru_Object* self, Ruru_UAna* uana, Ruru_UAnaBlobProxy* blob, Ruru_VM_Shred*)
{
    IDCT_object* idct = state<IDCT_object, &IDCT_offset_data>(self);
    if (uana->numIncomingUAnae() == 0) {
        // Both arrays exist only with the buffers, so this test has to come before the fills.
        if (idct->has_buffers()) {
            std::fill(idct->m_buffer, idct->m_buffer + idct->m_size, 0.0f);
            std::fill(idct->m_frame, idct->m_frame + idct->m_size, 0.0f);
        }
    } else {
        Ruru_Array8* values = rr_upstream_fvals(uana, 0);
        idct->transform(values ? values->m_vector.data() : nullptr, values ? values->size() : 0);
    }
    publish_frame(blob, idct->has_buffers() ? idct->m_frame : nullptr, idct->m_size);
    return true;
}

// Each complex entry carries two coefficients: its real, then its imaginary part.
void IDCT_transform(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred* shred)
{
    IDCT_object* idct = state<IDCT_object, &IDCT_offset_data>(self);
    auto* from = static_cast<Ruru_Array16*>(GET_NEXT_OBJECT(args));
    if (!from) return refuse_null(shred, "IDCT");
    // The length counts complex entries, not coefficients: (1, 2) and (3, 4) are two entries that
    // stand for the coefficients 1, 2, 3, 4. IDCT_tock passes plain floats to the other overload.
    idct->transform(from->m_vector.data(), from->size());
}

void IDCT_inverse(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    IDCT_object* idct = state<IDCT_object, &IDCT_offset_data>(self);
    copy_out(static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args)), "(via IDCT): null array passed to samples(...)",
             idct->has_buffers(), idct->m_size, [idct](long i) { return idct->m_frame[i]; });
}

// --- registration ----------------------------------------------------------------------

// The callbacks and members of one analyzer class.
struct Xform_Class {
    const char* name;
    const char* prefix; // of the hidden member
    // An address, not a value: registration writes the offset to the variable from which the
    // callbacks read it.
    t_RRUINT* offset;
    size_t state_size; // of the record its constructor makes
    f_ctor ctor;
    f_dtor dtor;
    f_tick tick;
    f_tock tock;
    // Must name the type that `take` casts its argument to: "complex[]" for a Ruru_Array16,
    // "float[]" for a Ruru_Array8. The same holds for out_type and `out`.
    const char* take_type; // the transform member's argument
    f_mfun take;
    f_mfun window;
    f_mfun window_size;
    f_mfun set_size;
    f_mfun get_size;
    const char* out_name; // spectrum, samples or output
    const char* out_type;
    f_mfun out;
};

bool import_xform_class(Ruru_Env* env, const Xform_Class& c)
{
    Ruru_Class_Import k(env, type_engine_import_uana_begin(env, c.name, "UAna", env->global(), c.ctor, c.dtor, c.tick,
                                                          c.tock, xform_pmsg));
    // The argument lists must match what the callbacks read with GET_NEXT_INT and GET_NEXT_OBJECT.
    // The two size members differ only in their argument: with an int the call sets the size,
    // without one it reads it.
    k.state(c.prefix, c.offset, c.state_size)
        .mfun("void", "transform", c.take, {{c.take_type, "from"}})
        .mfun("float[]", "window", c.window, {{"float[]", "win"}})
        .mfun("int", "windowSize", c.window_size)
        .mfun("int", "size", c.set_size, {{"int", "size"}})
        .mfun("int", "size", c.get_size)
        .mfun("void", c.out_name, c.out, {{c.out_type, "buffer"}});
    return k.end();
}

// `least`: the smallest size the size member takes.
template <class T, t_RRUINT* Offset, t_RRINT least>
Xform_Class xform_class(const char* name, const char* prefix, f_tick tick, const char* take_type, f_mfun take,
                        f_tock tock, const char* out_name, const char* out_type, f_mfun out)
{
    // The values are positional and follow the field order of Xform_Class, so a field added there
    // needs its value at the same place here. Several neighbours share the type f_mfun, and the
    // compiler would accept them swapped.
    return {name,
            prefix,
            Offset,
            sizeof(T),
            xform_ctor<T, Offset>,
            xform_dtor<T, Offset>,
            tick,
            tock,
            take_type,
            take,
            ctrl_window<T, Offset>,
            cget_windowSize<T, Offset>,
            ctrl_size<T, Offset, least>,
            cget_size<T, Offset>,
            out_name,
            out_type,
            out};
}

} // namespace

// --- Windowing -------------------------------------------------------------------------

namespace {

// Shared by every Windowing call: the array they return and a scratch
// buffer the generators write into (it only grows).
Ruru_Array8* Windowing_array = nullptr;
// Kept apart from the array because the generators write floats while the array holds doubles.
float* float_array = nullptr;
long float_array_size = 0;

// The size of the window asked for, or 0 when the call gives null.
long prepare_window(void* args, Ruru_VM_Shred* shred)
{
    const long size = GET_NEXT_INT(args);
    // Zero is refused as well. This path only logs and lets the shred go on, while running out of
    // memory below ends it.
    if (size <= 0) {
        EM_log(RR_LOG_WARNING, "(via Windowing): negative window size...");
        return 0;
    }
    // The shared array is null before make_windowing_storage has run and after the engine's
    // shut-down; such a call leaves the same way as a failed allocation.
    bool ok = Windowing_array && rr_array_resize(Windowing_array, size);
    // Grows to exactly the size asked for: with 16384 floats in place, a request for 20000
    // allocates 20000, and later requests up to that size reuse them.
    if (ok && size > float_array_size) {
        // The capacity changes only once the new buffer exists.
        float* bigger = xform_new_floats(static_cast<size_t>(size));
        if (bigger) {
            delete[] float_array;
            float_array = bigger;
            float_array_size = size;
        }
        ok = bigger != nullptr;
    }
    if (!ok) {
        EM_printf("[ruru](Windowing): OutOfMemoryException (allocating FLOAT[%ld])\n", float_array_size);
        if (shred) rr_end_shred(shred);
        return 0;
    }
    return size;
}

// The common body of the window functions. Successful calls return the same array object, so a
// second call resizes and overwrites the window a program still holds from the first.
template <void (*Generator)(float*, unsigned long)>
void windowing_function(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    const long size = prepare_window(args, shred);
    // The failure was already reported by prepare_window; `ret` is left as the caller set it.
    if (size == 0) return;
    Generator(float_array, static_cast<unsigned long>(size));
    for (long i = 0; i < size; i++) Windowing_array->m_vector[static_cast<size_t>(i)] = float_array[i];
    ret->v_object = Windowing_array;
}

// Has the signature of the other generators, so it can serve as a template argument like them.
void rectangle(float* window, unsigned long N)
{
    for (unsigned long i = 0; i < N; i++) window[i] = 1.0f;
}

// The engine's shut-down gives the module's reference back while the
// array's type still exists.
void release_windowing_array()
{
    // Gives back the reference that make_windowing_storage took. The null set afterwards makes a
    // repeated call do nothing, and float_array stays for the next engine.
    if (Windowing_array) Windowing_array->release();
    Windowing_array = nullptr;
}

// Made after the class is recorded and held by the module. The array's
// function table comes from the type system that made it, so each type
// system (a process may start more than one engine in turn) gets its own.
bool make_windowing_storage()
{
    if (Windowing_array) {
        // Left by a type system that ended without the engine's shut-down:
        // its records are gone, so its type is not counted down.
        Windowing_array->type_ref = nullptr;
        delete Windowing_array;
        Windowing_array = nullptr;
    }
    // Can be registered before the array exists, because the callback accepts a null pointer if a
    // step below fails.
    rr_on_engine_shutdown(release_windowing_array);
    // The 8 entries are only a start; prepare_window sets the length each call needs.
    auto* made = new Ruru_Array8(8);
    made->set_size(8);
    // Until this succeeds the array is not shared and has no reference counted, so it is deleted
    // directly.
    if (!initialize_object(made, t_array)) {
        delete made;
        return false;
    }
    // The module's own reference keeps the array alive when programs drop theirs.
    made->add_ref();
    Windowing_array = made;
    // Plain floats belong to no type system, so the buffer outlives an engine and is allocated
    // here only if there is none yet.
    if (!float_array) {
        float_array = xform_new_floats(16384);
        float_array_size = float_array ? 16384 : 0;
    }
    return float_array != nullptr;
}

} // namespace

void Windowing_rectangle(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    windowing_function<rectangle>(args, ret, shred);
}
void Windowing_triangle(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    windowing_function<bartlett>(args, ret, shred);
}
void Windowing_hann(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    windowing_function<hanning>(args, ret, shred);
}
void Windowing_hamming(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    windowing_function<hamming>(args, ret, shred);
}
void Windowing_blackmanHarris(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    windowing_function<blackman>(args, ret, shred);
}

// The capacity, not the length of the last window: after windows of 20000 and then 512 it is still
// 20000.
long windowing_scratch_size() { return float_array_size; }

// Records the classes one after the other and returns 0 at the first failure, so classes after
// that point are not registered and their offsets are not set by this call.
t_RRUINT xform_query(Ruru_DL_Query* query)
{
    Ruru_Env* env = Ruru_Env::instance();
    using F = FFT_object;
    using I = IFFT_object;
    const Xform_Class fft = xform_class<F, &FFT_offset_data, 2>(
        "FFT", "FFT", forward_tick<F, &FFT_offset_data>, "float[]", take_samples<F, &FFT_offset_data>, FFT_tock, "spectrum", "complex[]",
        FFT_spectrum);
    const Xform_Class ifft = xform_class<I, &IFFT_offset_data, 2>("IFFT", "IFFT", inverse_tick<I, &IFFT_offset_data>, "complex[]", IFFT_transform,
                                                                  IFFT_tock, "samples", "float[]", IFFT_inverse);
    if (!import_xform_class(env, fft) || !import_xform_class(env, ifft)) return 0;

    query->begin_class(query, "Windowing", "Object");
    const std::pair<const char*, f_sfun> windows[] = {{"rectangle", Windowing_rectangle},
                                                      {"triangle", Windowing_triangle},
                                                      {"hann", Windowing_hann},
                                                      {"hamming", Windowing_hamming},
                                                      {"blackmanHarris", Windowing_blackmanHarris}};
    for (const auto& [name, func] : windows) {
        // The argument carries no function name and belongs to the function just added, so the two
        // calls must stay paired and in this order, between begin_class and end_class.
        query->add_sfun(query, func, "float[]", name);
        query->add_arg(query, "int", "size");
    }
    query->end_class(query);
    if (!make_windowing_storage()) return 0;

    // The name that programs use and the prefix of the hidden member may differ: the inverse of
    // Flip is "pilF" to programs, with "UnFlip" as its prefix.
    const Xform_Class others[] = {
        xform_class<Flip_object, &Flip_offset_data, 1>("Flip", "Flip", forward_tick<Flip_object, &Flip_offset_data>, "float[]",
                                                       take_samples<Flip_object, &Flip_offset_data>, Flip_tock,
                                                       "output", "float[]", Flip_output),
        xform_class<UnFlip_object, &UnFlip_offset_data, 1>("pilF", "UnFlip", inverse_tick<UnFlip_object, &UnFlip_offset_data>, "float[]", UnFlip_take,
                                                           UnFlip_tock, "output", "float[]", UnFlip_output),
        xform_class<DCT_object, &DCT_offset_data, 1>("DCT", "DCT", forward_tick<DCT_object, &DCT_offset_data>, "float[]",
                                                     take_samples<DCT_object, &DCT_offset_data>, DCT_tock,
                                                     "spectrum", "float[]", DCT_spectrum),
        xform_class<IDCT_object, &IDCT_offset_data, 1>("IDCT", "IDCT", inverse_tick<IDCT_object, &IDCT_offset_data>, "complex[]", IDCT_transform,
                                                       IDCT_tock, "samples", "float[]", IDCT_inverse),
    };
    for (const Xform_Class& c : others)
        if (!import_xform_class(env, c)) return 0;
    return 1;
}
