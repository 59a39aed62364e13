// Native state of the transform analyzers: sizes, windows, rings and frames.
#include "uana_xform_objects.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "ruru_array.h"
#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "util_string.h"

namespace {

// Nulling the pointer lets has_buffers() see that the buffer is gone and makes a second call
// harmless, as when a destructor runs after a failed resize.
void free_floats(float*& p)
{
    delete[] p;
    p = nullptr;
}

} // namespace

namespace {

// Fills an inverse analyzer's input from `count` values, growing it to hold
// them; false (after the analyzer's message) when it has no buffers.
template <class T, class Value>
bool fill_input(T& obj, long count, Value value)
{
    // A growth refused by the limit keeps the old size and buffers, so only the first m_size
    // values are used: 5000 values for an IDCT of size 512 exceed 4096, and 512 of them are taken.
    // A growth that fails for memory leaves no buffers, and ready() stops the frame.
    if (obj.m_size < count) obj.resize_within(count);
    if (!obj.ready()) return false;
    const long n = std::min<long>(obj.m_size, count);
    for (long i = 0; i < n; i++) obj.m_buffer[i] = static_cast<float>(value(i));
    std::fill(obj.m_buffer + n, obj.m_buffer + obj.m_size, 0.0f);
    return true;
}

// The one buffer of Flip and pilF, of `size` floats; false (with the
// class's message, no buffer, size 0) when it cannot be had.
template <class T>
bool resize_frame_buffer(T& obj, long size)
{
    EM_log(RR_LOG_FINE, "%s resize %d -> %ld", obj.m_name, obj.m_size, size);
    // The old buffer goes before the new one is requested, so the two never exist together, but a
    // failure also loses the old one. Size 0 then matches the missing buffer.
    free_floats(obj.m_buffer);
    obj.m_size = 0;
    obj.m_buffer = xform_new_floats(static_cast<size_t>(size));
    if (!obj.m_buffer) {
        EM_printf("[ruru]: %s failed to allocate %ld buffer...\n", obj.m_name, size);
        return false;
    }
    obj.m_size = static_cast<t_RRINT>(size);
    return true;
}

} // namespace

// --- size and window ------------------------------------------------------------------

Xform_Object::~Xform_Object() { free_floats(m_window); }

// Copies the values, so later changes to the array don't reach the analyzer. The caller keeps n
// within the array's length, as the copy loop doesn't check it. An ignored empty window counts as
// success and leaves the previous window in place.
int Xform_Object::window(const Ruru_Array8* win, long n)
{
    if (win && n <= 0) {
        // An empty window would leave a forward ring without room.
        EM_printf("[ruru](%s): ignoring a window of length 0...\n", m_name);
        return 1;
    }
    free_floats(m_window);
    m_window_size = 0;
    m_told_long_window = false;
    if (!win) {
        m_window_size = m_size;
    } else {
        m_window = xform_new_floats(static_cast<size_t>(n));
        // The window size is still 0 here, so frame_length() is 0 and frames come out as zeros
        // until a later window() or resize() succeeds.
        if (!m_window) {
            EM_printf("[ruru]: %s failed to allocate %ldxSAMPLE window...\n", m_name, static_cast<long>(m_size));
            return 0;
        }
        for (long i = 0; i < n; i++) m_window[i] = static_cast<float>(win->m_vector[static_cast<size_t>(i)]);
        m_window_size = static_cast<t_RRINT>(n);
    }
    window_changed();
    return 1;
}

// The limit is compared with the size as asked, before FFT or IFFT turns it into a power of two.
int Xform_Object::resize_within(long size)
{
    if (size <= m_most_size) return resize(size);
    EM_printf("[ruru]: %s size %ld above the limit %ld ... ignored!\n", m_name, size, m_most_size);
    return 0;
}

// Must be called from the body of the concrete class's constructor: resize() is pure virtual here
// and reaches the right override only once the base parts are built. The sizes are set first
// because window() with no array copies m_size. If resize() fails, the object still exists with
// size 0 and ready() refuses its frames.
void Xform_Object::start()
{
    m_size = m_window_size = 512;
    window(nullptr, 512);
    resize(512);
}

bool Xform_Object::ready() const
{
    if (has_buffers()) return true;
    EM_printf("[ruru]: %s failure due to NULL buffer...\n", m_name);
    return false;
}

void Xform_Object::fit_window()
{
    // A new size may still be shorter than the window, so the message may be written once more.
    m_told_long_window = false;
    if (!m_window) m_window_size = m_size;
}

// The frame must have room for m_size floats and is changed in place. With size 512 and a window
// of 300, the first 300 values are scaled and the last 212 cleared.
void Xform_Object::window_frame(float* frame) const
{
    const long length = frame_length();
    if (m_window && m_window_size > m_size && !m_told_long_window) {
        EM_printf("[ruru](%s): window of %ld longer than the size %ld ... using its first %ld values!\n", m_name,
                  static_cast<long>(m_window_size), static_cast<long>(m_size), length);
        m_told_long_window = true;
    }
    if (m_window) apply_window(frame, m_window, static_cast<unsigned long>(length));
    // A frame from the ring has only its first frame_length() values written; without this the
    // tail would keep results of the previous transform.
    std::fill(frame + length, frame + m_size, 0.0f);
}

void Forward_Xform::window_changed() { m_ring.resize(frame_length()); }

void Forward_Xform::size_changed()
{
    // This must precede the ring's resize, since frame_length() reads the window size. Going from
    // 512 to 1024 with no window would otherwise leave the ring at 512.
    fit_window();
    m_ring.resize(frame_length());
}

void Forward_Xform::frame_from_ring(float* frame)
{
    m_ring.get(frame, frame_length());
    window_frame(frame);
}

// Takes samples from the start of the array and leaves the ring untouched, so live input goes on
// gathering there.
void Forward_Xform::frame_from(const Ruru_Array8& from, float* frame) const
{
    const long n = std::min<long>(m_size, from.size());
    for (long i = 0; i < n; i++) frame[i] = static_cast<float>(from.m_vector[static_cast<size_t>(i)]);
    std::fill(frame + n, frame + m_size, 0.0f);
    window_frame(frame);
}

void Inverse_Xform::size_changed()
{
    fit_window();
    // play() adds m_size values whatever the window, so the ring ignores the window's length and
    // needs no change when a window is set.
    m_ring.resize(m_size);
}

void Inverse_Xform::play(float* frame)
{
    window_frame(frame);
    m_ring.put(frame, m_size);
}

// --- FFT ------------------------------------------------------------------------------

FFT_object::FFT_object() : Forward_Xform("FFT", k_most_transform_size)
{
    start();
}

FFT_object::~FFT_object()
{
    free_floats(m_buffer);
    delete[] m_spectrum;
}

int FFT_object::resize(long size)
{
    const long n = ensurepow2(size);
    EM_log(RR_LOG_FINE, "FFT resize %d -> %ld", m_size, n);
    free_floats(m_buffer);
    delete[] m_spectrum;
    // The failure path below deletes this pointer again, so it must not keep the freed address.
    m_spectrum = nullptr;
    m_size = 0;
    // Two samples are the least that give one bin; a smaller n leaves both pointers null and takes
    // the failure path.
    if (n >= 2) {
        m_buffer = xform_new_floats(static_cast<size_t>(n));
        m_spectrum = m_buffer && !rr_alloc_fails(rr_alloc_buffer) ? new (std::nothrow) t_RRCOMPLEX[n / 2]() : nullptr;
    }
    if (!m_buffer || !m_spectrum) {
        EM_printf("[ruru]: FFT failed to allocate %ld, %ld buffers...\n", n, n / 2);
        free_floats(m_buffer);
        delete[] m_spectrum;
        m_spectrum = nullptr;
        return 0;
    }
    // The size is set only once both buffers exist, and before size_changed(), which fits the
    // window and ring to it.
    m_size = static_cast<t_RRINT>(n);
    size_changed();
    return 1;
}

// The real transform runs in place on m_size / 2 complex points. Bin 0 is packed: its real part is
// the DC term and its imaginary part the real term at half the sample rate. The forward scale
// makes DC the mean of the frame, so 512 ones give 1 there.
void FFT_object::spectrum_from_buffer()
{
    rfft(m_buffer, m_size / 2, 1);
    for (t_RRINT k = 0; k < m_size / 2; k++) m_spectrum[k] = {m_buffer[2 * k], m_buffer[2 * k + 1]};
}

void FFT_object::transform()
{
    if (!ready()) return;
    frame_from_ring(m_buffer);
    spectrum_from_buffer();
}

void FFT_object::transform(const Ruru_Array8& from)
{
    if (!ready()) return;
    frame_from(from, m_buffer);
    spectrum_from_buffer();
}

// --- IFFT -----------------------------------------------------------------------------

IFFT_object::IFFT_object() : Inverse_Xform("IFFT", k_most_transform_size)
{
    start();
}

IFFT_object::~IFFT_object()
{
    free_floats(m_buffer);
    free_floats(m_frame);
}

int IFFT_object::resize(long size)
{
    const long n = ensurepow2(size);
    EM_log(RR_LOG_FINE, "IFFT resize %d -> %ld", m_size, n);
    free_floats(m_buffer);
    free_floats(m_frame);
    m_size = 0;
    if (n >= 2) {
        m_buffer = xform_new_floats(static_cast<size_t>(n));
        m_frame = m_buffer ? xform_new_floats(static_cast<size_t>(n)) : nullptr;
    }
    if (!m_buffer || !m_frame) {
        EM_printf("[ruru]: IFFT failed to allocate %ld, %ld buffers...\n", n / 2, n);
        free_floats(m_buffer);
        free_floats(m_frame);
        return 0;
    }
    m_size = static_cast<t_RRINT>(n);
    size_changed();
    return 1;
}

// The inverse overwrites the spectrum in m_buffer with samples, so the buffer must be filled again
// before each call. Windowing is done on the copy, which leaves the plain samples in m_buffer.
void IFFT_object::transform()
{
    if (!ready()) return;
    rfft(m_buffer, m_size / 2, 0);
    std::copy(m_buffer, m_buffer + m_size, m_frame);
    play(m_frame);
}

void IFFT_object::transform(const t_RRCOMPLEX* bins, long count)
{
    // Each bin takes two floats, and the size grows but never shrinks here. At size 512, 100 bins
    // fill 200 floats and the other 312 are cleared.
    if (m_size < 2 * count) resize_within(2 * count);
    if (!ready()) return;
    const long n = std::min<long>(m_size / 2, count);
    for (long k = 0; k < n; k++) {
        m_buffer[2 * k] = static_cast<float>(bins[k].re);
        m_buffer[2 * k + 1] = static_cast<float>(bins[k].im);
    }
    std::fill(m_buffer + 2 * n, m_buffer + m_size, 0.0f);
    transform();
}

// --- Flip and pilF ---------------------------------------------------------------------

Flip_object::Flip_object() : Forward_Xform("Flip", k_most_transform_size)
{
    start();
}

Flip_object::~Flip_object() { free_floats(m_buffer); }

int Flip_object::resize(long size)
{
    if (!resize_frame_buffer(*this, size)) return 0;
    size_changed();
    return 1;
}

void Flip_object::transform()
{
    if (!ready()) return;
    frame_from_ring(m_buffer);
}

void Flip_object::transform(const Ruru_Array8& from)
{
    if (!ready()) return;
    frame_from(from, m_buffer);
}

UnFlip_object::UnFlip_object() : Inverse_Xform("UnFlip", k_most_transform_size)
{
    start();
}

UnFlip_object::~UnFlip_object() { free_floats(m_buffer); }

int UnFlip_object::resize(long size)
{
    if (!resize_frame_buffer(*this, size)) return 0;
    size_changed();
    return 1;
}

void UnFlip_object::transform()
{
    if (!ready()) return;
    // The window is applied to m_buffer itself, so afterwards it holds the windowed frame.
    play(m_buffer);
}

void UnFlip_object::transform(const double* values, long count)
{
    if (fill_input(*this, count, [values](long i) { return values[i]; })) transform();
}

// --- DCT and IDCT ----------------------------------------------------------------------

DCT_object::DCT_object() : Forward_Xform("DCT", k_most_matrix_size)
{
    start();
}

DCT_object::~DCT_object()
{
    free_floats(m_buffer);
    free_floats(m_coefficients);
}

int DCT_object::resize(long size)
{
    free_floats(m_buffer);
    free_floats(m_coefficients);
    // Dropping this share first lets an old matrix no other analyzer uses be freed before the new
    // one is built.
    m_matrix.reset();
    m_size = 0;
    m_buffer = xform_new_floats(static_cast<size_t>(size));
    m_coefficients = m_buffer ? xform_new_floats(static_cast<size_t>(size)) : nullptr;
    if (m_coefficients) m_matrix = dct_matrix_of_size(static_cast<unsigned long>(size), false);
    // The matrix is requested only when both buffers exist, so this one test covers all three.
    if (!m_matrix) {
        EM_printf("[ruru]: DCT failed to allocate %ld, %ld buffers...\n", size, size / 2);
        free_floats(m_buffer);
        free_floats(m_coefficients);
        return 0;
    }
    m_size = static_cast<t_RRINT>(size);
    size_changed();
    return 1;
}

// Each coefficient is a product over the whole input, so the output needs its own buffer. The sums
// are not scaled: four ones give a coefficient 0 of 4.
void DCT_object::coefficients_from_buffer()
{
    const auto n = static_cast<unsigned long>(m_size);
    the_dct_now(m_buffer, m_matrix->rows, n, m_coefficients, n);
}

void DCT_object::transform()
{
    if (!ready()) return;
    frame_from_ring(m_buffer);
    coefficients_from_buffer();
}

void DCT_object::transform(const Ruru_Array8& from)
{
    if (!ready()) return;
    frame_from(from, m_buffer);
    coefficients_from_buffer();
}

IDCT_object::IDCT_object() : Inverse_Xform("IDCT", k_most_matrix_size)
{
    start();
}

IDCT_object::~IDCT_object()
{
    free_floats(m_buffer);
    free_floats(m_frame);
}

int IDCT_object::resize(long size)
{
    free_floats(m_buffer);
    free_floats(m_frame);
    m_matrix.reset();
    m_size = 0;
    m_buffer = xform_new_floats(static_cast<size_t>(size));
    m_frame = m_buffer ? xform_new_floats(static_cast<size_t>(size)) : nullptr;
    if (m_frame) m_matrix = dct_matrix_of_size(static_cast<unsigned long>(size), true);
    if (!m_matrix) {
        EM_printf("[ruru]: IDCT failed to allocate %ld, %ld, %ldx%ld buffers...\n", size, size, size, size);
        free_floats(m_buffer);
        free_floats(m_frame);
        return 0;
    }
    m_size = static_cast<t_RRINT>(size);
    size_changed();
    return 1;
}

// Unlike the IFFT, this leaves its input in m_buffer unchanged. The inverse halves the DC term and
// scales by 2 / size, undoing the DCT: coefficients 4, 0, 0, 0 give 0.5 * (4 - 2) = 1 for each
// sample.
void IDCT_object::transform()
{
    if (!ready()) return;
    const auto n = static_cast<unsigned long>(m_size);
    the_inverse_dct_now(m_buffer, m_matrix->rows, n, m_frame, n);
    play(m_frame);
}


void IDCT_object::transform(const double* values, long count)
{
    if (fill_input(*this, count, [values](long i) { return values[i]; })) transform();
}

void IDCT_object::transform(const t_RRCOMPLEX* pairs, long count)
{
    // Even positions read the real part and odd ones the imaginary part, so value 5 is the
    // imaginary part of pair 2.
    auto value = [pairs](long i) { return i % 2 ? pairs[i / 2].im : pairs[i / 2].re; };
    if (fill_input(*this, 2 * count, value)) transform();
}
