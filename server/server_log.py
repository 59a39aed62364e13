"""The server's log: one line per request (time, address, request, status,
size, duration) and the messages of faults, in one file. SIGHUP reopens it
(for rotation by other tools); past a size it becomes FILE.1 (the one
before is dropped), so it never grows without bound. A traceback is written
only for a real fault of the server; a malformed request or a client that
went away is one access line, and a refused connection or a failed TLS
handshake one short line at most every few seconds. Messages reach the file
at once; request lines within a second, gathered into one write (each write
to the file is carried along by the store's next synchronisation to disk, so
fewer and larger ones cost less)."""
import asyncio
import errno
import logging
import os
import signal
import sys
import threading
import time
import traceback
from typing import Any, AsyncIterator, Callable, Dict, List, Optional, TextIO, Type

from aiohttp import web
from aiohttp.abc import AbstractAccessLogger
from aiohttp.http_exceptions import HttpProcessingError

from .data_folder import FILE_MODE, StartRefused

LOG_FILE = "server.log"
ROTATE_BYTES = 32 * 1024 * 1024
# The same short message (a refused connection, say) at most this often.
REPEAT_SECONDS = 10.0
# Request lines reach the file at most this late, or once this many are gathered.
GATHER_SECONDS = 1.0
GATHER_LINES = 512

_second: List[Any] = [-1, ""]  # the last whole second written out, and its text
_MILLISECONDS = [".%03dZ" % milliseconds for milliseconds in range(1000)]  # the ends, made once


def timestamp(seconds: float) -> str:
    whole = int(seconds)
    if whole != _second[0]:
        _second[:] = [whole, time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(whole))]
    return _second[1] + _MILLISECONDS[int(seconds * 1000) % 1000]


class LogFile:
    """The open log file: appended to line by line, never failing a request
    (a line that cannot be written is counted and dropped)."""

    def __init__(self, path: str, rotate_bytes: int = ROTATE_BYTES, echo: Optional[TextIO] = None):
        self.path = path
        self.rotate_bytes = rotate_bytes
        self.echo = echo  # standard error, for --verbose
        self.lost = 0
        self._file: Optional[TextIO] = None
        self._size = 0
        self._gathered: List[str] = []  # request lines not yet written
        self._lock = threading.Lock()  # over writing to the file
        self._flush_due = False
        try:
            self._open()
        except OSError as error:
            raise StartRefused("cannot write the log %s: %s" % (path, error)) from error

    def _open(self) -> None:
        descriptor = os.open(self.path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, FILE_MODE)
        self._file = os.fdopen(descriptor, "a", encoding="utf-8", errors="replace")
        self._size = os.fstat(descriptor).st_size

    def reopen(self) -> None:
        """After the file was moved away (SIGHUP): a fresh file at the path."""
        with self._lock:
            self._write_gathered()
            self._close_file()
            try:
                self._open()
            except OSError:
                self.lost += 1

    def _rotate(self) -> None:
        self._close_file()
        os.replace(self.path, self.path + ".1")
        self._open()

    def write(self, text: str) -> None:
        """A line, written out at once (after the request lines gathered
        before it); from any thread."""
        with self._lock:
            self._write_gathered()
            self._write(text + "\n", 1)
            self._flush()

    def gather(self, line: str) -> None:
        """A request line, written within GATHER_SECONDS together with the
        lines after it (on the event loop). Only appended here: a thread
        writing a message takes the lines gathered under the lock."""
        gathered = self._gathered
        gathered.append(line)
        if len(gathered) >= GATHER_LINES:
            with self._lock:
                self._write_gathered()
        if not self._flush_due:
            self._flush_due = True
            asyncio.get_running_loop().call_later(GATHER_SECONDS, self._flush_gathered)

    def _write_gathered(self) -> None:
        """With the lock held."""
        gathered = self._gathered
        count = len(gathered)
        if count:
            lines = gathered[:count]
            del gathered[:count]  # what was appended meanwhile stays
            lines.append("")
            self._write("\n".join(lines), count)

    def _flush_gathered(self) -> None:
        self._flush_due = False
        with self._lock:
            self._write_gathered()
            self._flush()

    def _write(self, text: str, lines: int) -> None:
        if self._file is None:
            self.lost += lines
            return
        try:
            if self._size + len(text) > self.rotate_bytes:
                self._rotate()
            self._file.write(text)
            self._size += len(text)
        except (OSError, ValueError):
            self.lost += lines

    def _flush(self) -> None:
        if self._file is not None:
            try:
                self._file.flush()
            except (OSError, ValueError):
                self.lost += 1

    def close(self) -> None:
        """Closes the file, the request lines gathered written out first."""
        with self._lock:
            self._write_gathered()
            self._close_file()

    def _close_file(self) -> None:
        if self._file is not None:
            try:
                self._file.close()
            except OSError:
                pass
            self._file = None


def access_logger(log: LogFile, address_of: Callable[[web.BaseRequest], str]) -> Type[AbstractAccessLogger]:
    """The access-log class for aiohttp: one line per request, the malformed
    ones included. `address_of(request)` is the client's address."""

    class AccessLine(AbstractAccessLogger):
        def log(self, request: web.BaseRequest, response: web.StreamResponse, time_taken: float) -> None:
            line = "%s %s %s %s %d %d %.1fms" % (
                timestamp(time.time()), address_of(request), request.method, request.raw_path, response.status,
                response.body_length, 1000.0 * time_taken)
            log.gather(line)
            if log.echo is not None:
                print(line, file=log.echo, flush=True)

    return AccessLine


class _LogHandler(logging.Handler):
    """Messages of the server and its libraries: into the log, and the
    warnings and errors to standard error as well."""

    def __init__(self, log: LogFile):
        super().__init__(logging.INFO)
        self.log = log

    def emit(self, record: logging.LogRecord) -> None:
        text = "%s %s: %s" % (timestamp(record.created), record.levelname.lower(), record.getMessage())
        if record.exc_info and record.exc_info[0] is not None:
            text += "\n" + "".join(traceback.format_exception(*record.exc_info)).rstrip("\n")
        self.log.write(text)
        if record.levelno >= logging.WARNING:
            print("server: " + text.split(" ", 1)[1], file=sys.stderr, flush=True)


class _NoRequestFaults(logging.Filter):
    """A request the HTTP parser refused (400) is the client's fault: its
    access line says enough."""

    def filter(self, record: logging.LogRecord) -> bool:
        return not (record.exc_info and isinstance(record.exc_info[1], HttpProcessingError))


class _NowAndThen(logging.Filter):
    """The same kind of message at most once every REPEAT_SECONDS: a record's
    `repeat_key`, else its format string, is its kind."""

    def __init__(self) -> None:
        super().__init__()
        self.last: Dict[str, float] = {}

    def filter(self, record: logging.LogRecord) -> bool:
        key = str(getattr(record, "repeat_key", record.msg))
        now = time.monotonic()
        if now - self.last.get(key, -REPEAT_SECONDS) < REPEAT_SECONDS:
            return False
        if len(self.last) > 64:
            self.last.clear()
        self.last[key] = now
        return True


# Connections refused or failed before a request: at most a line now and then.
NETWORK = "server.network"


def install(log: LogFile, loop: asyncio.AbstractEventLoop) -> None:
    """Routes every message of the process to the log."""
    root = logging.getLogger()
    for handler in list(root.handlers):
        root.removeHandler(handler)
    root.addHandler(_LogHandler(log))
    root.setLevel(logging.INFO)
    logging.getLogger("aiohttp.server").addFilter(_NoRequestFaults())
    network = logging.getLogger(NETWORK)
    for old in [f for f in network.filters if isinstance(f, _NowAndThen)]:
        network.removeFilter(old)
    network.addFilter(_NowAndThen())

    def loop_fault(loop: asyncio.AbstractEventLoop, context: Dict[str, Any]) -> None:
        error = context.get("exception")
        if isinstance(error, OSError):
            # A reset connection or a failed handshake is the network's doing;
            # running out of descriptors is the operator's to hear of.
            level = logging.WARNING if error.errno in (errno.EMFILE, errno.ENFILE) else logging.INFO
            network.log(level, "%s: %s", context.get("message", "connection error"), error,
                        extra={"repeat_key": context.get("message", "") + type(error).__name__})
            return
        loop.default_exception_handler(context)

    loop.set_exception_handler(loop_fault)


def routed_to(log: LogFile) -> Callable[[web.Application], AsyncIterator[None]]:
    """A cleanup context (aiohttp's cleanup_ctx) that routes the process's
    messages to the log while the server runs, and reopens it on SIGHUP."""

    async def routed(app: web.Application) -> AsyncIterator[None]:
        loop = asyncio.get_running_loop()
        install(log, loop)
        loop.add_signal_handler(signal.SIGHUP, log.reopen)
        yield
        loop.remove_signal_handler(signal.SIGHUP)
        uninstall()

    return routed


def uninstall() -> None:
    root = logging.getLogger()
    for handler in list(root.handlers):
        if isinstance(handler, _LogHandler):
            root.removeHandler(handler)
