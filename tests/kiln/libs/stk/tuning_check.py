# Reads a WAV the file device wrote (32-bit float) of one-second notes and,
# for each "index frequency" pair given on standard input, prints the index,
# the asked frequency and the frequency of the strongest partial within a
# semitone and a half of it, measured on the note's settled part (0.15 s to
# 0.75 s): a Hann window, a transform zero-padded to 16 times the length and
# a parabola through the log magnitudes around the peak.
import sys

import numpy as np


def read_float_wav(path):
    b = open(path, 'rb').read()
    i, channels = 12, 1
    while i + 8 <= len(b):
        cid, n = b[i:i + 4], int.from_bytes(b[i + 4:i + 8], 'little')
        body = b[i + 8:i + 8 + n]
        if cid == b'fmt ':
            channels = int.from_bytes(body[2:4], 'little')
            rate = int.from_bytes(body[4:8], 'little')
        elif cid == b'data':
            x = np.frombuffer(body[:len(body) // 4 * 4], dtype='<f4').astype(np.float64)
            return rate, x[:len(x) // channels * channels].reshape(-1, channels)[:, 0]
        i += 8 + n + (n & 1)
    raise SystemExit('no data')


def partial_near(x, rate, asked):
    size = 1 << int(np.ceil(np.log2(len(x) * 16)))
    spectrum = np.abs(np.fft.rfft((x - x.mean()) * np.hanning(len(x)), size))
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    band = np.where((freqs > asked * 2 ** (-1.5 / 12)) & (freqs < asked * 2 ** (1.5 / 12)))[0]
    k = band[np.argmax(spectrum[band])]
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    curve = a - 2 * b + c
    shift = 0.5 * (a - c) / curve if curve != 0 else 0.0
    return (k + shift) * rate / size


rate, samples = read_float_wav(sys.argv[1])
for line in sys.stdin:
    index, asked = line.split()
    index, asked = int(index), float(asked)
    note = samples[index * rate:(index + 1) * rate]
    settled = note[int(0.15 * rate):int(0.75 * rate)]
    if len(note) < rate or not np.all(np.isfinite(settled)) or np.max(np.abs(settled)) < 1e-6:
        print(index, asked, 0)
    else:
        print(index, asked, partial_near(settled, rate, asked))
