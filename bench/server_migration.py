#!/usr/bin/env python3
"""The disk an older SQLite store of the game's server needs while it is
brought up to date: a store of the layout that kept each snippet in its
performance row (compacted, as one that never held them twice), opened by
the current server's store, which moves the snippets into a table of their
own. Prints the folder's size before, at its highest while the store opens
(sampled every millisecond or so) and after, and how long the opening took.

    /usr/bin/python3 bench/server_migration.py [--megabytes 464]
"""
import argparse
import os
import sys
import tempfile
import threading
import time

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, PROJECT)
sys.path.insert(0, os.path.join(PROJECT, "server", "tests"))
from server.sqlite_store import SqliteStore  # noqa: E402
from support import make_store_older  # noqa: E402  (the tests' older store)

SONG = {"id": 1, "name": "Morning Reed", "artist": "", "creator_handle": "", "genre": 0, "genre_name": "",
        "difficulty": "easy", "published": 1, "publish_date": None, "text": "{}"}


def folder_size(folder):
    size = 0
    for name in os.listdir(folder):
        try:
            size += os.stat(os.path.join(folder, name)).st_size
        except FileNotFoundError:
            pass
    return size


def older_store(folder, megabytes):
    """A store of the layout before, holding `megabytes` of 1 MiB snippets."""
    store = SqliteStore(folder)
    store.seed_songs([SONG])
    for start in range(0, megabytes, 32):
        store.run_batch([(store.add_performance, ("DEV%d" % n, None, 1, 0.0, 0.0, bytes([n % 256]) * (1 << 20),
                                                  "sig%d" % n)) for n in range(start, min(megabytes, start + 32))])
    store.close()
    make_store_older(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--megabytes", type=int, default=464, help="snippets in the store, MiB")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="server-migration-") as folder:
        older_store(folder, args.megabytes)
        before = folder_size(folder)
        highest = [before]
        opened = threading.Event()

        def watch():
            while not opened.is_set():
                highest[0] = max(highest[0], folder_size(folder))
                time.sleep(0.001)

        watcher = threading.Thread(target=watch)
        watcher.start()
        started = time.monotonic()
        try:
            SqliteStore(folder).close()
        finally:
            took = time.monotonic() - started
            opened.set()
            watcher.join()
        after = folder_size(folder)
        print("an older store of %d MB brought up to date in %.1f s: the folder %d MB at its highest (%.2f times), "
              "%d MB after (%.2f times)" % (before / 1e6, took, highest[0] / 1e6, highest[0] / before, after / 1e6,
                                            after / before))


if __name__ == "__main__":
    main()
