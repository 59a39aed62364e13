"""Content the operator changes: the message of the day, the info text,
the splash image, rich content and the files it names. A content folder
holds content.json and the files it names:

    {"motd": {"id": "7", "title": "...", "body": "...", "url": "...",
              "ok": "...", "cancel": "..."},
     "infotext": "text",
     "splash": "splash.png",
     "rich": {"infoAddID": {"lines": ["one", "two", "three"], "file": "/info/add.png"}},
     "files": {"/info/add.png": "add.png"}}

Everything is read before the server writes anything and copied into the
store at start-up; requests read the store only, so a request's field never
names a file of the server's."""
import json
import os
import re
import time
from typing import List, Tuple

from .catalogue import CatalogueError

_FILE = re.compile(r"[A-Za-z0-9_.-]{1,128}\Z")
_MOTD_FIELDS = ("title", "body", "url", "id", "ok", "cancel")


def motd_text(message: dict) -> str:
    """The message of the day as the client parses it: seven markers in order."""
    markers = ("###TITLE###", "###BODY###", "###URL###", "###ID###", "###OK_B###", "###CANCEL_B###")
    return "".join(marker + str(message.get(field, "")) for marker, field in zip(markers, _MOTD_FIELDS)) + "###"


def _read_file(folder: str, name: object) -> bytes:
    if not isinstance(name, str) or not _FILE.match(name) or name.startswith("."):
        raise CatalogueError("content: bad file name %r" % (name,))
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def content_items(folder: str) -> List[Tuple[str, bytes]]:
    """(store name, bytes) pairs of a content folder."""
    with open(os.path.join(folder, "content.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    items = []
    if "motd" in manifest:
        items.append(("motd", motd_text(manifest["motd"]).encode("utf-8")))
    if "infotext" in manifest:
        items.append(("infotext", str(manifest["infotext"]).encode("utf-8")))
    if "splash" in manifest:
        items.append(("splash", _read_file(folder, manifest["splash"])))
    for content_id, rich in manifest.get("rich", {}).items():
        lines = [str(line) for line in rich.get("lines", [])][:3]
        lines += [""] * (3 - len(lines))
        items.append(("rich:" + content_id, "\n".join(lines + [str(rich.get("file", ""))]).encode("utf-8")))
    for path, name in manifest.get("files", {}).items():
        items.append(("file:" + path, _read_file(folder, name)))
    return items


def content_rows(folder: str) -> List[Tuple[str, bytes, float]]:
    """(store name, bytes, time) rows for Store.set_content."""
    now = time.time()
    return [(name, data, now) for name, data in content_items(folder)]
