// Transform routines: windows, DCT bases and products, complex and real FFT.
#include "util_xforms.h"

#include <cassert>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "ruru_instantiate.h"

namespace {

// Set by the first rfft call; cfft runs only from rfft.
float PI = 0;
float TWOPI = 0;
int first = 1;

constexpr double two_pi_d = 6.283185307179586;
constexpr double pi_d = 3.141592653589793;

// The step of the twiddle recurrence for an angle: -2 sin^2(theta / 2).
float recurrence_step(float theta)
{
    const double s = std::sin(0.5 * static_cast<double>(theta));
    return static_cast<float>(-2.0 * s * s);
}

template <class Shape>
void fill_periodic(float* window, unsigned long N, Shape shape)
{
    const double step = two_pi_d / static_cast<double>(N);
    double phase = 0;
    for (unsigned long i = 0; i < N; i++) {
        window[i] = static_cast<float>(shape(phase));
        phase += step;
    }
}

// cos(pi * m / (2N)) for m < 4N: every DCT basis value is one of these,
// with m = k (2n + 1) mod 4N, so a basis of N^2 cells costs 4N cosines.
std::vector<double> quarter_cosines(unsigned long N)
{
    std::vector<double> table(4 * N);
    for (unsigned long m = 0; m < 4 * N; m++) table[m] = std::cos(pi_d * static_cast<double>(m) / (2.0 * N));
    return table;
}

} // namespace

void hanning(float* window, unsigned long N)
{
    fill_periodic(window, N, [](double t) { return 0.5 * (1 - std::cos(t)); });
}

void hamming(float* window, unsigned long N)
{
    fill_periodic(window, N, [](double t) { return 0.54 - 0.46 * std::cos(t); });
}

void blackman(float* window, unsigned long N)
{
    fill_periodic(window, N, [](double t) { return 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(t + t); });
}

void bartlett(float* window, unsigned long N)
{
    const float h = static_cast<float>(N) * 0.5f;
    for (unsigned long i = 0; i < N; i++) {
        const float fi = static_cast<float>(i);
        window[i] = h > fi ? fi / h : static_cast<float>(N - i) / h;
    }
}

void apply_window(float* data, const float* window, unsigned long N)
{
    for (unsigned long i = 0; i < N; i++) data[i] *= window[i];
}

// Visits cell (k, n) of the basis for every k, n < N with its table index
// k (2n + 1) mod 4N, advanced by steps of 2k along each row.
template <class Visit>
void each_basis_cell(unsigned long N, Visit visit)
{
    const unsigned long period = 4 * N;
    for (unsigned long k = 0; k < N; k++) {
        const unsigned long step = (2 * k) % period;
        unsigned long m = k % period;
        for (unsigned long n = 0; n < N; n++) {
            visit(k, n, m);
            m += step;
            if (m >= period) m -= period;
        }
    }
}

void the_dct_matrix(float** matrix, unsigned long N)
{
    const std::vector<double> c = quarter_cosines(N);
    each_basis_cell(N, [&](unsigned long k, unsigned long n, unsigned long m) {
        matrix[k][n] = static_cast<float>(c[m]);
    });
}

void the_inverse_dct_matrix(float** matrix, unsigned long N)
{
    const std::vector<double> c = quarter_cosines(N);
    each_basis_cell(N, [&](unsigned long k, unsigned long n, unsigned long m) {
        matrix[n][k] = static_cast<float>(c[m]);
    });
}

namespace {

// The dot product of two float rows, in single precision. Eight partial
// sums let the compiler keep them in one vector register.
float dot(const float* a, const float* b, unsigned long N)
{
    float acc[8] = {};
    unsigned long i = 0;
    for (; i + 8 <= N; i += 8)
        for (int j = 0; j < 8; j++) acc[j] += a[i + j] * b[i + j];
    float sum = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (; i < N; i++) sum += a[i] * b[i];
    return sum;
}

} // namespace

void the_dct_now(const float* input, float* const* matrix, unsigned long N, float* output, unsigned long Nout)
{
    assert(Nout <= N && "Nout <= N");
    for (unsigned long k = 0; k < Nout; k++) output[k] = dot(input, matrix[k], N);
}

void the_inverse_dct_now(const float* coefficients, float* const* matrix, unsigned long N, float* output,
                         unsigned long Nout)
{
    assert(Nout <= N && "Nout <= N");
    if (N == 0) return;
    // Column 0 of the inverse basis is 1: the DC term counts half.
    const float half_dc = 0.5f * coefficients[0];
    const float scale = 2.0f / static_cast<float>(N);
    for (unsigned long n = 0; n < Nout; n++) output[n] = scale * (dot(coefficients, matrix[n], N) - half_dc);
}

void cfft(float* x, long NC, int forward)
{
    const long ND = NC << 1;

    // Bit-reversal permutation of the points.
    for (long i = 0, j = 0; i < ND; i += 2) {
        if (i < j) {
            std::swap(x[i], x[j]);
            std::swap(x[i + 1], x[j + 1]);
        }
        long m = ND / 2;
        while (m >= 2 && j >= m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }

    // Danielson-Lanczos butterflies; twiddles advance by recurrence.
    for (long mmax = 2; mmax < ND;) {
        const long step = mmax << 1;
        const float theta = TWOPI / static_cast<float>(forward ? mmax : -mmax);
        const float wpr = recurrence_step(theta);
        const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
        float wr = 1, wi = 0;
        for (long m = 0; m < mmax; m += 2) {
            for (long i = m; i < ND; i += step) {
                const long j = i + mmax;
                const float tr = wr * x[j] - wi * x[j + 1];
                const float ti = wi * x[j] + wr * x[j + 1];
                x[j] = x[i] - tr;
                x[j + 1] = x[i + 1] - ti;
                x[i] += tr;
                x[i + 1] += ti;
            }
            const float wtemp = wr;
            wr = wr + wr * wpr - wi * wpi;
            wi = wi + wtemp * wpi + wi * wpr;
        }
        mmax = step;
    }

    const float scale = forward ? 1.0f / static_cast<float>(ND) : 2.0f;
    for (long i = 0; i < ND; i++) x[i] *= scale;
}

void rfft(float* x, long N, int forward)
{
    if (first) {
        PI = static_cast<float>(pi_d);
        TWOPI = static_cast<float>(two_pi_d);
        first = 0;
    }
    float theta = PI / static_cast<float>(N);
    const float c1 = 0.5f;
    float c2, xr, xi;
    if (forward) {
        c2 = -0.5f;
        cfft(x, N, forward);
        xr = x[0];
        xi = x[1];
    } else {
        c2 = 0.5f;
        theta = -theta;
        xr = x[1];
        xi = 0;
        x[1] = 0;
    }
    const float wpr = recurrence_step(theta);
    const float wpi = static_cast<float>(std::sin(static_cast<double>(theta)));
    float wr = 1, wi = 0;
    for (long i = 0; i <= N / 2; i++) {
        const long i1 = i + i, i2 = i1 + 1, i3 = 2 * N + 1 - i2, i4 = i3 + 1;
        const float a = i > 0 ? x[i3] : xr;
        const float b = i > 0 ? x[i4] : xi;
        const float h1r = c1 * (x[i1] + a);
        const float h1i = c1 * (x[i2] - b);
        const float h2r = -c2 * (x[i2] + b);
        const float h2i = c2 * (x[i1] - a);
        x[i1] = h1r + wr * h2r - wi * h2i;
        x[i2] = h1i + wr * h2i + wi * h2r;
        const float pr = h1r - wr * h2r + wi * h2i;
        const float pi = -h1i + wr * h2i + wi * h2r;
        if (i > 0) {
            x[i3] = pr;
            x[i4] = pi;
        } else {
            xr = pr;
            xi = pi;
        }
        const float wtemp = wr;
        wr = wr + wr * wpr - wi * wpi;
        wi = wi + wtemp * wpi + wi * wpr;
    }
    if (forward) x[1] = xr;
    else cfft(x, N, forward);
}

float* xform_new_floats(size_t n)
{
    if (rr_alloc_fails(rr_alloc_buffer)) return nullptr;
    return new (std::nothrow) float[n > 0 ? n : 1]();
}

Dct_Matrix::Dct_Matrix(unsigned long n)
{
    cells = xform_new_floats(n * n);
    rows = cells ? new (std::nothrow) float*[n] : nullptr;
    if (!rows) return;
    for (unsigned long k = 0; k < n; k++) rows[k] = cells + k * n;
    size = n;
}

Dct_Matrix::~Dct_Matrix()
{
    delete[] rows;
    delete[] cells;
}

std::shared_ptr<const Dct_Matrix> dct_matrix_of_size(unsigned long n, bool inverse)
{
    // Bases live while an analyzer uses them; a resize back to a size in use
    // costs nothing. Resizes run on the audio thread only, but a process may
    // run more than one engine, so the table is guarded.
    static std::mutex guard;
    static std::map<std::pair<unsigned long, bool>, std::weak_ptr<const Dct_Matrix>> cache;
    std::lock_guard<std::mutex> hold(guard);
    for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
    const auto key = std::make_pair(n, inverse);
    if (auto found = cache[key].lock()) return found;
    auto made = std::make_shared<Dct_Matrix>(n);
    if (made->size != n || !made->rows) {
        cache.erase(key);
        return nullptr;
    }
    if (inverse) the_inverse_dct_matrix(made->rows, n);
    else the_dct_matrix(made->rows, n);
    cache[key] = made;
    return made;
}
