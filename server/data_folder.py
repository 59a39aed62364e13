"""The data folder: the database, the signing secrets, the log and the lock
that keeps a second server out. Everything in it holds device identifiers
(the players' only credential), so the folder is the owner's alone (0700)
and so is every file in it (0600), whatever an older version left."""
import fcntl
import json
import os
import secrets
import shutil
import stat
from typing import Optional, Tuple

SECRETS_FILE = "secrets.json"
LOCK_FILE = "server.lock"
SECRET_NAMES = ("PETAL_SHA_HASH_SECRET", "PETAL_TARVO_SHA_HASH_SECRET")
FOLDER_MODE = 0o700
FILE_MODE = 0o600


class StartRefused(Exception):
    """A reason the server does not start, said in one line."""


def _write_private(path: str, text: str) -> None:
    descriptor = os.open(path + ".new", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, FILE_MODE)
    with os.fdopen(descriptor, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(path + ".new", path)


def _read_secrets(path: str) -> Optional[dict]:
    try:
        with open(path, encoding="utf-8") as f:
            stored = json.load(f)
    except FileNotFoundError:
        return None
    except (OSError, ValueError) as error:
        raise StartRefused("cannot read the signing secrets in %s: %s" % (path, error)) from error
    if not isinstance(stored, dict) or not all(isinstance(stored.get(name), str) and stored[name]
                                               for name in SECRET_NAMES):
        # Made anew, they would no longer match the clients that sign with them.
        raise StartRefused("%s does not hold the two signing secrets; restore it, or remove it to make new "
                           "ones (clients signing with the old ones are then refused)" % path)
    return stored


def load_secrets(data_dir: str) -> Tuple[str, str]:
    """The two signing secrets: PETAL_SHA_HASH_SECRET and
    PETAL_TARVO_SHA_HASH_SECRET, as the client reads them; each one unset
    comes from the data folder's secrets file, made once with random values
    readable by the owner only. A damaged file is refused, never replaced."""
    path = os.path.join(data_dir, SECRETS_FILE)
    stored = _read_secrets(path)
    if stored is None:
        stored = {name: secrets.token_hex(20) for name in SECRET_NAMES}
        try:
            os.makedirs(data_dir, mode=FOLDER_MODE, exist_ok=True)
            _write_private(path, json.dumps(stored))
        except OSError as error:
            raise StartRefused("cannot write the signing secrets in %s: %s" % (data_dir, error)) from error
    return (os.environ.get(SECRET_NAMES[0]) or stored[SECRET_NAMES[0]],
            os.environ.get(SECRET_NAMES[1]) or stored[SECRET_NAMES[1]])


class DataFolder:
    """The folder a server works in, held for the life of the process."""

    def __init__(self, path: str):
        if os.path.exists(path) and not os.path.isdir(path):
            raise StartRefused("--data %s is not a folder" % path)
        self.path = path
        self._created = False
        self._lock: Optional[int] = None

    def file(self, name: str) -> str:
        return os.path.join(self.path, name)

    def open(self) -> None:
        """Makes the folder when there is none, keeps it and its files
        private, and takes the lock; a second server on it is refused."""
        try:
            if not os.path.isdir(self.path):
                os.makedirs(self.path, mode=FOLDER_MODE)
                self._created = True
            lock = os.open(self.file(LOCK_FILE), os.O_RDWR | os.O_CREAT, FILE_MODE)
        except OSError as error:
            raise StartRefused("cannot write in the data folder %s: %s" % (self.path, error)) from error
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            other = os.read(lock, 32).decode("ascii", "replace").strip()
            os.close(lock)
            raise StartRefused("another server (process %s) is running on the data folder %s"
                               % (other or "unknown", self.path)) from None
        os.ftruncate(lock, 0)
        os.pwrite(lock, ("%d\n" % os.getpid()).encode("ascii"), 0)
        self._lock = lock
        try:
            self._make_private()
        except OSError as error:
            raise StartRefused("cannot make the data folder %s private: %s" % (self.path, error)) from error

    def _make_private(self) -> None:
        os.chmod(self.path, FOLDER_MODE)
        with os.scandir(self.path) as entries:
            for entry in entries:
                if entry.is_file(follow_symlinks=False) and stat.S_IMODE(entry.stat().st_mode) & 0o077:
                    os.chmod(entry.path, FILE_MODE)

    def abandon(self) -> None:
        """After a refused start: the lock is given back, and a folder this
        start made is removed again."""
        self.close()
        if self._created:
            shutil.rmtree(self.path, ignore_errors=True)

    def close(self) -> None:
        if self._lock is not None:
            os.close(self._lock)
            self._lock = None
