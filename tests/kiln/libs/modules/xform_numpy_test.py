#!/usr/bin/python3
"""The transform routines and the features against numpy and scipy.

Run by ctest with the probe program's path as the only argument (see
tests/kiln/libs/modules/probe/xform_probe.cpp for the requests it answers). Uses Debian's
python3-numpy and python3-scipy, installed by scripts/setup.sh.
"""
import subprocess
import sys
import unittest

import numpy as np
import scipy.fft

PROBE = None
RNG = np.random.default_rng(20261215)


def ask(requests):
    """Sends each request (a list of words and numbers) and returns one
    numpy array per answer line."""
    def word(x):
        if isinstance(x, str):
            return x
        if isinstance(x, (int, np.integer)):
            return str(int(x))
        return repr(float(x))

    text = "\n".join(" ".join(word(x) for x in r) for r in requests)
    done = subprocess.run([PROBE], input=text + "\n", capture_output=True, text=True, check=True)
    lines = done.stdout.splitlines()
    assert len(lines) == len(requests), done.stderr
    return [np.array([float(v) for v in line.split()]) for line in lines]


def packed(x):
    """numpy's half spectrum in the routines' packing: scaled by 1/L, with
    the positive exponent (the conjugate), Nyquist in place of bin 0's
    imaginary part."""
    spectrum = np.conj(np.fft.rfft(x)) / len(x)
    out = np.empty(len(x))
    out[0::2] = spectrum[:-1].real
    out[1::2] = spectrum[:-1].imag
    out[1] = spectrum[-1].real
    return out


def relative_error(got, want):
    return np.max(np.abs(got - want)) / max(np.max(np.abs(want)), 1e-30)


class Rfft(unittest.TestCase):
    SIZES = [2 ** p for p in range(1, 12)]

    def test_forward_matches_numpy_for_every_power_of_two(self):
        signals = [RNG.uniform(-1, 1, n) for n in self.SIZES]
        answers = ask([["rfft", n // 2, *x] for n, x in zip(self.SIZES, signals)])
        for n, x, got in zip(self.SIZES, signals, answers):
            x32 = x.astype(np.float32).astype(np.float64)
            self.assertLess(relative_error(got, packed(x32)), 1e-5, f"N = {n}")

    def test_inverse_undoes_numpy_packing(self):
        signals = [RNG.uniform(-1, 1, n) for n in self.SIZES]
        answers = ask([["irfft", n // 2, *packed(x)] for n, x in zip(self.SIZES, signals)])
        for n, x, got in zip(self.SIZES, signals, answers):
            self.assertLess(relative_error(got, x), 1e-5, f"N = {n}")


class Dct(unittest.TestCase):
    SIZES = [1, 2, 3, 8, 13, 64, 300, 512]

    def test_forward_is_half_of_scipy_type_2(self):
        signals = [RNG.uniform(-1, 1, n) for n in self.SIZES]
        answers = ask([["dct", n, *x] for n, x in zip(self.SIZES, signals)])
        for n, x, got in zip(self.SIZES, signals, answers):
            want = scipy.fft.dct(x, type=2) / 2
            self.assertLess(np.max(np.abs(got - want)), 1e-5 * max(1, n), f"n = {n}")

    def test_inverse_is_scipy_inverse_of_twice_the_coefficients(self):
        coefficients = [RNG.uniform(-1, 1, n) for n in self.SIZES]
        answers = ask([["idct", n, *c] for n, c in zip(self.SIZES, coefficients)])
        for n, c, got in zip(self.SIZES, coefficients, answers):
            want = scipy.fft.idct(2 * c, type=2)
            self.assertLess(np.max(np.abs(got - want)), 1e-5 * max(1, n), f"n = {n}")


class Windows(unittest.TestCase):
    def test_periodic_windows_match_scipy(self):
        import scipy.signal.windows as w
        # (scipy gives a window of length 1 as [1]; the periodic formula gives its first value)
        for n in [2, 4, 5, 16, 255, 1024]:
            names = ["hann", "hamming", "blackman", "bartlett"]
            got = ask([["window", name, n] for name in names])
            want = [w.hann(n, sym=False), w.hamming(n, sym=False), w.blackman(n, sym=False),
                    # periodic triangle of period n: 1 - |i - n/2| / (n/2)
                    1 - np.abs(np.arange(n) - n / 2) / (n / 2)]
            for name, g, v in zip(names, got, want):
                self.assertLess(np.max(np.abs(g - v)), 1e-6, f"{name} {n}")


class Features(unittest.TestCase):
    def frames(self, count=12, n=257):
        return [np.abs(RNG.normal(size=n)) for _ in range(count)]

    def test_centroid_rms_rolloff_zero_crossings(self):
        frames = self.frames()
        signed = [RNG.normal(size=len(f)) for f in frames]
        requests = []
        for f, s in zip(frames, signed):
            requests += [["centroid", len(f), *f], ["rms", len(s), *s], ["rolloff", 0.85, len(f), *f],
                         ["zerox", len(s), *s]]
        answers = ask(requests)
        for i, (f, s) in enumerate(zip(frames, signed)):
            centroid, rms, rolloff, zerox = (a[0] for a in answers[4 * i:4 * i + 4])
            k = np.arange(len(f))
            self.assertAlmostEqual(centroid, np.sum(k * f) / np.sum(f) / len(f), places=12)
            self.assertAlmostEqual(rms, np.sqrt(np.mean(s ** 2)), places=12)
            cumulative = np.cumsum(f)
            self.assertEqual(rolloff, np.argmax(cumulative >= 0.85 * cumulative[-1]) / len(f))
            signs = s >= 0
            self.assertEqual(zerox, np.count_nonzero(signs[1:] != signs[:-1]) + 0.5)

    def test_flux_between_normalised_frames(self):
        frames = self.frames(count=6, n=64)
        frames[3] = frames[2].copy()
        got = ask([["flux", 64, len(frames), *np.concatenate(frames)]])[0]
        normalised = [f / np.linalg.norm(f) for f in frames]
        want = [0.0] + [np.linalg.norm(normalised[i] - normalised[i - 1]) for i in range(1, len(frames))]
        np.testing.assert_allclose(got, want, atol=1e-12)
        self.assertEqual(got[3], 0.0)

    def test_correlation_is_numpy_correlate_full(self):
        cases = [(1, 1), (1, 5), (5, 1), (7, 3), (3, 7), (64, 64), (100, 37), (257, 513)]
        data = [(RNG.uniform(-1, 1, fn), RNG.uniform(-1, 1, gn)) for fn, gn in cases]
        requests = []
        for f, g in data:
            requests += [["xcorr", 0, len(f), *f, len(g), *g], ["xcorr", 1, len(f), *f, len(g), *g]]
        answers = ask(requests)
        for i, (f, g) in enumerate(data):
            f32, g32 = f.astype(np.float32), g.astype(np.float32)
            want = np.correlate(f32.astype(np.float64), g32.astype(np.float64), "full")
            scale = np.max(np.abs(want))
            plain, normalised = answers[2 * i], answers[2 * i + 1]
            self.assertEqual(len(plain), len(f) + len(g) - 1)
            self.assertLess(np.max(np.abs(plain - want)) / scale, 1e-5, f"{len(f)} x {len(g)}")
            energy = 1e-6 + np.sum(f32.astype(np.float64) ** 2) + np.sum(g32.astype(np.float64) ** 2)
            self.assertLess(np.max(np.abs(normalised - want / energy)) / (scale / energy), 1e-5)

    def test_autocorrelation_peaks_at_lag_zero(self):
        f = RNG.uniform(-1, 1, 100)
        got = ask([["xcorr", 0, 100, *f, 100, *f]])[0]
        self.assertEqual(int(np.argmax(got)), 99)
        self.assertAlmostEqual(got[99], np.sum(f.astype(np.float32).astype(np.float64) ** 2), places=3)


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main()
