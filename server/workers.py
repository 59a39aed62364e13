"""Threads that do blocking work for the event loop (store reads, password
hashing, upload decoding). Each call's result comes back as a future of the
loop, settled there with one wake-up: lighter than run_in_executor, which
chains a second future to it through several callbacks on every call."""
import asyncio
import queue
import threading
from typing import Any, Callable, List, Optional, Tuple

# A future with its outcome: (future, succeeded, result or exception).
Outcome = Tuple["asyncio.Future[Any]", bool, Any]


def _settle(outcomes: List[Outcome]) -> None:
    for future, succeeded, value in outcomes:
        if future.done():  # cancelled: its caller went away
            continue
        if succeeded:
            future.set_result(value)
        else:
            future.set_exception(value)


def hand_back(loop: asyncio.AbstractEventLoop, outcomes: List[Outcome]) -> None:
    """Settles futures of `loop` from another thread, all with one wake-up."""
    try:
        loop.call_soon_threadsafe(_settle, outcomes)
    except RuntimeError:  # the loop is closed: no one waits any more
        pass


def outcome(future: "asyncio.Future[Any]", function: Callable[..., Any], *args: Any) -> Outcome:
    """`function(*args)`'s result or exception, for `future`."""
    try:
        return future, True, function(*args)
    except Exception as error:
        return future, False, error


class Workers:
    """`count` threads taking calls in turn for the event loop that gives the
    first one (they start then)."""

    def __init__(self, count: int, name: str):
        self.count = count
        self.name = name
        self._loop: Optional[asyncio.AbstractEventLoop] = None
        self._calls: "queue.SimpleQueue[Optional[Tuple[asyncio.Future[Any], Callable[..., Any], Tuple]]]" = \
            queue.SimpleQueue()
        self._threads: List[threading.Thread] = []

    def run(self, function: Callable[..., Any], *args: Any) -> "asyncio.Future[Any]":
        """`function(*args)` on one of the threads; its result as a future."""
        if self._loop is None:
            self._loop = asyncio.get_running_loop()
            self._threads = [threading.Thread(target=self._serve, args=(self._loop,), daemon=True,
                                              name="%s-%d" % (self.name, number)) for number in range(self.count)]
            for thread in self._threads:
                thread.start()
        future = self._loop.create_future()
        self._calls.put((future, function, args))
        return future

    def _serve(self, loop: asyncio.AbstractEventLoop) -> None:
        while True:
            call = self._calls.get()
            if call is None:
                return
            future, function, args = call
            hand_back(loop, [outcome(future, function, *args)])

    def close(self) -> None:
        """Once the calls given are done, the threads end."""
        for _ in self._threads:
            self._calls.put(None)
        for thread in self._threads:
            thread.join()
