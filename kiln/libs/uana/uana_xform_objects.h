// Native state of the transform analyzers: FFT, IFFT, Flip, pilF, DCT and
// IDCT. Forward analyzers gather input in an accumulation ring and make a
// frame of its newest window-size samples; inverse analyzers turn frames
// back into samples added into an overlap-add ring.
//
// Sizes and windows: a window is kept whole whatever the size, and the
// window size reports its length; a frame takes as many samples as the
// window and the size both cover, so a window set before the size that
// fits it shapes whole frames once that size is set. While a window is
// longer than the size, its first size values shape each frame, which a
// line says once. An empty, non-null window array is ignored with a
// message. Sizes have an upper limit (below), and frames run only while
// every work buffer exists.
#pragma once

#include <memory>

#include "ruru_def.h"
#include "util_buffers.h"
#include "util_xforms.h"

struct Ruru_Array8;
struct Ruru_Array16;

// The largest size of FFT, IFFT, Flip and pilF: 2^20 samples (about 24
// seconds at 44.1 kHz; 12 MB of buffers for an FFT).
constexpr long k_most_transform_size = 1L << 20;
// The largest size of DCT and IDCT, whose matrix holds size x size values
// (4096: 64 MB) and whose frames cost size x size products.
constexpr long k_most_matrix_size = 4096;

// What every transform analyzer has: a size, an optional window and the
// number of samples of a frame the window covers.
struct Xform_Object {
    Xform_Object(const char* name, long most_size) : m_name(name), m_most_size(most_size) {}
    virtual ~Xform_Object();
    Xform_Object(const Xform_Object&) = delete;
    Xform_Object& operator=(const Xform_Object&) = delete;

    // New work buffers for `size` (its power of two for FFT and IFFT);
    // 1 on success, 0 (with a message, no buffers, size 0) on failure.
    virtual int resize(long size) = 0;
    // resize(size) when size is within the class's limit; a larger size is
    // refused with "[ruru]: <cls> size <size> above the limit <limit> ...
    // ignored!" and changes nothing (0).
    int resize_within(long size);
    // Sets the window from the first n values of `win` (null: none); 1 on
    // success, 0 when its buffer cannot be had (then no window, size 0).
    int window(const Ruru_Array8* win, long n);
    // Whether a frame can be computed now.
    virtual bool has_buffers() const = 0;
    // The same, with the class's message when it cannot.
    bool ready() const;

    const char* m_name; // the class's name in messages
    const long m_most_size;
    t_RRINT m_size = 0;
    float* m_window = nullptr;
    t_RRINT m_window_size = 0;

protected:
    // What every constructor does: size 512, no window.
    void start();
    // After a window change: forward classes size their ring to the window.
    virtual void window_changed() {}
    // After a resize that succeeded: with no window, the window size
    // follows the size.
    void fit_window();
    // The samples of a frame the window covers: the window size, at most
    // the size.
    long frame_length() const { return m_window_size < m_size ? m_window_size : m_size; }
    // Windows the first frame_length() values of `frame` and clears the
    // rest up to m_size.
    void window_frame(float* frame) const;

private:
    // Whether the line for a window longer than the size has been written
    // since the window or the size last changed.
    mutable bool m_told_long_window = false;
};

// Forward analyzers: the input ring and the frame taken from it.
struct Forward_Xform : Xform_Object {
    using Xform_Object::Xform_Object;

    void put(SAMPLE s) { m_ring.put(s); }
    // The newest frame_length() inputs, oldest first, windowed and padded
    // with zeros to m_size.
    void frame_from_ring(float* frame);
    // The given samples (at most m_size) in place of the ring's.
    void frame_from(const Ruru_Array8& from, float* frame) const;

    AccumBuffer m_ring;

protected:
    void window_changed() override;
    // After a resize: the ring holds what a frame takes.
    void size_changed();
};

// Inverse analyzers: the overlap-add ring that plays frames out.
struct Inverse_Xform : Xform_Object {
    using Xform_Object::Xform_Object;

    SAMPLE take()
    {
        SAMPLE s;
        m_ring.get(&s);
        return s;
    }

    DeccumBuffer m_ring;

protected:
    // Windows `frame`, clears its tail and adds it into the ring.
    void play(float* frame);
    // After a resize: the ring always follows the size.
    void size_changed();
};

struct FFT_object : Forward_Xform {
    FFT_object();
    ~FFT_object() override;
    int resize(long size) override;
    bool has_buffers() const override { return m_buffer && m_spectrum; }
    // One frame from the ring into the spectrum.
    void transform();
    // One frame from the given samples.
    void transform(const Ruru_Array8& from);

    float* m_buffer = nullptr;
    t_RRCOMPLEX* m_spectrum = nullptr; // m_size / 2 bins

private:
    void spectrum_from_buffer();
};

struct IFFT_object : Inverse_Xform {
    IFFT_object();
    ~IFFT_object() override;
    int resize(long size) override;
    bool has_buffers() const override { return m_buffer && m_frame; }
    // m_buffer holds a packed spectrum: one frame into the ring.
    void transform();
    // `count` bins (the size grows to hold them), zeros after, as one frame.
    void transform(const t_RRCOMPLEX* bins, long count);

    float* m_buffer = nullptr;
    float* m_frame = nullptr;
};

struct Flip_object : Forward_Xform {
    Flip_object();
    ~Flip_object() override;
    int resize(long size) override;
    bool has_buffers() const override { return m_buffer != nullptr; }
    void transform();
    void transform(const Ruru_Array8& from);

    float* m_buffer = nullptr;
};

struct UnFlip_object : Inverse_Xform {
    UnFlip_object();
    ~UnFlip_object() override;
    int resize(long size) override;
    bool has_buffers() const override { return m_buffer != nullptr; }
    // m_buffer holds a frame of samples: windowed and added into the ring.
    void transform();
    // `count` values (the size grows to hold them), zeros after, as one frame.
    void transform(const double* values, long count);

    float* m_buffer = nullptr;
};

struct DCT_object : Forward_Xform {
    DCT_object();
    ~DCT_object() override;
    int resize(long size) override;
    bool has_buffers() const override { return m_buffer && m_coefficients && m_matrix; }
    void transform();
    void transform(const Ruru_Array8& from);

    float* m_buffer = nullptr;
    float* m_coefficients = nullptr;
    std::shared_ptr<const Dct_Matrix> m_matrix;

private:
    void coefficients_from_buffer();
};

struct IDCT_object : Inverse_Xform {
    IDCT_object();
    ~IDCT_object() override;
    int resize(long size) override;
    bool has_buffers() const override { return m_buffer && m_frame && m_matrix; }
    // m_buffer holds coefficients: one frame into the ring.
    void transform();
    // `count` coefficients (the size grows to hold them), zeros after.
    void transform(const double* values, long count);
    // The same from pairs: each gives two coefficients, real part first.
    void transform(const t_RRCOMPLEX* pairs, long count);

    float* m_buffer = nullptr;
    float* m_frame = nullptr;
    std::shared_ptr<const Dct_Matrix> m_matrix;
};
