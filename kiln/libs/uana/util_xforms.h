// Transform routines of the analysis classes: windows, the DCT bases and
// their products, an in-place complex FFT and the real FFT built on it.
//
// Packed real spectrum (what `rfft` makes of L = 2N samples and takes back):
// index 0 the DC term, index 1 the Nyquist term, then for k = 1 .. N-1 the
// real and imaginary part of bin k at 2k and 2k + 1. Every value carries the
// factor 1/L and bins use the positive exponent: bin k = (1/L) sum s(n)
// e^(+2 pi i k n / L), so a sine at bin k shows +0.5 in index 2k + 1.
#pragma once

#include <cstddef>
#include <memory>

// Periodic windows of period N (N = 0 writes nothing).
void hanning(float* window, unsigned long N);
void hamming(float* window, unsigned long N);
void blackman(float* window, unsigned long N);
void bartlett(float* window, unsigned long N);
// data[i] *= window[i] for i < N.
void apply_window(float* data, const float* window, unsigned long N);

// DCT-II basis: matrix[k][n] = cos(pi / N * k * (n + 0.5)).
void the_dct_matrix(float** matrix, unsigned long N);
// The first Nout unnormalised DCT-II coefficients of `input` (Nout <= N).
void the_dct_now(const float* input, float* const* matrix, unsigned long N, float* output, unsigned long Nout);
// Inverse basis: matrix[n][k] = cos((n + 0.5) * k * pi / N).
void the_inverse_dct_matrix(float** matrix, unsigned long N);
// Nout samples of the signal whose `the_dct_now` coefficients are given:
// x(n) = (2 / N) (X(0) / 2 + sum over k >= 1 of X(k) cos(pi k (n + 0.5) / N)).
void the_inverse_dct_now(const float* coefficients, float* const* matrix, unsigned long N, float* output,
                         unsigned long Nout);

// In-place FFT of NC interleaved complex points (a power of two); forward
// scales by 1 / (2 NC), inverse by 2.
void cfft(float* x, long NC, int forward);
// In-place real FFT of 2N samples (N a power of two) into the packed
// spectrum (forward = 1), or back (forward = 0).
void rfft(float* x, long N, int forward);

// A zeroed buffer of n floats from the heap, or null when memory ran out
// (or a test makes library buffers fail); free with delete[].
float* xform_new_floats(size_t n);

// A square DCT basis of one size, shared by every analyzer of that size and
// built once while one is in use.
struct Dct_Matrix {
    explicit Dct_Matrix(unsigned long n);
    ~Dct_Matrix();
    Dct_Matrix(const Dct_Matrix&) = delete;
    Dct_Matrix& operator=(const Dct_Matrix&) = delete;

    unsigned long size = 0;
    float* cells = nullptr; // size x size, row-major
    float** rows = nullptr;
};
// The forward (or inverse) basis of size n, or null when memory ran out.
std::shared_ptr<const Dct_Matrix> dct_matrix_of_size(unsigned long n, bool inverse);
