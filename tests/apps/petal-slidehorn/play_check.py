#!/usr/bin/env python3
"""Checks a headless petal-slidehorn session from its trace, pictures and sound.

    play_check.py pitch TRACE WAV [SCREEN] the horn's pitch is root 60 + petal state + 12 x valve
                                           wherever the state held still under breath and the
                                           player had the voice (not while a preview or a
                                           playback the script gave played it; with SCREEN:
                                           only while the trace has that screen on top)
    play_check.py playback TRACE WAV JUDGE_TRACE JUDGE_WAV SNIPPET
                                           the judge heard the performance: the recording the
                                           performer's application uploaded (SNIPPET) holds the
                                           steady pitches the performer played on the instrument
                                           screen (TRACE, WAV), as the petal states asked, and the
                                           judge's sound holds the recording's, in order and for
                                           as long
    play_check.py slide TRACE SHOTS        the slide's top in the pictures follows the finger
    play_check.py events TRACE NAME=N ...  the trace holds N events of each NAME
    play_check.py onset TRACE WAV VERB DELAY
                                           the command VERB reached the engine where the
                                           file was when the script gave it (within one
                                           engine block of 256 frames), the sound starting
                                           DELAY seconds later; and the script did not give
                                           it before its line's time from "ready"
    play_check.py perform TRACE SHOTS      the pictures of a performance show the countdown
                                           panel for its first seconds, the music box and
                                           the song's markers until it ends, none before

The trace has one line per frame and per event, each starting with the media
time (see AppSession); a frame line ends with the seconds of sound the file
device had made by then, which places it in the output WAV.
Exit 0 when the check holds, 1 (with the reason) when not, 3 when the
pictures show nothing at all (the play view draws nothing).
"""
import os
import struct
import sys
import zlib

import cairo
import numpy as np

sys.path.insert(0, os.environ.get("BRIDGE_TEST_DIR", os.path.join(os.path.dirname(__file__), "..", "product", "engine")))
import sound_tool  # noqa: E402  (the instrument's pitch tools)

ROOT = 60.0
# The shortest run of one pitch that counts as a note the player held.
HELD_NOTE = 0.6
# How far from a held note a frame asking for it may be drawn (s): the voice
# glides into a note, and the device runs a block ahead of the frames.
ASKED_SLACK = 0.5
# The shortest run that counts (0.3 s) and the 0.25 s a note's length may
# differ by: a note at the recording's edge shorter than this may count in
# the recording and not in the judge's sound, or the other way round.
EDGE_NOTE = 0.55


def fail(text):
    print(text)
    sys.exit(1)


def read_trace(path, screen=None, players_only=False):
    """Frames, events and the time of "ready"; with `screen`, only the frames
    drawn while the trace's last "screen" line named it; with `players_only`,
    only those drawn while the player had the voice: not from a "command
    preview" or "command playback" to the next command or the end of it."""
    frames, events, ready, top, driven = [], [], None, None, False
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) < 2:
                continue
            t = float(w[0])
            if w[1] == "command" and len(w) > 2:
                driven = w[2] in ("preview", "playback")
            elif w[1] == "event" and len(w) > 2 and w[2] == "previewEnded":
                driven = False
            if w[1] == "screen" and len(w) > 2:
                top = w[2]
            elif w[1] == "frame" and (screen is None or top == screen) and not (players_only and driven):
                frames.append({
                    "n": int(w[2]), "t": t, "updated": w[3] == "update",
                    "touches": int(w[5]), "x": float(w[6]), "y": float(w[7]),
                    "petal": float(w[w.index("petal") + 1]), "valve": int(w[w.index("valve") + 1]),
                    "touchOn": int(w[w.index("touchOn") + 1]), "energy": float(w[w.index("energy") + 1]),
                    "audio": float(w[w.index("audio") + 1]),
                })
            elif w[1] == "ready" and ready is None:
                ready = t
            elif w[1] in ("event", "delegate"):
                events.append((t, w[2]))
    return frames, events, ready


def wanted_pitch(f):
    return ROOT + f["petal"] + 12 * f["valve"]


def steady_spans(frames):
    """(begin, end, pitch): where the wanted pitch held still under breath
    for 0.35 s or more, in seconds of the output file. Frames must follow
    each other: a gap in them (another screen) ends a span."""
    spans, start = [], 0
    def key(f):
        return (round(wanted_pitch(f), 3), f["energy"] >= 0.3)
    for i in range(1, len(frames) + 1):
        if i == len(frames) or key(frames[i]) != key(frames[start]) or frames[i]["n"] != frames[i - 1]["n"] + 1:
            if key(frames[start])[1] and frames[i - 1]["audio"] - frames[start]["audio"] >= 0.35:
                spans.append((frames[start]["audio"], frames[i - 1]["audio"], wanted_pitch(frames[start])))
            start = i
    return spans


def cmd_pitch(trace, wav, screen=None):
    frames, _, ready = read_trace(trace, screen, players_only=True)
    if ready is None:
        fail("the engine never reported ready")
    frames = [f for f in frames if f["audio"] >= 0]
    if screen and not frames:
        fail("no frame with the screen %s on top" % screen)
    x, rate = sound_tool.read(wav)
    spans = steady_spans(frames)
    checked = 0
    for begin, end, pitch in spans:
        # The voice glides for about 0.15 s; the device runs a block ahead.
        a, b = begin + 0.2, end - 0.05
        if b - a < 0.15:
            continue
        seg = sound_tool.segment(x, rate, a, b)
        est = [sound_tool.yin(f, rate) for f in sound_tool.frames(seg, rate, 0.05, 0.025)]
        voiced = [sound_tool.midi(f) for f in est if f > 0]
        if len(voiced) < 0.8 * len(est) or sound_tool.rms(seg) < 0.01:
            fail("no clear pitch over [%.2f, %.2f) s of the sound (state pitch %.2f)" % (a, b, pitch))
        got = float(np.median(voiced))
        print("sound [%.2f, %.2f) s: pitch %.2f, the petal state asks %.2f" % (a, b, got, pitch))
        if abs(got - pitch) > 0.4:
            fail("pitch %.2f is not the %.2f the petal state asks for" % (got, pitch))
        checked += 1
    if checked == 0:
        fail("no span of steady petal state under breath to check")
    # Before the breath the horn is silent (wind mode).
    lead = []
    for f in frames:
        if f["energy"] > 0:
            break
        if f["audio"] > 0.15 and f["touchOn"] == 0:
            lead.append(f)
    if lead:
        t = lead[-1]["audio"]
        if sound_tool.rms(sound_tool.segment(x, rate, 0.05, t - 0.05)) > 0.01:
            fail("the horn sounds before the breath (up to %.2f s)" % t)
    print("%d spans follow the petal state" % checked)


def pitch_runs(x, rate, begin=0.0, end=None, hop=0.025):
    """The steady notes of a sound: (start, length, median MIDI pitch) of
    each run of voiced frames that keep within 0.35 semitones of the run's
    first ones for 0.3 s or more."""
    seg = sound_tool.segment(x, rate, begin, end if end is not None else len(x) / rate)
    frames = sound_tool.frames(seg, rate, 0.05, hop)
    track = []
    for f in frames:
        hz = sound_tool.yin(f, rate) if sound_tool.rms(f) > 0.01 else 0
        track.append(sound_tool.midi(hz) if hz > 0 else None)
    runs, start = [], 0
    for i in range(1, len(track) + 1):
        steady = (i < len(track) and track[i] is not None and track[start] is not None
                  and abs(track[i] - float(np.median(track[start:min(i, start + 4)]))) < 0.35)
        if not steady:
            if track[start] is not None and (i - start) * hop >= 0.3:
                runs.append((begin + start * hop, (i - start) * hop, float(np.median(track[start:i]))))
            start = i
    return runs


def joined(runs, gap=0.8):
    """Runs of one note that a short gap splits joined into one: (start,
    length, pitch). The music box's first chord, plucked as the song starts
    under a held note, leaves the pitch unclear while it decays (600 ms)."""
    out = []
    for start, length, pitch in runs:
        if out and round(out[-1][2]) == round(pitch) and start - (out[-1][0] + out[-1][1]) < gap:
            first = out.pop()
            out.append((first[0], start + length - first[0], first[2]))
        else:
            out.append((start, length, pitch))
    return out


def snippet_runs(path):
    """The steady notes of a snippet file (the recording the performer's
    application uploaded): (start, length, MIDI pitch) of each run of frames
    sounding (level above 0.05) within 0.35 semitones of the run's first
    ones for 0.3 s or more. Frames are 7 bytes after the preamble and the
    header: 16 ms steps, level in 1/255, pitch in whole and 1/256 parts."""
    with open(path, "rb") as f:
        data = f.read()
    magic, _, _, header_size, body_size, _, _ = struct.unpack("<HBBHIHf", data[:16])
    if magic != 0xF00D:
        fail("%s is no snippet" % path)
    body = data[header_size:header_size + body_size]
    frames = []
    for at in range(0, len(body) - 6, 7):
        steps, level, whole, part, _, _ = struct.unpack("<HBBBbb", body[at:at + 7])
        frames.append((steps * 0.016, level / 255.0, whole + part / 256.0))
    runs, start = [], 0
    for i in range(1, len(frames) + 1):
        first = [p for _, _, p in frames[start:min(i, start + 4)]]
        steady = (i < len(frames) and frames[i][1] > 0.05 and frames[start][1] > 0.05
                  and abs(frames[i][2] - float(np.median(first))) < 0.35)
        if not steady:
            length = frames[i - 1][0] - frames[start][0] + 0.016
            if frames[start][1] > 0.05 and length >= 0.3:
                runs.append((frames[start][0], length, float(np.median([p for _, _, p in frames[start:i]]))))
            start = i
    return runs


def without_unsure_edges(a, b):
    """Runs a and b without a first or last note that only one of them holds
    and that is shorter than EDGE_NOTE: a note the song's start or end cut
    can be just long enough to count as a run in one and just too short in
    the other."""
    a, b = list(a), list(b)
    for end in (0, -1):
        for one, other in ((a, b), (b, a)):
            if one and one[end][1] < EDGE_NOTE and (not other or round(other[end][2]) != round(one[end][2])):
                one.pop(end)
                break
    return a, b


def cmd_playback(trace, wav, judge_trace, judge_wav, snippet):
    """The performance went from the performer to the judge whole, each step
    checked against what the step had:
    - the recording the performer's application uploaded (SNIPPET) holds
      steady notes the performer played one after another on the instrument
      screen, in order, each lasting as long within 0.25 s; the first and the
      last may be cut (the recording runs with the song: notes held during
      the countdown, or on past the song's end, count only from its start or
      to its end, and those wholly outside it are not in it);
    - the judge heard that recording: its notes, in order, each lasting as
      long within 0.25 s, the first and the last included;
    - the performer's held notes are those the petal state asked for."""
    frames, _, _ = read_trace(trace, "instrument")
    frames = [f for f in frames if f["audio"] >= 0]
    if not frames:
        fail("the performer's trace has no frame on the instrument screen")
    x, rate = sound_tool.read(wav)
    played = joined(pitch_runs(x, rate, frames[0]["audio"], frames[-1]["audio"]))
    recorded = joined(snippet_runs(snippet))
    asked = steady_spans(frames)
    _, judge_events, _ = read_trace(judge_trace)
    if not any(name == "snippetPitch" for _, name in judge_events):
        fail("the judge's engine never played a note of the performance")
    jx, jrate = sound_tool.read(judge_wav)
    heard = joined(pitch_runs(jx, jrate))

    def show(runs):
        return ", ".join("%.2f for %.2f s" % (p, n) for _, n, p in runs)
    print("performer played: " + show(played))
    print("the petal state asked: " + ", ".join("%.2f for %.2f s" % (p, e - b) for b, e, p in asked))
    print("the recording holds: " + show(recorded))
    print("judge heard: " + show(heard))
    if sum(n >= HELD_NOTE for _, n, _ in played) < 2:
        fail("the performance holds fewer than two held notes")
    notes = [round(p) for _, _, p in played]
    recorded_notes = [round(p) for _, _, p in recorded]
    # The song's time is a window of the playing: the notes held before it
    # (the countdown) and after it (a late finger) are not recorded.
    starts = [k for k in range(len(notes) - len(recorded_notes) + 1)
              if notes[k:k + len(recorded_notes)] == recorded_notes]
    if len(recorded_notes) < 2 or not starts:
        fail("the recording holds %s, the performer played %s" % (recorded_notes, notes))
    pairs = list(zip(played[starts[-1]:], recorded))
    for i, ((_, n, p), (_, rn, rp)) in enumerate(pairs):
        if abs(p - rp) > 0.4:
            fail("the recording holds %.2f where the performer played %.2f" % (rp, p))
        cut = i in (0, len(pairs) - 1)
        if rn > n + 0.25 or (not cut and rn < n - 0.25):
            fail("a note lasts %.2f s in the recording, %.2f s as played" % (rn, n))
    heard, recorded = without_unsure_edges(heard, recorded)
    if [round(p) for _, _, p in heard] != [round(p) for _, _, p in recorded]:
        fail("the judge heard %s, the recording holds %s" % ([round(p) for _, _, p in heard], recorded_notes))
    for (_, n, p), (_, jn, jp) in zip(recorded, heard):
        if abs(p - jp) > 0.4:
            fail("the judge heard %.2f where the recording holds %.2f" % (jp, p))
        if abs(n - jn) > 0.25:
            fail("a note lasted %.2f s for the judge, %.2f s in the recording" % (jn, n))
    # Every note held (not the finger passing over a state on its way) was
    # asked for by the petal state of a frame drawn under breath while it
    # sounded. Not by a steady span: on a busy machine frames come a second
    # apart, and a state the sound holds for a second may be in one frame.
    for start, n, p in played:
        if n < HELD_NOTE:
            continue
        if not any(f["energy"] >= 0.3 and round(wanted_pitch(f)) == round(p)
                   and start - ASKED_SLACK <= f["audio"] <= start + n + ASKED_SLACK for f in frames):
            fail("the performer played %.2f for %.2f s from %.2f s, which no frame's petal state asked for"
                 % (p, n, start))


def read_png(path):
    """The picture's RGB, as the PNG holds it. Cairo's decoder is exact
    where every pixel is opaque or wholly transparent (it premultiplies by
    the alpha); a picture with other alphas is unfiltered here, byte by
    byte (half a second a picture, too slow for every frame of a run)."""
    try:
        surface = cairo.ImageSurface.create_from_png(path)
    except (cairo.Error, MemoryError) as error:
        fail("%s: %s" % (path, error))
    height, stride = surface.get_height(), surface.get_stride()
    bgra = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(height, stride // 4, 4)[:, :surface.get_width()]
    if surface.get_format() == cairo.FORMAT_RGB24 or np.isin(bgra[..., 3], (0, 255)).all():
        return bgra[..., 2::-1].copy()
    return read_png_bytewise(path)


def read_png_bytewise(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("%s: not a PNG" % path)
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            depth, ctype, interlace = body[8], body[9], body[12]
            if depth != 8 or ctype not in (2, 6) or interlace:
                fail("%s: only 8-bit RGB or RGBA without interlace" % path)
            bpp = 4 if ctype == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    out = np.zeros((height, stride), dtype=np.uint8)
    prev = np.zeros(stride, dtype=np.int32)
    for r in range(height):
        ftype = raw[r * (stride + 1)]
        line = np.frombuffer(raw, dtype=np.uint8, count=stride, offset=r * (stride + 1) + 1).astype(np.int32)
        if ftype == 0:
            cur = line
        elif ftype == 2:
            cur = (line + prev) & 255
        else:  # sub, average, Paeth: byte by byte
            cur = np.zeros(stride, dtype=np.int32)
            for i in range(stride):
                a = cur[i - bpp] if i >= bpp else 0
                b, c = prev[i], (prev[i - bpp] if i >= bpp else 0)
                if ftype == 1:
                    p = a
                elif ftype == 3:
                    p = (a + b) // 2
                else:
                    pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                    p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                cur[i] = (line[i] + p) & 255
        out[r] = cur
        prev = cur
    return out.reshape(height, width, bpp)[:, :, :3]


def slide_top(img, x0=245, x1=262, gap=20, level=24):
    """The top of the drawing that rises from the screen's bottom in the
    column band: scanning upward, the first run of `gap` dark rows ends it
    (breath particles above the slide are smaller than the gap)."""
    h = img.shape[0]
    band = img[:, x0 * img.shape[1] // 320:x1 * img.shape[1] // 320].max(axis=2).max(axis=1)
    lit = band > level
    dark = 0
    for r in range(h - 1, -1, -1):
        if lit[r]:
            dark = 0
        else:
            dark += 1
            if dark >= gap:
                return (r + gap) * 480.0 / h
    return 0.0


def petal_state(y, radius=10.0):
    """The petal state a finger at screen height y asks for (wind mode)."""
    h = 53.0 if y <= 78 else 389.0 if y >= 414 else y - 25.0
    p = h + 20.0
    if p < 78:
        return 0.0
    q = p - 78.0
    k, m = int(q // 28), q % 28
    if m < radius:
        return float(k)
    if m > 28 - radius:
        return float(k + 1)
    return k + (m - radius) / (28 - 2 * radius)


def cmd_slide(trace, shots):
    frames, _, _ = read_trace(trace)
    by_number = {f["n"]: f for f in frames}
    names = sorted(n for n in os.listdir(shots) if n.startswith("frame_") and n.endswith(".png"))
    if not names:
        fail("no pictures in %s" % shots)
    pictures = [(int(n[6:10]), read_png(os.path.join(shots, n))) for n in names]
    if all(int(img.max()) == 0 for _, img in pictures):
        fail("every picture is black: the play view draws nothing")
    pairs = []
    for number, img in pictures:
        f = by_number.get(number)
        if f is None or f["touches"] == 0 or f["x"] <= 180:
            continue
        top = slide_top(img)
        print("frame %d: finger at y %.0f, slide top at y %.0f" % (number, f["y"], top))
        pairs.append((f["y"], top))
    if len(pairs) < 3:
        fail("fewer than three pictures with a finger on the slide")
    ys, tops = np.array(pairs).T
    if np.ptp(ys) < 100:
        fail("the finger hardly moved")
    if np.ptp(tops) < 0.5 * np.ptp(ys):
        fail("the slide's top moved %.0f points while the finger moved %.0f" % (np.ptp(tops), np.ptp(ys)))
    corr = float(np.corrcoef(ys, tops)[0, 1])
    print("correlation of finger and slide top: %.3f" % corr)
    if corr < 0.9:
        fail("the slide's top does not follow the finger (correlation %.3f)" % corr)
    # The bridge holds the state of the finger's height once an update has
    # seen it (the frame after the finger got there).
    held = 0
    for before, f in zip(frames, frames[1:]):
        if f["touches"] and before["touches"] and f["x"] > 180 and f["y"] == before["y"] and f["updated"]:
            want = petal_state(f["y"])
            if abs(f["petal"] - want) > 1e-3:
                fail("frame %d: finger at y %.0f, petal state %.4f, the pitch table says %.4f"
                     % (f["n"], f["y"], f["petal"], want))
            held += 1
    if held < 10:
        fail("too few frames with a finger held on the slide")


def cmd_events(trace, wants):
    _, events, _ = read_trace(trace)
    names = [e[1] for e in events]
    print("events: " + " ".join(names))
    for want in wants:
        name, count = want.split("=")
        got = names.count(name)
        if got != int(count):
            fail("%d %s events, %s expected" % (got, name, count))


def performance_parts(img):
    """What a play-view picture shows of a performance: the countdown
    panel's share of its box, the music box's share of its corner, and
    the marker pixels in the lane left of the guide dots."""
    img = img.astype(int)
    s = img.shape[1] / 320

    def box(x0, y0, x1, y1):
        return img[int(y0 * s):int(y1 * s), int(x0 * s):int(x1 * s)]

    panel = box(95, 185, 225, 295)
    r, g, b = panel[..., 0], panel[..., 1], panel[..., 2]
    navy = float(((b > r + 8) & (b > 20) & (b < 90)).mean())
    corner = box(0, 290, 25, 390)
    orange = float(((corner[..., 0] > 150) & (corner[..., 1] > 70) & (corner[..., 2] < 90)).mean())
    lane = box(95, 40, 178, 440)
    green = int(((lane[..., 1] > 100) & (lane[..., 0] < lane[..., 1] - 40)).sum())
    return navy, orange, green


def cmd_perform(trace, shots):
    frames, events, _ = read_trace(trace)
    times = {f["n"]: f["t"] for f in frames}
    start = None
    with open(trace) as f:
        for line in f:
            w = line.split()
            if len(w) >= 3 and w[1:3] == ["command", "perform"]:
                start = float(w[0])
                break
    if start is None:
        fail("no perform command in the trace")
    ends = [t for t, name in events if name == "previewEnded" and t > start]
    if not ends:
        fail("the performance never ended")
    end = ends[0]
    seen = {"before": 0, "countdown": 0, "song": 0}
    markers = 0
    for name in sorted(n for n in os.listdir(shots) if n.startswith("frame_") and n.endswith(".png")):
        number = int(name[6:10])
        if number not in times:
            continue
        t = times[number] - start
        navy, orange, green = performance_parts(read_png(os.path.join(shots, name)))
        print("frame %d at %+.2f s: panel %.2f, music box %.2f, marker pixels %d" % (number, t, navy, orange, green))
        if t < 0:
            seen["before"] += 1
            if navy > 0.1 or orange > 0.1 or green > 0:
                fail("frame %d: the performance shows before the command" % number)
        elif 0.3 < t < 2.7:
            seen["countdown"] += 1
            if navy < 0.5:
                fail("frame %d: no countdown %.2f s into the performance" % (number, t))
            if orange < 0.3:
                fail("frame %d: no music box during the countdown" % number)
        elif 3.3 < t < end - start - 0.3:
            seen["song"] += 1
            if navy > 0.1:
                fail("frame %d: the countdown still shows %.2f s into the performance" % (number, t))
            if orange < 0.3:
                fail("frame %d: no music box %.2f s into the performance" % (number, t))
            markers = max(markers, green)
        elif t > end - start + 0.3 and (navy > 0.1 or orange > 0.1):
            fail("frame %d: the performance still shows after its end" % number)
    # A busy machine may draw no picture before the command; the performance
    # itself lasts long enough for some.
    for part in ("countdown", "song"):
        if seen[part] == 0:
            fail("no picture %s" % {"countdown": "during the countdown", "song": "during the song"}[part])
    if markers < 50:
        fail("no song markers in the lane during the performance")


def cmd_onset(trace, wav, verb, delay, asked):
    given = late = at = ready = None
    # How far the file's sound is from the time since "ready", frame by frame.
    ahead = []
    with open(trace) as f:
        for line in f:
            w = line.split()
            if len(w) == 2 and w[1] == "ready" and ready is None:
                ready = float(w[0])
            elif ready is not None and len(w) > 3 and w[1] == "frame" and w[-2] == "audio" and float(w[-1]) >= 0:
                ahead.append(float(w[-1]) - (float(w[0]) - ready))
            elif given is None and len(w) >= 7 and w[1:3] == ["command", verb] and w[3] == "audio" and w[5] == "late":
                given, late, at = float(w[4]), float(w[6]), float(w[0])
    if given is None or ready is None:
        fail("no %s command after \"ready\" in the trace" % verb)
    if not ahead:
        fail("no frame says how much sound the file holds")
    x, rate = sound_tool.read(wav)
    lit = np.flatnonzero(np.abs(x) > 0.01)
    if len(lit) == 0:
        fail("the file is silent")
    onset = lit[0] / rate
    want = given + float(delay)
    block = 256.0 / rate
    print("%s given at %.4f s of sound (%.4f s in the script, the loop %.4f s late); the sound starts at %.4f s, "
          "%.4f s expected" % (verb, given, float(asked), late, onset, want))
    # Given between two blocks, the command is heard at the next one; given
    # while one is made, at the latest at the one after.
    if not want - 1.0 / rate <= onset < want + 2 * block:
        fail("the sound starts %.1f ms from where the command asked" % (1000 * (onset - want)))
    # Never before its time, where the file usually is at that moment: a
    # device that has stalled is behind for a while before it catches up
    # with its clock, so the sound made when the command came may be short
    # of it. (How late depends on the machine: the frame loop runs the
    # command late on a busy one, so no bound is checked on that side.)
    usual = at - ready + float(np.median(ahead))
    if usual < float(asked) - block:
        fail("the command was given at %.4f s of the file's usual time (%.4f s of sound made), %.4f s asked"
             % (usual, given, float(asked)))


def main(argv):
    if len(argv) >= 3 and argv[0] == "pitch":
        cmd_pitch(argv[1], argv[2], argv[3] if len(argv) > 3 else None)
    elif len(argv) >= 6 and argv[0] == "playback":
        cmd_playback(*argv[1:6])
    elif len(argv) >= 3 and argv[0] == "slide":
        cmd_slide(argv[1], argv[2])
    elif len(argv) >= 6 and argv[0] == "onset":
        cmd_onset(*argv[1:6])
    elif len(argv) >= 3 and argv[0] == "perform":
        cmd_perform(argv[1], argv[2])
    elif len(argv) >= 2 and argv[0] == "events":
        cmd_events(argv[1], argv[2:])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv[1:])
