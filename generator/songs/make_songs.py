#!/usr/bin/env python3
"""Writes the songs that come with the application: public-domain melodies
with their accompaniment, in the song text the application reads, and the
catalogue that lists them.

    make_songs.py OUT_DIR

OUT_DIR receives one prod-song<ID>.txt per song and catalogue.json, a JSON
array of {"id", "name", "artist", "creatorHandle", "genre", "genreName",
"difficulty", "published", "publishDate", "file"}; publishDate is seconds
since 1970 as text, creatorHandle the handle of who wrote the song down for
the Slidehorn (the maker, for every song that comes with it).
defaultsong-prod.plist holds the first song's record (objID, name, ...): the
song a new player finds selected, one on the device, so the song lobbies have
a song to play before any is chosen. topratedsongs-prod.plist and
newsongs-prod.plist are the song browser's top rated and new lists while the
server has never been reached (the list layout the server sends: the records
under "objects"): every song, in the catalogue's order and the newest first.
Every run writes the same files.

Songs are written here in a small notation, one string per part:

  melody  notes and rests separated by spaces, bars by "|". A note is a
          letter A-G, an optional "#" or "b", an optional octave digit
          (4 when absent: C4 is the song's middle C), an optional ":" and a
          length (1 whole, 2 half, 4 quarter, 8 eighth, 16 sixteenth, "."
          dotted, "~" joins tied lengths: "G:2.~2"), and an optional "^"
          that marks the note to be shown with the octave it belongs to
          (the song text's "os"). A length holds for the notes after it
          until another is given. "r" is a rest; "-" holds the note before
          it on, across a bar line. Every bar must fill the metre, but the
          first may be a pickup of `pickup` quarter notes and the last then
          the rest of its bar.
  chords  chord names per bar ("C", "Am", "G7", "Bb"), bars by "|"; the
          chords of a bar share it equally.

Pitches in the song text are semitones above the song's tonic ("po"), or
MIDI notes ("ap") where a song says so; the accompaniment's chords are
chord frames ("ch") into the header's chord table and its bass line
pitch offsets, or scale degrees ("mo") for a round.
"""
import calendar
import json
import os
import plistlib
import re
import sys
from fractions import Fraction

# Who arranged the songs that come with the application: the maker.
CREATOR_HANDLE = "Tarvo"

GENRES = {1: "Classical", 2: "Folk", 3: "Children", 4: "Holiday", 5: "Spiritual"}

SONGS = [
    dict(
        id=1, name="Ode to Joy", artist="Ludwig van Beethoven", genre=1, difficulty="Easy",
        published="2011-03-01", bpm=108, metre=(4, 4), tonic="C4", style="oompah",
        melody="""
            E:4 E F G | G F E D | C C D E | E:4. D:8 D:2 |
            E:4 E F G | G F E D | C C D E | D:4. C:8 C:2 |
            D:4 D E C | D E:8 F E:4 C | D E:8 F E:4 D | C D G3:2 |
            E:4 E F G | G F E D | C C D E | D:4. C:8 C:2""",
        chords="""
            C | G | C | G |
            C | G | C | G C |
            G C | G C | G | C G |
            C | G | C | G C"""),
    dict(
        id=2, name="Twinkle, Twinkle, Little Star", artist="Traditional", genre=3, difficulty="Easy",
        published="2011-03-01", bpm=100, metre=(4, 4), tonic="C4", style="block",
        melody="""
            C:4 C G G | A A G:2 | F:4 F E E | D D C:2 |
            G:4 G F F | E E D:2 | G:4 G F F | E E D:2 |
            C:4 C G G | A A G:2 | F:4 F E E | D D C:2""",
        chords="""
            C | F C | F C | G7 C |
            C G7 | C G7 | C G7 | C G7 |
            C | F C | F C | G7 C"""),
    dict(
        id=3, name="Frère Jacques", artist="Traditional", genre=3, difficulty="Easy",
        published="2011-04-15", bpm=116, metre=(4, 4), tonic="C4", style="round",
        round_delay_bars=2, repeat=2,
        melody="""
            C:4 D E C | C D E C | E F G:2 | E:4 F G:2 |
            G:8 A G F E:4 C | G:8 A G F E:4 C | C G3 C:2 | C:4 G3 C:2"""),
    dict(
        id=4, name="Amazing Grace", artist="Traditional (New Britain)", genre=5, difficulty="Medium",
        published="2011-04-15", bpm=76, metre=(3, 4), tonic="C4", pickup=1, style="waltz",
        melody="""
            G3:4 | C:2 E:8 C | E:2 D:4 | C:2^ A3:4 | G3:2 G3:4 |
            C:2 E:8 C | E:2 D:8 E | G:2. | -:2 E:4 |
            G:2 E:8 C | E:2 D:4 | C:2^ A3:4 | G3:2 G3:4 |
            C:2 E:8 C | E:2 D:4 | C:2. | -:2""",
        chords="""
            C | C | F | C |
            C | G | G | G |
            C | C | F | C |
            C | G | C | C"""),
    dict(
        id=5, name="Greensleeves", artist="Traditional", genre=2, difficulty="Hard",
        published="2011-06-20", bpm=96, metre=(3, 4), tonic="A4", pickup=1, style="waltz",
        melody="""
            A:4 | C5:2 D5:4 | E5:4. F5:8 E5:4 | D5:2 B:4 | G:4. A:8 B:4 |
            C5:2 A:4 | A:4. G#:8 A:4 | B:2 G#:4 | E:2 A:4 |
            C5:2 D5:4 | E5:4. F5:8 E5:4 | D5:2 B:4 | G:4. A:8 B:4 |
            C5:4. B:8 A:4 | G#:4. F#:8 G#:4 | A:2. |
            G5:2. | G5:4. F#5:8 E5:4 | D5:2 B:4 | G:4. A:8 B:4 |
            C5:2 A:4 | A:4. G#:8 A:4 | B:2 G#:4 | E:2. |
            G5:2. | G5:4. F#5:8 E5:4 | D5:2 B:4 | G:4. A:8 B:4 |
            C5:4. B:8 A:4 | G#:4. F#:8 G#:4 | A:2.""",
        chords="""
            Am | C | G | Em | Am | E | E | E |
            Am | C | G | Em | Am | E | Am |
            C | G | G | Em | Am | E | E | E |
            C | G | G | Em | Am | E | Am"""),
    dict(
        id=6, name="Auld Lang Syne", artist="Traditional (Robert Burns)", genre=2, difficulty="Medium",
        published="2011-06-20", bpm=84, metre=(4, 4), tonic="F4", pickup=1, style="oompah",
        melody="""
            C:4 | F:4. F:8 F:4 A | G:4. F:8 G:4 A | F:4. F:8 A:4 C5 | D5:2. D5:4 |
            C5:4. A:8 A:4 F | G:4. F:8 G:4 A | F:4. D:8 D:4 C | F:2. D5:4 |
            C5:4. A:8 A:4 F | G:4. F:8 G:4 D5 | C5:4. A:8 A:4 C5 | D5:2. F5:4^ |
            C5:4. A:8 A:4 F | G:4. F:8 G:4 A | F:4. D:8 D:4 C | F:2.""",
        chords="""
            F | C | F | Bb |
            F | C | Bb C | F |
            F | C | F | Bb |
            F | C | Bb C | F"""),
    dict(
        id=7, name="Jingle Bells", artist="James Lord Pierpont", genre=4, difficulty="Medium",
        published="2011-12-01", bpm=144, metre=(4, 4), tonic="C4", style="oompah", absolute=True,
        melody="""
            E:4 E E:2 | E:4 E E:2 | E:4 G C:4. D:8 | E:1 |
            F:4 F F:4. F:8 | F:4 E E E:8 E | E:4 D D E | D:2 G |
            E:4 E E:2 | E:4 E E:2 | E:4 G C:4. D:8 | E:1 |
            F:4 F F:4. F:8 | F:4 E E E:8 E | G:4 G F D | C:1""",
        chords="""
            C | C | C | C | F | C | D7 | G7 |
            C | C | C | C | F | C | G7 | C"""),
    dict(
        id=8, name="Row, Row, Row Your Boat", artist="Traditional", genre=3, difficulty="Easy",
        published="2012-02-14", bpm=132, metre=(6, 8), tonic="C4", style="sixeight",
        melody="""
            C:4. C | C:4 D:8 E:4. | E:4 D:8 E:4 F:8 | G:2. |
            C5:8^ C5^ C5^ G G G | E E E C C C | G:4 F:8 E:4 D:8 | C:2.""",
        chords="""
            C | C | C | C |
            C | C | G7 | C"""),
]

NOTE_BASE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
CHORD_TONES = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 10)}
TOKEN = re.compile(r"^(?P<name>[A-G]|r|-)(?P<acc>[#b]?)(?P<oct>\d?)(?::(?P<len>[\d.~]+))?(?P<mark>\^?)$")

MELODY_DOWNBEAT, MELODY_OTHER = 7, None  # intensity x 10 ("i"); none reads as 0.5
BASS_LEVEL, CHORD_LEVEL, ROUND_LEVEL = 6, 4, 5


def midi(name, acc, octave):
    return 12 * (octave + 1) + NOTE_BASE[name] + {"": 0, "#": 1, "b": -1}[acc]


def length(text):
    total = Fraction(0)
    for part in text.split("~"):
        dotted = part.endswith(".")
        value = Fraction(1, int(part.rstrip(".")))
        total += value * Fraction(3, 2) if dotted else value
    return total


def parse_melody(song):
    """(onset, duration, midi note, octave mark) of each note, in whole notes from the song's start."""
    beats, unit = song["metre"]
    bar = Fraction(beats, unit)
    pickup = Fraction(song.get("pickup", 0), 4)
    notes, t, current = [], Fraction(0), Fraction(1, 4)
    bars = song["melody"].split("|")
    for number, text in enumerate(bars):
        start = t
        for token in text.split():
            m = TOKEN.match(token)
            if not m:
                raise ValueError(f"{song['name']}: bad note {token!r}")
            if m["len"]:
                current = length(m["len"])
            if m["name"] == "-":
                if not notes or notes[-1][0] + notes[-1][1] != t:
                    raise ValueError(f"{song['name']}: {token!r} follows no note")
                onset, held, note, mark = notes[-1]
                notes[-1] = (onset, held + current, note, mark)
            elif m["name"] != "r":
                octave = int(m["oct"]) if m["oct"] else 4
                notes.append((t, current, midi(m["name"], m["acc"], octave), bool(m["mark"])))
            t += current
        wanted = pickup if number == 0 and pickup else bar
        if number == len(bars) - 1 and pickup and t - start == bar - pickup:
            wanted = bar - pickup
        if t - start != wanted:
            raise ValueError(f"{song['name']}: bar {number + 1} lasts {t - start}, not {wanted}")
    return notes, t


def chord_frames(song, tonic, total):
    """The chord table, and (onset, duration, chord index, bass offset) for each beat of the pattern."""
    beats, unit = song["metre"]
    bar = Fraction(beats, unit)
    t = Fraction(song.get("pickup", 0), 4)
    table, index, spans = [], {}, []
    for text in song["chords"].split("|"):
        names = text.split()
        for name in names:
            m = re.match(r"^([A-G])([#b]?)(m|7|)$", name)
            if not m:
                raise ValueError(f"{song['name']}: bad chord {name!r}")
            root = (midi(m[1], m[2], 4) - tonic) % 12
            if name not in index:
                # Close voicing from a fifth below the tonic up.
                tones = sorted((root + tone + 5) % 12 - 5 for tone in CHORD_TONES[m[3]])
                index[name] = len(table)
                table.append(tones)
            span = bar / len(names)
            spans.append((t, span, index[name], (root + 5) % 12 - 5 - 12))
            t += span
    if t != total and t != total + Fraction(song.get("pickup", 0), 4):
        raise ValueError(f"{song['name']}: the chords last {t}, the melody {total}")
    return table, spans


def pattern_hits(style, metre, start, span):
    """(onset, duration, bass?) of each hit of the accompaniment inside one chord's span."""
    beats, unit = metre
    step = Fraction(1, unit) * (3 if style == "sixeight" else 1)
    hits, t = [], start
    while t < start + span:
        beat = int((t - start) / step)
        if style == "block":
            hits.append((t, span, "both"))
            break
        if style == "waltz":
            hits.append((t, step, "bass" if beat == 0 else "chord"))
        elif style == "oompah":
            hits.append((t, step, "bass" if beat % 2 == 0 else "chord"))
        elif style == "sixeight":
            hits.append((t, step, "bass" if beat % 2 == 0 else "chord"))
        t += step
    return hits


def frame(pitch_key, pitch, onset, previous, duration, level=None, mark=False):
    f = {pitch_key: pitch, "to": round(float(onset - previous), 6), "d": round(float(duration), 6)}
    if level is not None:
        f["i"] = level
    if mark:
        f["os"] = 1
    return f


def melody_track(song, notes, tonic):
    beats, unit = song["metre"]
    bar = Fraction(beats, unit)
    pickup = Fraction(song.get("pickup", 0), 4)
    frames, previous = [], Fraction(0)
    for onset, duration, note, mark in notes:
        downbeat = onset >= pickup and (onset - pickup) % bar == 0
        level = MELODY_DOWNBEAT if downbeat else MELODY_OTHER
        if song.get("absolute"):
            frames.append(frame("ap", note, onset, previous, duration, level, mark))
        else:
            frames.append(frame("po", note - tonic, onset, previous, duration, level, mark))
        previous = onset
    return {"polyphony": 1, "auto": False, "frames": frames}


def degree(offset):
    """The major-scale degree of a semitone offset (the round's notes are all in the scale)."""
    scale = [0, 2, 4, 5, 7, 9, 11]
    octave, step = divmod(offset, 12)
    return 7 * octave + scale.index(step)


def accompaniment(song, notes, total, tonic):
    """The accompaniment track (track 1) and the header's chord table."""
    if song["style"] == "round":
        # The melody again, an octave up on the music box, a few bars behind.
        beats, unit = song["metre"]
        delay = Fraction(beats, unit) * song["round_delay_bars"]
        frames, previous = [], Fraction(0)
        for onset, duration, note, _ in notes:
            frames.append(frame("mo", degree(note - tonic + 12), onset + delay, previous, duration, ROUND_LEVEL))
            previous = onset + delay
        return [{"polyphony": 1, "auto": True, "frames": frames}], []
    table, spans = chord_frames(song, tonic, total)
    # Chords and bass share one track, in time order: the instrument plays
    # the accompaniment as one stream of music-box notes.
    frames, previous = [], Fraction(0)
    for start, span, chord, bass_offset in spans:
        for t, duration, kind in pattern_hits(song["style"], song["metre"], start, span):
            if kind in ("bass", "both"):
                frames.append(frame("po", bass_offset, t, previous, duration, BASS_LEVEL))
                previous = t
            if kind in ("chord", "both"):
                frames.append(frame("ch", chord, t, previous, duration, CHORD_LEVEL))
                previous = t
    return [{"polyphony": 4, "auto": True, "frames": frames}], [{"offsets": tones} for tones in table]


def repeated(song):
    """The song with its melody written out `repeat` times."""
    times = song.get("repeat", 1)
    if times == 1:
        return song
    song = dict(song)
    song["melody"] = " | ".join([song["melody"]] * times)
    if "chords" in song:
        song["chords"] = " | ".join([song["chords"]] * times)
    return song


def song_document(song):
    song = repeated(song)
    m = TOKEN.match(song["tonic"])
    tonic = midi(m["name"], m["acc"], int(m["oct"]))
    notes, total = parse_melody(song)
    tracks, chords = accompaniment(song, notes, total, tonic)
    beats, unit = song["metre"]
    header = {"version": 1, "parts": 1 + len(tracks), "root": tonic, "mode": 0, "bpm": song["bpm"],
              "beats per measure": beats, "beat unit": unit, "chords": chords}
    return {"header": header, "body": [melody_track(song, notes, tonic)] + tracks}


def song_text(document):
    """The document with one frame to a line."""
    lines = ['{"header": ' + json.dumps(document["header"], ensure_ascii=False) + ",", ' "body": [']
    for k, track in enumerate(document["body"]):
        head = {key: value for key, value in track.items() if key != "frames"}
        lines.append("  " + json.dumps(head)[:-1] + ', "frames": [')
        frames = [json.dumps(f) for f in track["frames"]]
        lines.append(",\n".join("    " + f for f in frames))
        lines.append("  ]}" + ("," if k + 1 < len(document["body"]) else ""))
    lines.append(" ]}")
    return "\n".join(lines) + "\n"


def catalogue_entry(song):
    year, month, day = (int(x) for x in song["published"].split("-"))
    return {"id": song["id"], "name": song["name"], "artist": song["artist"],
            "creatorHandle": CREATOR_HANDLE, "genre": song["genre"],
            "genreName": GENRES[song["genre"]], "difficulty": song["difficulty"], "published": 1,
            "publishDate": str(calendar.timegm((year, month, day, 12, 0, 0))),
            "file": f"prod-song{song['id']}.txt"}


def song_record(entry):
    """A catalogue entry as the application's song record (SongMetaData)."""
    record = {"objID": entry["id"], "published": entry["published"]}
    for key in ("name", "artist", "creatorHandle", "genre", "genreName", "difficulty", "publishDate"):
        record[key] = entry[key]
    return record


def plist_bytes(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=True)


def song_lists(catalogue):
    """The browser's lists for a player who has never reached the server:
    {file name: records}, of the published songs only."""
    published = [entry for entry in catalogue if entry["published"]]
    newest_first = sorted(published, key=lambda entry: (-int(entry["publishDate"]), entry["id"]))
    return {"topratedsongs-prod.plist": [song_record(entry) for entry in published],
            "newsongs-prod.plist": [song_record(entry) for entry in newest_first]}


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_songs.py OUT_DIR\n")
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    catalogue = []
    for song in SONGS:
        entry = catalogue_entry(song)
        write(os.path.join(out, entry["file"]), song_text(song_document(song)))
        catalogue.append(entry)
    with open(os.path.join(out, "defaultsong-prod.plist"), "wb") as f:
        f.write(plist_bytes(song_record(catalogue[0])))
    for name, records in song_lists(catalogue).items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(plist_bytes({"objects": records}))
    write(os.path.join(out, "catalogue.json"),
                     json.dumps(catalogue, ensure_ascii=False, indent=1) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
