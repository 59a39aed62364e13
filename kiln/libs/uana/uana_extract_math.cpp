// Feature computations of the extractor analyzers.
#include "uana_extract_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ruru_array.h"
#include "ruru_errmsg.h"
#include "uana_lib_util.h"
#include "util_string.h"
#include "util_xforms.h"

// Computes audio features on plain arrays of doubles and correlates two frames through their
// spectra. The small functions keep no state; Flux_State carries the last normalised frame from
// one call to the next, and Corr_Object reuses three float buffers. Its compute has reserve size
// and clear them, transforms both inputs, multiplies the spectra and transforms back, so reserve
// must succeed before a buffer is written.
double compute_centroid(const double* x, long n)
{
    if (n <= 0) return std::numeric_limits<double>::quiet_NaN();
    double weighted = 0, total = 0;
    for (long k = 0; k < n; k++) {
        weighted += static_cast<double>(k) * x[k];
        total += x[k];
    }
    if (total == 0) return 0.5;
    return weighted / total / static_cast<double>(n);
}

double compute_rms(const double* x, long n)
{
    double sum = 0;
    for (long k = 0; k < n; k++) sum += x[k] * x[k];
    return std::sqrt(sum / static_cast<double>(n));
}

double compute_rolloff(const double* x, long n, double percent)
{
    percent = std::clamp(percent, 0.0, 1.0);
    double total = 0;
    for (long k = 0; k < n; k++) total += x[k];
    const double goal = percent * total;
    double running = 0;
    // Stays n when no running sum reaches the goal: {-4} at 0.5 has the goal -2, so the result is
    // 1. Normally {1, 1, 2} at 0.5 has the goal 2, met at index 1, which gives 1/3.
    long index = n;
    for (long k = 0; k < n; k++) {
        running += x[k];
        if (goal <= running) {
            index = k;
            break;
        }
    }
    return static_cast<double>(index) / static_cast<double>(n);
}

// The frame {1, -1, 0} changes sign twice, since 0 counts as positive, and gives 2.5.
double compute_zerox(const double* x, long n)
{
    long count = 0;
    for (long k = 1; k < n; k++)
        if ((x[k] >= 0) != (x[k - 1] >= 0)) count++;
    return static_cast<double>(count) + 0.5;
}

double compute_flux(const double* a, const double* b, long n)
{
    double sum = 0;
    for (long k = 0; k < n; k++) sum += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(sum);
}

double Flux_State::next(const double* x, long n)
{
    const auto size = static_cast<size_t>(n);
    // A new object has an empty `previous`, so its first frame comes through here too.
    if (previous.size() != size) {
        initialised = false;
        previous.assign(size, 0.0);
    }
    normalised.resize(size);
    double energy = 0;
    for (long k = 0; k < n; k++) energy += x[k] * x[k];
    const double norm = energy == 0 ? 0 : 1 / std::sqrt(energy);
    // The energy includes negative values although they become 0 here: {3, -4} has energy 25 and
    // turns into {0.6, 0}.
    for (long k = 0; k < n; k++) normalised[static_cast<size_t>(k)] = x[k] > 0 ? x[k] * norm : 0;
    // A frame that yields 0 still becomes the one the next frame is compared with.
    const double result = initialised ? compute_flux(normalised.data(), previous.data(), n) : 0;
    previous = normalised;
    initialised = true;
    return result;
}

Corr_Object* Corr_Object::ourCorr = nullptr;

Corr_Object::Corr_Object()
{
    // The result can be ignored because compute reserves again before it uses a buffer.
    reserve(1024);
}

Corr_Object::~Corr_Object() { release(); }

void Corr_Object::release()
{
    for (float** b : {&fbuf, &gbuf, &ybuf}) {
        delete[] *b;
        *b = nullptr;
    }
    // Capacities fall to 0 together with the pointers, so the next reserve allocates anew.
    fcap = gcap = ycap = 0;
}

bool Corr_Object::reserve(long size)
{
    // A buffer's capacity changes only once its new storage exists.
    for (auto [buf, cap] : {std::pair{&fbuf, &fcap}, std::pair{&gbuf, &gcap}, std::pair{&ybuf, &ycap}}) {
        if (*cap >= size) continue;
        float* bigger = xform_new_floats(static_cast<size_t>(size));
        if (!bigger) {
            EM_printf("[ruru]: Corr failed to allocate %ld-element buffer(s)...", size);
            release();
            return false;
        }
        delete[] *buf;
        *buf = bigger;
        *cap = size;
    }
    // Clears the full capacity, not just `size`: the zeros behind the samples keep the circular
    // correlation from wrapping onto wanted lags.
    std::fill(fbuf, fbuf + fcap, 0.0f);
    std::fill(gbuf, gbuf + gcap, 0.0f);
    std::fill(ybuf, ybuf + ycap, 0.0f);
    return true;
}

bool Corr_Object::compute(const double* f, long fn, const double* g, long gn, Ruru_Array8& out)
{
    const long count = std::max(fn + gn - 1, 0L);
    if (fn == 0 || gn == 0) {
        if (rr_array_resize(&out, count)) std::fill(out.m_vector.begin(), out.m_vector.end(), 0.0);
        return true;
    }
    // At least two samples: the real transform works on pairs.
    const long size = std::max(ensurepow2(count), 2L);
    EM_log(RR_LOG_FINE, "Corr resizing to %ld-element buffers...", size);
    if (!reserve(size)) {
        rr_array_resize(&out, 0);
        return false;
    }
    double energy = 1e-6;
    for (long i = 0; i < fn; i++) {
        fbuf[i] = static_cast<float>(f[i]);
        energy += static_cast<double>(fbuf[i]) * fbuf[i];
    }
    for (long i = 0; i < gn; i++) {
        gbuf[i] = static_cast<float>(g[i]);
        energy += static_cast<double>(gbuf[i]) * gbuf[i];
    }

    // With the transform's 1/L scaling and positive exponent, F conj(G)
    // transforms back to the circular correlation over L.
    const long half = size / 2;
    rfft(fbuf, half, 1);
    rfft(gbuf, half, 1);
    // The first two slots hold the two purely real bins, so conjugation changes nothing and they
    // multiply as plain numbers.
    ybuf[0] = fbuf[0] * gbuf[0];
    ybuf[1] = fbuf[1] * gbuf[1];
    for (long k = 1; k < half; k++) {
        const float a = fbuf[2 * k], b = fbuf[2 * k + 1], c = gbuf[2 * k], d = gbuf[2 * k + 1];
        // (a + bi)(c - di) has the real part ac + bd and the imaginary part bc - ad.
        ybuf[2 * k] = a * c + b * d;
        ybuf[2 * k + 1] = b * c - a * d;
    }
    rfft(ybuf, half, 0);

    const double scale = static_cast<double>(size) / (normalize ? energy : 1.0);
    if (!rr_array_resize(&out, count)) return true;
    // Lag -(gn-1) first: negative lags sit at the end of the circular result.
    for (long i = 0; i < count; i++) {
        // With fn = gn = 2 and size 4 the lags -1, 0, 1 are read from slots 3, 0, 1.
        const long lag = i - (gn - 1);
        out.m_vector[static_cast<size_t>(i)] = ybuf[lag < 0 ? lag + size : lag] * scale;
    }
    return true;
}
