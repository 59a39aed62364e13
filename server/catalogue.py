"""The catalogue the server starts from: a folder as the song generator
writes it (generator/songs/make_songs.py OUT_DIR): catalogue.json, an array
of {"id", "name", "artist", "creatorHandle" (optional), "genre", "genreName",
"difficulty", "published", "publishDate" (optional), "file"}, and one song text (JSON) per entry."""
import json
import os
import re
import subprocess
import sys
import tempfile
from typing import Any, List, Optional

_SONG_FILE = re.compile(r"[A-Za-z0-9_.-]{1,128}\Z")


class CatalogueError(Exception):
    pass


def _field(entry: dict, key: str, kind: type, optional: bool = False) -> Any:
    value = entry.get(key)
    if value is None and optional:
        return None
    if kind is int and (isinstance(value, bool) or not isinstance(value, int)):
        raise CatalogueError("song %r: %s must be an integer" % (entry.get("id"), key))
    if kind is str and not isinstance(value, str):
        raise CatalogueError("song %r: %s must be a string" % (entry.get("id"), key))
    return value


def read_catalogue(folder: str) -> List[dict]:
    """The songs of a catalogue folder, each with its text; refuses the whole
    folder when any entry or song text is malformed."""
    try:
        with open(os.path.join(folder, "catalogue.json"), encoding="utf-8") as f:
            entries = json.load(f)
    except (OSError, ValueError) as error:
        raise CatalogueError("cannot read %s/catalogue.json: %s" % (folder, error)) from error
    if not isinstance(entries, list):
        raise CatalogueError("catalogue.json must hold an array")
    songs, seen = [], set()
    for entry in entries:
        if not isinstance(entry, dict):
            raise CatalogueError("catalogue entries must be objects")
        song_id = _field(entry, "id", int)
        if not 0 < song_id <= 0xFFFFFFFF or song_id in seen:
            raise CatalogueError("song id %r is out of range or repeated" % song_id)
        seen.add(song_id)
        name = _field(entry, "file", str)
        # The entry names a file of the folder, never a path elsewhere.
        if not _SONG_FILE.match(name) or name.startswith("."):
            raise CatalogueError("song %d: bad file name %r" % (song_id, name))
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            json.loads(text)
        except (OSError, ValueError) as error:
            raise CatalogueError("song %d: %s is not a readable song text: %s" % (song_id, name, error)) from error
        published = _field(entry, "published", int)
        if published not in (0, 1):
            raise CatalogueError("song %d: published must be 0 or 1" % song_id)
        songs.append({"id": song_id, "name": _field(entry, "name", str), "artist": _field(entry, "artist", str),
                      "creator_handle": _field(entry, "creatorHandle", str, optional=True) or "",
                      "genre": _field(entry, "genre", int), "genre_name": _field(entry, "genreName", str),
                      "difficulty": _field(entry, "difficulty", str), "published": published,
                      "publish_date": _field(entry, "publishDate", str, optional=True), "text": text})
    return songs


def generated_catalogue(project_dir: str) -> Optional[List[dict]]:
    """Runs the project's song generator into a fresh folder and reads it;
    None when the project has no generator."""
    generator = os.path.join(project_dir, "generator", "songs", "make_songs.py")
    if not os.path.exists(generator):
        return None
    with tempfile.TemporaryDirectory(prefix="catalogue-") as folder:
        subprocess.run([sys.executable, generator, folder], check=True, stdout=subprocess.DEVNULL)
        return read_catalogue(folder)
