#!/usr/bin/env python3
"""Records three frames with an engine program (record_three.rr) and compares
the snippet prepared for upload with one built independently here with
struct: the preamble, the product header and the 7-byte frames.

usage: snippet_struct_test.py HOST PROGRAMS_DIR WORK_DIR
"""
import os
import struct
import subprocess
import sys

SONG_ID = 0x01020304


def frame(time_offset, breath, pitch):
    steps = min(max(round(time_offset * 62.5), 0), 65535)  # round(): halves to even
    level = min(max(int(breath * 255), 0), 255)
    pitch = min(max(pitch, 0.0), 255 + 255 / 256)
    whole = int(pitch)
    return struct.pack("<HBBBbb", steps, level, whole, int((pitch - whole) * 256), 0, 0)


def expected():
    frames = frame(1.0, 0.5, 60.5) + frame(1.25, 0.75, 62.25) + frame(2000.0, 1.7, 300.0)
    header = struct.pack("<IBB", SONG_ID, 1, 0)
    preamble = struct.pack("<HBBHIHf", 0xF00D, 1, 0, 16 + len(header), len(frames), 1, 2.5)
    return preamble + header + frames


def main():
    host, programs, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "recorded.bin")
    env = dict(os.environ, PETAL_AUDIO="file", PETAL_AUDIO_PACE="fast", ASAN_OPTIONS="detect_leaks=1")
    run = subprocess.run([host, "--song-id=%d" % SONG_ID, "--upload-out=" + out, "--silent", "record_three.rr"],
                         cwd=programs, env=env, capture_output=True, timeout=120)
    if run.returncode != 0:
        print(run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
        return 1
    got = open(out, "rb").read()
    want = expected()
    if got != want:
        print("recorded: " + got.hex())
        print("expected: " + want.hex())
        return 1
    print("ok: %d bytes" % len(got))
    return 0


if __name__ == "__main__":
    sys.exit(main())
