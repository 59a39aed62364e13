// The features of the extractor analyzers on plain frames: centroid, RMS,
// roll-off, zero crossings, flux and linear correlation.
#pragma once

#include <vector>

struct Ruru_Array8;

// (sum k x(k) / sum x(k)) / n; 0.5 when the sum is 0; NaN when n is 0.
double compute_centroid(const double* x, long n);
// sqrt(sum x(k)^2 / n); NaN when n is 0.
double compute_rms(const double* x, long n);
// The first index k at which the running sum reaches percent times the
// total (n when none does), over n; percent is taken within [0, 1].
double compute_rolloff(const double* x, long n, double percent);
// The number of sign changes between neighbours (0 counts as positive)
// plus one half: 0.5 for an empty frame.
double compute_zerox(const double* x, long n);
// sqrt(sum (a(k) - b(k))^2) over n values.
double compute_flux(const double* a, const double* b, long n);

// Spectral flux between successive frames, each normalised to unit energy
// (negative values count as 0). The first frame, and the first after a
// reset or a change of frame length, yields 0.
struct Flux_State {
    double next(const double* x, long n);
    void reset() { initialised = false; }

    std::vector<double> previous;
    std::vector<double> normalised;
    bool initialised = false;
};

// Correlation of two frames through the spectrum product: the fn + gn - 1
// lags -(gn-1) .. fn-1 of sum f(n + lag) g(n), unscaled, so the result is
// numpy.correlate(f, g, "full"). With normalize set every value is divided
// by 1e-6 + sum f^2 + sum g^2. Buffers grow to the power of two that holds
// fn + gn - 1 values and never shrink.
struct Corr_Object {
    Corr_Object();
    ~Corr_Object();
    Corr_Object(const Corr_Object&) = delete;
    Corr_Object& operator=(const Corr_Object&) = delete;

    // Fills `out` with the correlation; false when the buffers could not be
    // had (`out` is then emptied). Lengths of 0 give fn + gn - 1 zeros.
    bool compute(const double* f, long fn, const double* g, long gn, Ruru_Array8& out);

    // Shared by the static compute functions of AutoCorr and XCorr.
    static Corr_Object* ourCorr;

    unsigned normalize = 0;
    float* fbuf = nullptr;
    long fcap = 0;
    float* gbuf = nullptr;
    long gcap = 0;
    float* ybuf = nullptr;
    long ycap = 0;

private:
    bool reserve(long size);
    void release();
};
