// Measurements of generated signals: frequency from zero crossings and the
// slope of a power spectrum in dB per octave.
#pragma once

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

// Frequency from the upward zero crossings, each placed between its two
// samples by linear interpolation.
inline double measured_frequency(const std::vector<double>& s, double rate)
{
    std::vector<double> at;
    for (size_t i = 1; i < s.size(); i++)
        if (s[i - 1] < 0 && s[i] >= 0) at.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
    if (at.size() < 2) return 0;
    return static_cast<double>(at.size() - 1) * rate / (at.back() - at.front());
}

// In-place radix-2 transform; the size is a power of two.
inline void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; k++, w *= step) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Averaged power spectrum over Hann-windowed segments (bins 0 .. size/2).
inline std::vector<double> power_spectrum(const std::vector<double>& s, size_t size)
{
    std::vector<double> power(size / 2 + 1, 0.0);
    std::vector<std::complex<double>> seg(size);
    size_t count = 0;
    for (size_t start = 0; start + size <= s.size(); start += size, count++) {
        for (size_t i = 0; i < size; i++) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(size));
            seg[i] = s[start + i] * hann;
        }
        fft(seg);
        for (size_t k = 0; k < power.size(); k++) power[k] += std::norm(seg[k]);
    }
    for (double& p : power) p /= static_cast<double>(count ? count : 1);
    return power;
}

// Least-squares slope of band power in dB against octaves: the power of
// each octave band [f, 2f) from `low` up to `high`, per hertz.
inline double slope_db_per_octave(const std::vector<double>& power, double rate, size_t size, double low,
                                  double high)
{
    std::vector<std::pair<double, double>> points; // (octave, dB)
    const double bin_hz = rate / static_cast<double>(size);
    for (double f = low; f * 2 <= high; f *= 2) {
        double sum = 0;
        int bins = 0;
        for (size_t k = 1; k < power.size(); k++) {
            const double hz = static_cast<double>(k) * bin_hz;
            if (hz >= f && hz < 2 * f) {
                sum += power[k];
                bins++;
            }
        }
        if (bins) points.emplace_back(std::log2(f), 10 * std::log10(sum / bins));
    }
    double mx = 0, my = 0;
    for (auto& [x, y] : points) {
        mx += x;
        my += y;
    }
    mx /= static_cast<double>(points.size());
    my /= static_cast<double>(points.size());
    double num = 0, den = 0;
    for (auto& [x, y] : points) {
        num += (x - mx) * (y - my);
        den += (x - mx) * (x - mx);
    }
    return num / den;
}
