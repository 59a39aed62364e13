"""The server as an operator runs it: refused starts say why in one line and
leave nothing behind, one server per data folder, a private data folder,
the access log and its reopening, the start script, and a stop that ends
whatever the store's library does."""
import asyncio
import concurrent.futures
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from typing import List
from unittest import mock

from aiohttp import web as aioweb

from support import PROJECT, ServerProcess, run_server

sys.path.insert(0, PROJECT)
from server import game, main  # noqa: E402

ACCESS_LINE = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (\S+) (\S+) (\S+) (\d{3}) \d+ \d+\.\dms\Z")


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="server-operations-")
        self.data = os.path.join(self.folder.name, "data")

    def tearDown(self):
        self.folder.cleanup()

    def place(self, name, content):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as f:
            f.write(content)
        return path


class Stopping(Folder):
    def test_the_arena_sweep_ends_though_a_sweep_swallowed_its_cancellation(self):
        # asyncio.wait_for, which the PostgreSQL driver's pool waits use, can
        # swallow a cancellation that meets its time-out: the sweep it
        # interrupted then returns as if nothing happened.
        server = game.GameServer(main.Settings(main.parse_args(["--data", self.data]), "app", "tarvo"))
        swept = asyncio.Event()
        swallowed: List[bool] = []

        async def sweep_swallowing_the_cancellation():
            swept.set()
            try:
                await asyncio.sleep(60)
            except asyncio.CancelledError:
                if swallowed:
                    raise
                swallowed.append(True)

        async def run_and_stop():
            sweep = server.arena_sweep(aioweb.Application())
            await sweep.__anext__()
            await swept.wait()
            stopping = asyncio.ensure_future(sweep.__anext__())
            await asyncio.wait({stopping}, timeout=2 * game.SWEEP_SECONDS + 5)
            self.assertTrue(stopping.done(), "the sweep goes on after the server stopped")
            self.assertIsInstance(stopping.exception(), StopAsyncIteration)

        with mock.patch.object(server.arena, "sweep", sweep_swallowing_the_cancellation):
            asyncio.run(run_and_stop())


class RefusedStarts(Folder):
    def assertRefused(self, extra, says, status=1, data=None, ran=None):
        """`ran`: the run's (status, output, errors) when it is done already."""
        code, out, err = ran or run_server(data or self.data, extra)
        self.assertEqual(code, status, err)
        self.assertIn(says, err)
        self.assertNotIn("Traceback", err)
        # One line; a usage error follows the usage.
        last = err.strip().split("\n")[-1]
        self.assertIn(says, last)
        if status == 1:
            self.assertEqual(err, last + "\n")
        self.assertNotIn("listening", out)

    def test_refusals_are_messages_and_create_nothing(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        self.addCleanup(taken.close)
        cases = [  # name, extra flags, message, exit status
            ("port out of range", ["--port", "99999"], "99999 is not a port number", 2),
            ("port not a number", ["--judging-port", "http"], "'http' is not a port number", 2),
            ("key without certificate", ["--tls-key", "key.pem"], "--tls-cert and --tls-key go together", 2),
            ("port in use", ["--port", str(taken.getsockname()[1])], "cannot listen on 127.0.0.1 port", 1),
            ("missing certificate", ["--tls-cert", "/nonexistent/cert.pem", "--tls-key", "/nonexistent/key.pem"],
             "cannot use the certificate /nonexistent/cert.pem", 1),
            ("missing catalogue", ["--catalogue", "/nonexistent"], "cannot read /nonexistent/catalogue.json", 1),
            ("log in a missing folder", ["--log", "/nonexistent/server.log"], "cannot write the log", 1),
        ]
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            runs = list(pool.map(lambda case: run_server(self.data, case[1]), cases))
        for (name, extra, says, status), ran in zip(cases, runs):
            with self.subTest(name):
                self.assertRefused(extra, says, status, ran=ran)
        self.assertFalse(os.path.exists(self.data), "a refused start made the data folder")
        # A database that cannot be reached is found once the folder is open.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        self.addCleanup(closed.close)
        self.assertRefused(["--database", "postgresql://postgres@127.0.0.1:%d/none" % closed.getsockname()[1]],
                           "cannot open the store")
        self.assertFalse(os.path.exists(self.data), "a start refused for its database left the data folder")

    def test_a_damaged_data_folder_is_named_not_replaced(self):
        not_a_folder = self.place("plain-file", b"x")
        self.assertRefused([], "--data %s is not a folder" % not_a_folder, data=not_a_folder)
        # The folder of a process, existing but not writable even by root.
        self.assertRefused([], "cannot write in the data folder /proc/self", data="/proc/self")

        os.makedirs(self.data)
        secrets = os.path.join(self.data, "secrets.json")
        for damaged in (b"{not json", b"[]", b'{"PETAL_SHA_HASH_SECRET": "a"}'):
            with open(secrets, "wb") as f:
                f.write(damaged)
            self.assertRefused([], "signing secrets", data=self.data)
            with open(secrets, "rb") as f:
                self.assertEqual(f.read(), damaged, "the secrets file was replaced")
        os.remove(secrets)
        with open(os.path.join(self.data, "server.sqlite3"), "wb") as f:
            f.write(os.urandom(8192))
        self.assertRefused([], "server.sqlite3 is not a database this server can use", data=self.data)


class Running(Folder):
    def start(self, *extra):
        server = ServerProcess(self.data, extra=extra).start()
        self.addCleanup(server.stop)
        return server

    def test_a_second_server_on_one_data_folder_is_refused(self):
        first = self.start()
        code, _, err = run_server(self.data)
        self.assertEqual(code, 1)
        self.assertIn("another server (process %d) is running on the data folder" % first.process.pid, err)
        self.assertEqual(first.app("getconfigplist", "device=DEV1").status, 200)
        first.stop()
        self.start()  # the folder is free again

    def test_data_folder_and_files_are_the_owners_only(self):
        def modes():
            self.assertEqual(stat.S_IMODE(os.stat(self.data).st_mode), 0o700)
            files = os.listdir(self.data)
            self.assertTrue({"server.sqlite3", "server.sqlite3-wal", "secrets.json", "server.log"} <= set(files))
            for name in files:
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.data, name)).st_mode), 0o600, name)

        server = self.start()
        server.app("abuse", "device=DEV1&handle=bob&session=AB12CD34")  # something written
        modes()
        server.stop()
        # A folder an older server left open to everyone is closed again.
        os.chmod(self.data, 0o755)
        for name in os.listdir(self.data):
            os.chmod(os.path.join(self.data, name), 0o644)
        self.start().app("abuse", "device=DEV1&handle=eve&session=AB12CD34")
        modes()

    def test_the_log_has_a_line_per_request_and_no_tracebacks_for_bad_ones(self):
        server = self.start()
        requests = [  # what is sent, the access line's method, path and status
            (lambda: server.app("getconfigplist", "device=DEV1"), "POST", "/psl/getconfigplist/", "200"),
            (lambda: server.app("getsongbyid", "device=DEV1&songid=x"), "POST", "/psl/getsongbyid/", "400"),
            (lambda: server.app("nosuchverb", "device=DEV1"), "POST", "/psl/nosuchverb/", "404"),
            (lambda: server.judging("judge_start", "DEV1\n0:0\n"), "POST", "/psl/judge_start/", "403"),
            (lambda: raw_request(server.port, b"NOT HTTP AT ALL\r\n\r\n"), "UNKNOWN", "/", "400"),
            (lambda: raw_request(server.port, b"POST /psl/motd/ HTTP/1.1\r\nContent-Length: x\r\n\r\n"),
             "UNKNOWN", "/", "400"),
        ]
        for send, *_ in requests:
            send()
        lines = wait_for(lambda: server.log().strip().split("\n"), lambda lines: len(lines) >= len(requests))
        fields = [ACCESS_LINE.match(line) for line in lines]
        self.assertTrue(all(fields), lines)
        self.assertEqual([match.groups() for match in fields if match],
                         [("127.0.0.1", method, path, status) for _, method, path, status in requests])
        self.assertEqual(server.stop(), 0)
        self.assertNotIn("Traceback", server.log() + server.errors)

    def test_requests_answered_just_before_a_stop_have_their_lines(self):
        # Request lines are gathered for up to a second before they are
        # written; a stop within that second writes them all the same.
        server = self.start()
        for number in range(3):
            self.assertEqual(server.app("getconfigplist", "device=LAST%d" % number).status, 200)
        self.assertEqual(server.stop(), 0)
        self.assertEqual(server.log().count("/psl/getconfigplist/"), 3)

    def test_sighup_reopens_the_log(self):
        server = self.start()
        server.app("getconfigplist", "device=BEFORE")
        log = os.path.join(self.data, "server.log")
        wait_for(server.log, lambda text: "getconfigplist" in text)
        os.rename(log, log + ".old")
        server.process.send_signal(signal.SIGHUP)
        # Once the log is there again, it carries the requests from then on.
        wait_for(lambda: os.path.exists(log), bool)
        self.assertEqual(server.app("motd", "device=AFTER&affiliation=0&appid=6").status, 200)
        self.assertIn("/psl/motd/", wait_for(server.log, lambda text: "motd" in text))
        with open(log + ".old", encoding="utf-8") as f:
            self.assertNotIn("motd", f.read())
        self.assertEqual(server.stop(), 0)


class StartScript(Folder):
    def test_the_servers_scripts_check_only_the_servers_packages(self):
        # A stand-in for the package database that records what it is asked.
        tools = os.path.join(self.folder.name, "bin")
        os.makedirs(tools)
        asked = os.path.join(self.folder.name, "asked")
        with open(os.path.join(tools, "dpkg-query"), "w") as f:
            f.write('#!/bin/sh\nfor a; do case "$a" in -*) ;; *) echo "$a" >> %s; '
                    'echo "$a install ok installed";; esac; done\n' % asked)
        os.chmod(os.path.join(tools, "dpkg-query"), 0o755)
        env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"])
        cases = [  # script, the packages it checks
            ("serve.sh", {"python3", "python3-aiohttp"}),
            ("move_to_postgres.sh", {"python3", "python3-aiohttp", "python3-asyncpg"}),
        ]
        for script, packages in cases:
            done = subprocess.run(["bash", os.path.join(PROJECT, "scripts", script), "--help"], env=env,
                                  capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn(b"--data", done.stdout)
            with open(asked) as f:
                self.assertEqual(set(f.read().split()), packages, script)
            os.remove(asked)


def raw_request(port, data):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
        sock.sendall(data)
        return sock.recv(4096)


def wait_for(read, done, seconds=30.0):
    """What `read` gives once `done` holds of it (the server writes its log
    after the reply)."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = read()
        except FileNotFoundError:
            value = None
        if value is not None and done(value):
            return value
        if time.monotonic() > deadline:
            raise AssertionError("not reached: %r" % (value,))
        time.sleep(0.02)


if __name__ == "__main__":
    unittest.main()
