// Reads requests from standard input and answers each with one line of
// results, so that tests/kiln/libs/modules/xform_numpy_test.py can compare the transform
// routines and features with numpy and scipy. A request is a word and its
// numbers:
//   rfft N x0 .. x(2N-1)     irfft N p0 .. p(2N-1)     dct n x..     idct n X..
//   window hann|hamming|blackman|bartlett N
//   centroid|rms|zerox n x..      rolloff p n x..
//   flux n frames f then n values per frame (one result per frame)
//   xcorr normalize fn f.. gn g..
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ruru_array.h"
#include "uana_extract_math.h"
#include "util_xforms.h"

namespace {

std::vector<double> read_values(long n)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (double& x : v) std::cin >> x;
    return v;
}

std::vector<float> as_floats(const std::vector<double>& v) { return {v.begin(), v.end()}; }

template <class T>
void print(const std::vector<T>& v)
{
    for (size_t i = 0; i < v.size(); i++) std::printf(i ? " %.9g" : "%.9g", static_cast<double>(v[i]));
    std::printf("\n");
}

void print(double x) { std::printf("%.17g\n", x); }

} // namespace

int main()
{
    for (std::string word; std::cin >> word;) {
        long n = 0;
        if (word == "rfft" || word == "irfft") {
            std::cin >> n;
            auto x = as_floats(read_values(2 * n));
            rfft(x.data(), n, word == "rfft");
            print(x);
        } else if (word == "dct" || word == "idct") {
            std::cin >> n;
            const auto x = as_floats(read_values(n));
            std::vector<float> out(static_cast<size_t>(n));
            const auto m = dct_matrix_of_size(static_cast<unsigned long>(n), word == "idct");
            if (word == "dct") the_dct_now(x.data(), m->rows, n, out.data(), n);
            else the_inverse_dct_now(x.data(), m->rows, n, out.data(), n);
            print(out);
        } else if (word == "window") {
            std::string name;
            std::cin >> name >> n;
            std::vector<float> w(static_cast<size_t>(n));
            if (name == "hann") hanning(w.data(), n);
            else if (name == "hamming") hamming(w.data(), n);
            else if (name == "blackman") blackman(w.data(), n);
            else bartlett(w.data(), n);
            print(w);
        } else if (word == "centroid" || word == "rms" || word == "zerox") {
            std::cin >> n;
            const auto x = read_values(n);
            print(word == "centroid" ? compute_centroid(x.data(), n)
                  : word == "rms"    ? compute_rms(x.data(), n)
                                     : compute_zerox(x.data(), n));
        } else if (word == "rolloff") {
            double p = 0;
            std::cin >> p >> n;
            const auto x = read_values(n);
            print(compute_rolloff(x.data(), n, p));
        } else if (word == "flux") {
            long frames = 0;
            std::cin >> n >> frames;
            Flux_State flux;
            std::vector<double> results;
            for (long f = 0; f < frames; f++) results.push_back(flux.next(read_values(n).data(), n));
            print(results);
        } else if (word == "xcorr") {
            unsigned normalize = 0;
            long fn = 0, gn = 0;
            std::cin >> normalize >> fn;
            const auto f = read_values(fn);
            std::cin >> gn;
            const auto g = read_values(gn);
            Corr_Object corr;
            corr.normalize = normalize;
            Ruru_Array8 out(8);
            corr.compute(f.data(), fn, g.data(), gn, out);
            print(out.m_vector);
        } else {
            std::fprintf(stderr, "unknown request %s\n", word.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
