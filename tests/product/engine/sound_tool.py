#!/usr/bin/env python3
"""Makes test input and checks the instrument's sound, on mono 16-bit WAVs.

    sound_tool.py pink OUT LEAD LENGTH TAIL RMS      breath: silence, pink noise, silence
    sound_tool.py pitch WAV START END MIDI CENTS     the pitch over [START, END) s
    sound_tool.py glide WAV START END FROM TO        a continuous slide FROM -> TO (MIDI)
    sound_tool.py clicks WAV START END               no click where notes start or end
    sound_tool.py silent WAV START END               nothing sounds over [START, END)

Checks exit 0 when they hold, 1 (with the reason) when not.
"""
import sys
import wave

import numpy as np

RATE = 16000


def read(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit("%s: 16-bit samples expected" % path)
        rate = w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
        data = data.reshape(-1, w.getnchannels())[:, 0]
    return data, rate


def write(path, x, rate=RATE):
    pcm = np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def pink(n, rng):
    # White noise shaped by 1/sqrt(f) in the frequency domain.
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.arange(len(spectrum))
    f[0] = 1
    x = np.fft.irfft(spectrum / np.sqrt(f), n)
    return x / np.sqrt(np.mean(x * x))


def yin(x, rate, fmin=50.0, fmax=1500.0, threshold=0.15):
    """The fundamental of a frame in Hz, or 0 when it has none."""
    tau_max = int(rate / fmin)
    tau_min = int(rate / fmax)
    n = len(x) - tau_max
    if n <= 0:
        raise SystemExit("frame too short")
    d = np.array([np.sum((x[:n] - x[t:t + n]) ** 2) for t in range(tau_max + 1)])
    c = np.ones_like(d)
    s = np.cumsum(d[1:])
    s[s == 0] = 1e-20
    c[1:] = d[1:] * np.arange(1, tau_max + 1) / s
    below = np.where(c[tau_min:] < threshold)[0]
    if len(below) == 0:
        return 0.0
    t = tau_min + below[0]
    while t + 1 <= tau_max and c[t + 1] < c[t]:
        t += 1
    if 1 <= t < tau_max:
        a, b, e = c[t - 1], c[t], c[t + 1]
        den = a - 2 * b + e
        t = t + (0.5 * (a - e) / den if den != 0 else 0.0)
    return rate / t


def midi(f):
    return 69.0 + 12.0 * np.log2(f / 440.0)


def segment(x, rate, start, end):
    return x[int(start * rate):int(end * rate)]


def frames(x, rate, length, hop):
    n, h = int(length * rate), int(hop * rate)
    return [x[i:i + n] for i in range(0, len(x) - n + 1, h)]


def rms(x):
    return float(np.sqrt(np.mean(x * x))) if len(x) else 0.0


def fail(text):
    print(text)
    sys.exit(1)


def cmd_pink(out, lead, length, tail, level):
    rng = np.random.default_rng(7)
    n = int(float(length) * RATE)
    noise = pink(n, rng) * float(level)
    ramp = int(0.005 * RATE)
    noise[:ramp] *= np.linspace(0, 1, ramp)
    noise[-ramp:] *= np.linspace(1, 0, ramp)
    x = np.concatenate([np.zeros(int(float(lead) * RATE)), noise, np.zeros(int(float(tail) * RATE))])
    write(out, x)


def cmd_pitch(path, start, end, want, cents):
    x, rate = read(path)
    seg = segment(x, rate, float(start), float(end))
    if rms(seg) < 0.01:
        fail("silent over [%s, %s): rms %.4f" % (start, end, rms(seg)))
    estimates = [yin(f, rate) for f in frames(seg, rate, 0.05, 0.025)]
    voiced = [midi(f) for f in estimates if f > 0]
    if len(voiced) < len(estimates) * 0.8:
        fail("unvoiced frames: %d of %d" % (len(estimates) - len(voiced), len(estimates)))
    got = float(np.median(voiced))
    print("pitch %.3f (want %s)" % (got, want))
    if abs(got - float(want)) * 100.0 > float(cents):
        fail("pitch %.3f is more than %s cents from %s" % (got, cents, want))


def cmd_glide(path, start, end, lo, hi):
    x, rate = read(path)
    seg = segment(x, rate, float(start), float(end))
    track, levels = [], []
    for f in frames(seg, rate, 0.03, 0.005):
        levels.append(rms(f))
        p = yin(f, rate)
        if p <= 0:
            fail("a frame of the slide has no pitch")
        track.append(midi(p))
    track, levels = np.array(track), np.array(levels)
    steps = np.abs(np.diff(track))
    print("slide %.2f -> %.2f, largest step %.3f semitones, level %.3f..%.3f"
          % (track[0], track[-1], steps.max(), levels.min(), levels.max()))
    if abs(track[0] - float(lo)) > 0.3 or abs(track[-1] - float(hi)) > 0.3:
        fail("the slide does not run from %s to %s" % (lo, hi))
    if steps.max() > 0.6:
        fail("the pitch jumps by %.3f semitones" % steps.max())
    if np.any(np.diff(track) < -0.15):
        fail("the pitch falls back during a rising slide")
    ratio = levels[1:] / np.maximum(levels[:-1], 1e-9)
    if levels.min() < 0.3 * levels.max() or ratio.max() > 1.4 or ratio.min() < 1 / 1.4:
        fail("the level drops or jumps during the slide")


def cmd_clicks(path, start, end):
    """One note in [START, END): its first and last 40 ms hold no sharper
    edge than the steady sound beside them."""
    x, rate = read(path)
    seg = segment(x, rate, float(start), float(end))
    hop = 0.002
    fr = frames(seg, rate, 0.004, hop)
    level = np.array([rms(f) for f in fr])
    edge = np.array([rms(np.diff(f, 2)) for f in fr])
    sounding = np.where(level > 0.05 * level.max())[0]
    if len(sounding) == 0:
        fail("no note")
    on, off = sounding[0], sounding[-1]
    k = lambda seconds: int(seconds / hop)
    for name, edges, steady in (
            ("start", edge[max(0, on - k(0.01)):on + k(0.04)], edge[on + k(0.06):on + k(0.2)]),
            ("end", edge[off - k(0.04):off + k(0.01)], edge[off - k(0.2):off - k(0.06)])):
        limit = 1.5 * float(np.median(steady)) + 1e-4
        print("note %s: largest edge %.5f, steady %.5f" % (name, edges.max(), np.median(steady)))
        if edges.max() > limit:
            fail("a click at the note's %s: edge %.5f over %.5f" % (name, edges.max(), limit))


def cmd_silent(path, start, end):
    x, rate = read(path)
    level = rms(segment(x, rate, float(start), float(end)))
    if level > 0.002:
        fail("sound over [%s, %s): rms %.4f" % (start, end, level))


def main(argv):
    commands = {"pink": cmd_pink, "pitch": cmd_pitch, "glide": cmd_glide, "clicks": cmd_clicks,
                "silent": cmd_silent}
    if len(argv) < 2 or argv[1] not in commands:
        print(__doc__)
        return 2
    commands[argv[1]](*argv[2:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
