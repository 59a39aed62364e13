// The transform analyzers and feature extractors: an FFT frame at 512 and
// 2048 points, the FFT => features chain per hop, a DCT frame, and what a
// DCT resize costs now that bases are built from 4N cosines and shared.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "uana_extract_math.h"
#include "uana_xform_objects.h"
#include "util_xforms.h"

namespace {

SAMPLE noise(unsigned& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<SAMPLE>(static_cast<int>(state >> 8) - (1 << 23)) / static_cast<SAMPLE>(1 << 23);
}

// One frame: window the newest samples, real FFT, spectrum out.
void BM_FftFrame(benchmark::State& state)
{
    FFT_object fft;
    fft.resize(state.range(0));
    unsigned seed = 1;
    for (long i = 0; i < fft.m_size; i++) fft.put(noise(seed));
    for (auto _ : state) {
        fft.transform();
        benchmark::DoNotOptimize(fft.m_spectrum[1]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FftFrame)->Arg(512)->Arg(2048);

// One hop of FFT => (Centroid, Flux, RMS, RollOff): the hop's ticks into the
// ring, the frame, the magnitudes and the four features.
void BM_FftFeaturesPerHop(benchmark::State& state)
{
    const long size = state.range(0), hop = size / 2;
    FFT_object fft;
    fft.resize(size);
    std::vector<double> magnitudes(static_cast<size_t>(size / 2));
    Flux_State flux;
    unsigned seed = 7;
    double sink = 0;
    for (auto _ : state) {
        for (long i = 0; i < hop; i++) fft.put(noise(seed));
        fft.transform();
        for (long k = 0; k < size / 2; k++)
            magnitudes[k] = std::sqrt(fft.m_spectrum[k].re * fft.m_spectrum[k].re +
                                      fft.m_spectrum[k].im * fft.m_spectrum[k].im);
        const long n = size / 2;
        sink += compute_centroid(magnitudes.data(), n) + flux.next(magnitudes.data(), n) +
                compute_rms(magnitudes.data(), n) + compute_rolloff(magnitudes.data(), n, 0.85);
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FftFeaturesPerHop)->Arg(512)->Arg(2048);

void BM_DctFrame(benchmark::State& state)
{
    DCT_object dct;
    dct.resize(state.range(0));
    unsigned seed = 3;
    for (long i = 0; i < dct.m_size; i++) dct.put(noise(seed));
    for (auto _ : state) {
        dct.transform();
        benchmark::DoNotOptimize(dct.m_coefficients[1]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DctFrame)->Arg(512);

// A resize to a size no other analyzer uses: the basis is built.
void BM_DctResizeNewSize(benchmark::State& state)
{
    DCT_object dct;
    for (auto _ : state) {
        dct.resize(state.range(0));
        dct.resize(4);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DctResizeNewSize)->Arg(512);

// A resize to a size another analyzer already uses: the basis is shared.
void BM_DctResizeSharedSize(benchmark::State& state)
{
    DCT_object holder, dct;
    holder.resize(state.range(0));
    for (auto _ : state) {
        dct.resize(state.range(0));
        dct.resize(4);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DctResizeSharedSize)->Arg(512);

// For comparison: filling the basis with one cosine per cell.
void BM_DctBasisOneCosinePerCell(benchmark::State& state)
{
    const auto n = static_cast<unsigned long>(state.range(0));
    std::vector<float> cells(n * n);
    for (auto _ : state) {
        for (unsigned long k = 0; k < n; k++)
            for (unsigned long i = 0; i < n; i++)
                cells[k * n + i] = static_cast<float>(std::cos(3.141592653589793 / n * k * (i + 0.5)));
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DctBasisOneCosinePerCell)->Arg(512);

} // namespace
