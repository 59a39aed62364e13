# Reads a WAV the file device wrote (float or 16-bit) and prints, for each
# one-second segment of the first channel: index, all-finite (0/1), peak
# magnitude, RMS, the autocorrelation pitch and the strongest spectral
# peak (Hz) of the segment's settled part (0.1 s to 0.6 s).
import sys

import numpy as np


def read_wav(path):
    b = open(path, 'rb').read()
    if b[:4] != b'RIFF' or b[8:12] != b'WAVE':
        raise SystemExit('not a WAV file')
    i, fmt = 12, None
    while i + 8 <= len(b):
        cid, n = b[i:i + 4], int.from_bytes(b[i + 4:i + 8], 'little')
        body = b[i + 8:i + 8 + n]
        if cid == b'fmt ':
            fmt = (int.from_bytes(body[0:2], 'little'), int.from_bytes(body[2:4], 'little'),
                   int.from_bytes(body[4:8], 'little'))
        elif cid == b'data':
            tag, channels, rate = fmt
            x = np.frombuffer(body[:len(body) // 4 * 4 if tag == 3 else len(body) // 2 * 2],
                              dtype='<f4' if tag == 3 else '<i2').astype(np.float64)
            if tag != 3:
                x /= 32768.0
            return rate, x[:len(x) // channels * channels].reshape(-1, channels)
        i += 8 + n + (n & 1)
    raise SystemExit('no data')


def autocorrelation_pitch(x, rate):
    x = x - x.mean()
    n = len(x)
    spectrum = np.fft.rfft(x, 2 * n)
    r = np.fft.irfft(spectrum * np.conj(spectrum))[:n]
    if r[0] <= 0:
        return 0.0
    r /= r[0]
    lo, hi = int(rate / 2000), int(rate / 100)
    lag = lo + int(np.argmax(r[lo:hi]))
    # The strongest period may span several of the note's: take the
    # shortest whole fraction of it that is nearly as strong.
    for parts in (5, 4, 3, 2):
        guess = int(round(lag / parts))
        if guess - 2 < lo:
            continue
        near = guess - 2 + int(np.argmax(r[guess - 2:guess + 3]))
        if r[near] >= 0.9 * r[lag]:
            lag = near
            break
    a, b, c = r[lag - 1], r[lag], r[lag + 1]
    curve = a - 2 * b + c
    shift = 0.5 * (a - c) / curve if curve != 0 else 0.0
    return rate / (lag + shift)


def spectral_peak(x, rate):
    size = 1 << 17
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), size))
    freqs = np.fft.rfftfreq(size, 1.0 / rate)
    band = (freqs > 80) & (freqs < 4000)
    return float(freqs[band][np.argmax(spectrum[band])])


rate, samples = read_wav(sys.argv[1])
count = int(sys.argv[2])
x = samples[:, 0]
for k in range(count):
    s = x[k * rate:(k + 1) * rate]
    finite = bool(len(s) == rate and np.all(np.isfinite(s)))
    if not finite:
        print(k, 0, 0, 0, 0, 0)
        continue
    settled = s[int(0.1 * rate):int(0.6 * rate)]
    print(k, 1, float(np.max(np.abs(s))), float(np.sqrt(np.mean(s * s))),
          autocorrelation_pitch(settled, rate), spectral_peak(settled, rate))
