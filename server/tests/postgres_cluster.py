"""A throwaway PostgreSQL cluster for the tests: Debian's server binaries
(/usr/lib/postgresql/<version>/bin), a temporary folder and a free port of
127.0.0.1, run as the postgres user when the tests run as root (the server
refuses to run as root). One cluster per test process, started on first
use and stopped when the process ends; each test takes a fresh database."""
import asyncio
import atexit
import glob
import itertools
import os
import pwd
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time
from typing import Any

import asyncpg

START_SECONDS = 60.0


class Unavailable(Exception):
    """PostgreSQL cannot start here; the message says why."""


def _binaries():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/postgres"),
                   key=lambda path: [int(part) for part in path.split("/")[4].split(".") if part.isdigit()])
    if not found:
        raise Unavailable("no PostgreSQL server binaries under /usr/lib/postgresql/*/bin")
    return os.path.dirname(found[-1])


def _free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def _reachable_by_everyone(path):
    """Whether every folder down to `path` may be passed through by any user."""
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


class Cluster:
    """`durable` keeps the server's own synchronisation to disk (for
    benchmarks); the tests' cluster runs without it."""

    def __init__(self, durable=False):
        self.durable = durable
        self.bin = _binaries()
        self.user = None
        if os.geteuid() == 0:
            try:
                self.user = pwd.getpwnam("postgres")
            except KeyError:
                raise Unavailable("running as root and there is no postgres user to run the server as") from None
        base = tempfile.gettempdir()
        if self.user is not None and not _reachable_by_everyone(base):
            base = "/tmp"
        self.folder = tempfile.mkdtemp(prefix="server-postgres-", dir=base)
        self.process: Any = None
        self.port: Any = None
        self.names = itertools.count(1)
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _run_as_owner(self):
        if self.user is None:
            return {}
        return {"user": self.user.pw_uid, "group": self.user.pw_gid, "extra_groups": []}

    def _start(self):
        if self.user is not None:
            os.chown(self.folder, self.user.pw_uid, self.user.pw_gid)
        made = subprocess.run([os.path.join(self.bin, "initdb"), "-D", self._data(), "-U", "postgres", "-A", "trust",
                               "-E", "UTF8", "--no-sync"], cwd=self.folder, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, **self._run_as_owner())
        if made.returncode != 0:
            raise Unavailable("initdb failed: %s" % made.stderr.decode(errors="replace").strip())
        for _ in range(5):  # another program may take the free port first
            self.port = _free_port()
            if self._serve():
                return
        raise Unavailable("the PostgreSQL server did not start: %s" % self._log_tail())

    def _data(self):
        return os.path.join(self.folder, "data")

    def _serve(self):
        """Starts the server on the cluster's port; whether it is ready."""
        log = open(os.path.join(self.folder, "server.log"), "ab")
        self.process = subprocess.Popen(
            [os.path.join(self.bin, "postgres"), "-D", self._data(), "-p", str(self.port),
             "-c", "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=", "-c", "max_connections=300"]
            + ([] if self.durable else ["-c", "fsync=off", "-c", "synchronous_commit=off",
                                        "-c", "full_page_writes=off"]),
            cwd=self.folder, stdout=log, stderr=log, **self._run_as_owner())
        log.close()
        return self._wait_until_ready()

    # An outage, for the server's tests of one ------------------------------
    def shut_down(self):
        """Stops the database server (its connections ended), keeping its data."""
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=30)

    def start_again(self):
        """Starts the stopped database server again on its port."""
        if not self._serve():
            raise Unavailable("the PostgreSQL server did not start again: %s" % self._log_tail())

    def freeze(self):
        """Stops every process of the database server where it stands: its
        connections stay open and nothing answers on them."""
        self._signal_all(signal.SIGSTOP)

    def thaw(self):
        self._signal_all(signal.SIGCONT)

    def _signal_all(self, signum):
        # The server first (a stopped one starts no more), then its children,
        # each of which leads a process group of its own.
        if self.process.poll() is not None:
            return
        os.kill(self.process.pid, signum)
        for entry in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            if parent == self.process.pid:
                try:
                    os.kill(int(entry), signum)
                except OSError:
                    pass

    def _wait_until_ready(self):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            ready = subprocess.run([os.path.join(self.bin, "pg_isready"), "-q", "-h", "127.0.0.1",
                                    "-p", str(self.port)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if ready.returncode == 0:
                return True
            time.sleep(0.05)
        self.process.kill()
        self.process.wait()
        return False

    def _log_tail(self):
        try:
            with open(os.path.join(self.folder, "server.log"), errors="replace") as f:
                return f.read()[-2000:].strip()
        except OSError:
            return "(no log)"

    def address(self, database="postgres"):
        return "postgresql://postgres@127.0.0.1:%d/%s" % (self.port, database)

    def new_database(self):
        """The address of a new, empty database."""
        name = "test_%d_%d" % (os.getpid(), next(self.names))
        subprocess.run([os.path.join(self.bin, "psql"), "-q", "-X", "-d", self.address(), "-c",
                        "CREATE DATABASE %s" % name], check=True, stdout=subprocess.DEVNULL)
        return self.address(name)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.thaw()
            self.process.send_signal(signal.SIGINT)  # fast shutdown: sessions ended, no waiting
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


_cluster = None
_unavailable = None


def cluster(durable=False):
    """The process's cluster, started on first use; raises Unavailable."""
    global _cluster, _unavailable
    if _unavailable is not None:
        raise _unavailable
    if _cluster is None:
        try:
            _cluster = Cluster(durable)
        except Unavailable as error:
            _unavailable = error
            raise
        atexit.register(_cluster.stop)
    return _cluster


def fetch(address, sql, *args):
    """Rows of one statement ("?" parameters) on the database at `address`."""

    async def rows():
        db = await asyncpg.connect(address)
        try:
            counter = itertools.count(1)
            return await db.fetch("".join("$%d" % next(counter) if ch == "?" else ch for ch in sql), *args)
        finally:
            await db.close()

    return [tuple(row) for row in asyncio.run(rows())]
