#!/usr/bin/python3
"""Writes impulse_refs.txt: the impulse responses of the module "filter"'s
filters, computed independently of the engine with scipy.signal.lfilter.

Each filter's coefficients are worked out here in doubles from its settings,
rounded to 4-byte floats as the engine stores them, and turned into the
transfer function its per-sample recursion implements; lfilter then runs in
doubles. The C++ test drives the engine's objects through the same controls
and compares its 4-byte-float output against these values.

Regenerate (only needed when a case is added or changed):
    /usr/bin/python3 tests/kiln/libs/filters/make_impulse_refs.py > tests/kiln/libs/filters/impulse_refs.txt
Needs Debian's python3-scipy (scripts/setup.sh installs it); the tests do not.
"""

import math
import sys

import numpy as np
from scipy.signal import lfilter

SRATE = 16000
LENGTH = 4096
TWO_PI = 6.283185307179586
RADIANS_PER_SAMPLE = TWO_PI / SRATE

f32 = np.float32


# --- the two-pole filters: settings -> (numerator, denominator) -------------------

def two_pole(kind, freq, Q):
    """Coefficients a0, b1, b2 of BPF/BRF/LPF/HPF/ResonZ as stored (4-byte)."""
    w = freq * RADIANS_PER_SAMPLE
    if kind == "BPF":
        C = 1.0 / math.tan(w / (2.0 * Q))
        a0 = 1.0 / (1.0 + C)
        b1 = 2.0 * C * math.cos(w) * a0
        b2 = (1.0 - C) * a0
    elif kind == "BRF":
        C = math.tan(w / (2.0 * Q))
        a0 = 1.0 / (1.0 + C)
        b1 = -2.0 * math.cos(w) * a0
        b2 = (1.0 - C) * a0
    elif kind in ("LPF", "HPF"):
        r = max(1.0 / Q, 0.001)
        D = math.tan(w * r / 2.0)
        C = (1.0 - D) / (1.0 + D)
        B = (1.0 + C) * math.cos(w)
        a0 = (1.0 + C - B) / 4.0 if kind == "LPF" else (1.0 + C + B) / 4.0
        b1 = B
        b2 = -C
    elif kind == "ResonZ":
        R = 1.0 - (w / Q) / 2.0
        a0 = (1.0 - R * R) / 2.0
        b1 = 2.0 * R * (2.0 * R * math.cos(w)) / (1.0 + R * R)
        b2 = -R * R
    else:
        raise ValueError(kind)
    a0, b1, b2 = (float(f32(v)) for v in (a0, b1, b2))

    # Internal value v[n] and output y[n] of each recursion, as z-transforms.
    if kind in ("BPF", "ResonZ"):
        # v = x + b1 v1 + b2 v2;  y = a0 (v - v2)
        return [a0, 0.0, -a0], [1.0, -b1, -b2]
    if kind == "BRF":
        # v = x - b1 v1 - b2 v2;  y = a0 (v + v2) + b1 v1
        return [a0, b1, a0], [1.0, b1, b2]
    if kind == "LPF":
        # v = a0 x + b1 v1 + b2 v2;  y = v + 2 v1 + v2
        return [a0, 2.0 * a0, a0], [1.0, -b1, -b2]
    # HPF: y = v - 2 v1 + v2
    return [a0, -2.0 * a0, a0], [1.0, -b1, -b2]


def two_pole_case(kind, controls):
    """Applies freq/Q/set controls in order from the class's defaults."""
    freq, Q = {"ResonZ": (220.0, 1.0), "LPF": (0.0, 1.0), "HPF": (0.0, 1.0)}.get(kind, (0.0, 0.0))
    for name, args in controls:
        if name == "freq":
            freq = args[0]
        elif name == "Q":
            Q = args[0]
        elif name == "set":
            freq, Q = args
        else:
            raise ValueError(name)
    return two_pole(kind, freq, Q)


# --- BiQuad --------------------------------------------------------------------------

def biquad_case(controls):
    s = dict(a0=1.0, a1=0.0, a2=0.0, b0=1.0, b1=0.0, b2=0.0,
             pfreq=0.0, prad=0.0, zfreq=0.0, zrad=0.0, norm=0)

    def theta(f):
        return TWO_PI * f / SRATE

    def poles():
        s["a2"] = float(f32(s["prad"] ** 2))
        s["a1"] = float(f32(-2.0 * s["prad"] * math.cos(theta(s["pfreq"]))))
        if s["norm"]:
            b0 = f32(0.5) - f32(0.5) * f32(s["a2"])
            s["b0"], s["b1"], s["b2"] = float(b0), -1.0, float(-b0)

    def zeros():
        s["b2"] = float(f32(s["zrad"] ** 2))
        s["b1"] = float(f32(-2.0 * s["zrad"] * math.cos(theta(s["zfreq"]))))

    for name, args in controls:
        value = args[0]
        if name in ("pfreq", "prad"):
            s[name] = value
            poles()
        elif name == "norm":
            s["norm"] = int(value)
            poles()
        elif name in ("zfreq", "zrad"):
            s[name] = value
            zeros()
        elif name == "eqzs":
            if int(value):
                s["b0"], s["b1"], s["b2"] = 1.0, 0.0, -1.0
        elif name in ("a0", "a1", "a2", "b0", "b1", "b2", "pregain"):
            s["a0" if name == "pregain" else name] = float(f32(value))
        else:
            raise ValueError(name)
    # y = b0 (a0 x) + b1 (a0 x1) + b2 (a0 x2) - a1 y1 - a2 y2
    return [s["a0"] * s["b0"], s["a0"] * s["b1"], s["a0"] * s["b2"]], [1.0, s["a1"], s["a2"]]


# --- the cases ----------------------------------------------------------------------
# name, class, controls (applied in order to a new object)
#
# The engine's 4-byte arithmetic stays within 1e-5 of these double-precision
# responses for every case here. A sharper low resonance drifts further: a
# BiQuad with norm 1, pole radius 0.999 at 100 Hz (peak near 12) differs by
# about 2e-4 within 100 samples, exactly as a 4-byte re-run of its recursion does.

CASES = [
    ("bpf_1000_q1", "BPF", [("set", (1000.0, 1.0))]),
    ("bpf_440_q10", "BPF", [("freq", (440.0,)), ("Q", (10.0,))]),
    ("bpf_4000_q05", "BPF", [("set", (4000.0, 0.5))]),
    ("bpf_7000_q2", "BPF", [("Q", (2.0,)), ("freq", (7000.0,))]),
    ("brf_1000_q1", "BRF", [("set", (1000.0, 1.0))]),
    ("brf_3000_q5", "BRF", [("set", (3000.0, 5.0))]),
    ("brf_200_q07", "BRF", [("freq", (200.0,)), ("Q", (0.7,))]),
    ("lpf_500_default_q", "LPF", [("freq", (500.0,))]),
    ("lpf_1000_q1", "LPF", [("set", (1000.0, 1.0))]),
    ("lpf_2000_q10", "LPF", [("set", (2000.0, 10.0))]),
    ("lpf_5000_q2", "LPF", [("Q", (2.0,)), ("freq", (5000.0,))]),
    ("lpf_1000_q05", "LPF", [("set", (1000.0, 0.5))]),
    ("lpf_3000_q2000_limited", "LPF", [("set", (3000.0, 2000.0))]),
    ("hpf_1000_q1", "HPF", [("set", (1000.0, 1.0))]),
    ("hpf_300_q4", "HPF", [("set", (300.0, 4.0))]),
    ("hpf_6000_q08", "HPF", [("freq", (6000.0,)), ("Q", (0.8,))]),
    ("resonz_default", "ResonZ", []),
    ("resonz_1000_q5", "ResonZ", [("set", (1000.0, 5.0))]),
    ("resonz_3000_q20", "ResonZ", [("freq", (3000.0,)), ("Q", (20.0,))]),
    ("biquad_new", "BiQuad", []),
    ("biquad_poles", "BiQuad", [("prad", (0.99,)), ("pfreq", (1000.0,))]),
    ("biquad_poles_norm", "BiQuad", [("prad", (0.99,)), ("pfreq", (1000.0,)), ("norm", (1,))]),
    ("biquad_poles_eqzs", "BiQuad", [("pfreq", (2500.0,)), ("prad", (0.95,)), ("eqzs", (1,))]),
    ("biquad_poles_zeros", "BiQuad",
     [("prad", (0.9,)), ("pfreq", (500.0,)), ("zfreq", (2000.0,)), ("zrad", (1.0,))]),
    ("biquad_norm_pregain", "BiQuad",
     [("norm", (1,)), ("pfreq", (500.0,)), ("prad", (0.98,)), ("pregain", (0.5,))]),
    ("biquad_direct", "BiQuad",
     [("b0", (0.2,)), ("b1", (0.3,)), ("b2", (0.1,)), ("a1", (-0.5,)), ("a2", (0.25,)), ("a0", (0.8,))]),
]


def fmt(v):
    text = "%.9f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("", "-0", "-") else text


def main():
    out = sys.stdout
    out.write("# Impulse responses of the module \"filter\", %d samples at %d Hz.\n" % (LENGTH, SRATE))
    out.write("# Generated by make_impulse_refs.py (scipy.signal.lfilter); do not edit.\n")
    impulse = np.zeros(LENGTH)
    impulse[0] = 1.0
    for name, cls, controls in CASES:
        if cls == "BiQuad":
            b, a = biquad_case(controls)
        else:
            b, a = two_pole_case(cls, controls)
        y = lfilter(b, a, impulse)
        tokens = ["%s=%s" % (c, ",".join(repr(float(v)) if not isinstance(v, int) else str(v) for v in args))
                  for c, args in controls]
        out.write("case %s %s %s\n" % (name, cls, " ".join(tokens)))
        out.write(" ".join(fmt(v) for v in y) + "\n")


if __name__ == "__main__":
    main()
