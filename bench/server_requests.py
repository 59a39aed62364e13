#!/usr/bin/env python3
"""What one request of each kind costs the game's server: each kind alone,
sent by --connections clients at once (a new connection per request, as the
application makes them) for --seconds, against one server process on
SQLite pinned to --cores cores, the clients on the machine's other cores.
With --baseline REV the server of that git revision (its server/ folder,
taken with git archive) runs the same load in turn, round after round, so
that the two servers' figures come from the same moments of the machine:
both run throughout, and each kind of request goes to one then the other,
the order swapped every round. The figures are the rounds' medians.

    /usr/bin/python3 bench/server_requests.py [--baseline REV] [--rounds 5]
    /usr/bin/python3 bench/server_load.py --per-request [--baseline REV]

Requests: app_notify (the judging port's event poll), getsongbyid, newsongs
(a list every player sees), sessionstats (a signed usage-statistics record),
uploadperformance (a signed 4 KB snippet, a new one each time) and syncuser
(the player's statistics, signed, which each start of the application
sends); with --kinds also accountsetupwithhandle (a new account without a
password, from a new device each time):
requests answered per second and the server's CPU per request. A busy
machine makes both wander from round to round; with --instructions each
server also runs each kind one request at a time under valgrind's
callgrind, whose count of instructions per request the machine's load does
not change (what it leaves out: the time in the kernel). The requests come
from loopback, which has no per-address limits; with --address A every
request names A through a proxy the servers trust (127.0.0.1), so that
they pay for the limits of a player's address too."""
import argparse
import asyncio
import base64
import glob
import hashlib
import http.client
import multiprocessing
import os
import statistics
import subprocess
import sys
import tempfile
import time

import aiohttp

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP_SECRET = "0123456789abcdef0123456789abcdef01234567"
TARVO_SECRET = "fedcba9876543210fedcba9876543210fedcba98"
CATALOGUE = os.path.join(PROJECT, "server", "tests", "fixtures", "catalogue")
KINDS = ("app_notify", "getsongbyid", "newsongs", "sessionstats", "uploadperformance", "syncuser")


def sha1(text):
    return hashlib.sha1(text.encode()).hexdigest()


def request(kind, client, number):
    """(port: "app" or "judging", path, body) of the `number`th request of a kind from a client."""
    device = "R%02d" % client
    if kind == "app_notify":
        return "judging", "/psl/app_notify/", "%s\n\n" % device
    if kind == "getsongbyid":
        return "app", "/psl/getsongbyid/", "device=%s&songid=1" % device
    if kind == "newsongs":
        return "app", "/psl/newsongs/", "device=%s" % device
    if kind == "syncuser":
        fields = {"device": device, "tokens": str(number % 100), "performances": "3"}
        digest = sha1(APP_SECRET + "".join(fields[k] for k in sorted(fields)))
        return "app", "/psl/syncuser/", "".join("%s=%s&" % (k, fields[k]) for k in sorted(fields)) + "d=" + digest
    if kind == "sessionstats":
        fields = {"app_launches": str(number), "launch_time": "%d.%06d" % (client, number)}
        digest = sha1(device + APP_SECRET + "".join(fields[k] for k in sorted(fields)))
        return "app", "/psl/sessionstats/", "device=%s&%sd=%s" % (
            device, "".join("%s=%s&" % (k, fields[k]) for k in sorted(fields)), digest)
    if kind == "accountsetupwithhandle":
        # A new account without a password, from a new device each time (the
        # clock's nanoseconds: every round anew): the account limits' path
        # without the password's hashing.
        made = "%02d%x" % (client, time.time_ns())
        fields = {"device": "A" + made, "h": "a" + made, "c": "US", "p": ""}
        digest = sha1(TARVO_SECRET + "".join(fields[k] for k in sorted(fields)))
        return "app", "/tarvo/accountsetupwithhandle/", "".join("%s=%s&" % (k, fields[k]) for k in sorted(fields)) \
            + "d=" + digest
    snippet = base64.b64encode(bytes(22) + ("%d.%d." % (client, number)).encode().ljust(4074, b"x")).decode()
    fields = {"device": device, "latitude": "0.000000", "longitude": "0.000000", "track": "1", "performance": snippet}
    digest = sha1(APP_SECRET + "".join(fields[k] for k in sorted(fields)))
    fields["performance"] = snippet.replace("=", "%3D").replace("+", "%2B").replace("/", "%2F")
    return "app", "/psl/uploadperformance/", "".join("%s=%s&" % (k, fields[k]) for k in sorted(fields)) + "d=" + digest


async def client_loop(http, bases, kind, client, deadline, counts, headers):
    number = 0
    while time.monotonic() < deadline:
        port, path, body = request(kind, client, number)
        number += 1
        try:
            async with http.post(bases[port] + path, data=body.encode(),
                                 headers=dict(headers, **{"Content-Type": ""})) as reply:
                await reply.read()
                counts[0 if reply.status == 200 else 1] += 1
        except (aiohttp.ClientError, asyncio.TimeoutError):
            counts[1] += 1


async def clients_main(bases, kind, first, count, seconds, headers):
    counts = [0, 0]  # answered 200, other
    connector = aiohttp.TCPConnector(force_close=True, limit=0)
    async with aiohttp.ClientSession(connector=connector, timeout=aiohttp.ClientTimeout(total=60),
                                     skip_auto_headers=["Accept", "Accept-Encoding", "User-Agent"]) as http:
        deadline = time.monotonic() + seconds
        await asyncio.gather(*(client_loop(http, bases, kind, first + n, deadline, counts, headers)
                               for n in range(count)))
    return counts


def clients(job):
    cores, bases, kind, first, count, seconds, headers = job
    os.sched_setaffinity(0, cores)
    return asyncio.run(clients_main(bases, kind, first, count, seconds, headers))


def server_cpu(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Server:
    """One server process from the project tree `tree`, pinned to `cores`;
    under `wrapper` (a command and its arguments) when given; `address`: the
    player's address every request names (None: loopback's own)."""

    def __init__(self, tree, folder, cores, wrapper=(), address=None):
        self.headers = {"X-Forwarded-For": address} if address else {}
        env = dict(os.environ, PETAL_SHA_HASH_SECRET=APP_SECRET, PETAL_TARVO_SHA_HASH_SECRET=TARVO_SECRET,
                   PYTHONPATH=tree, PYTHONDONTWRITEBYTECODE="1")
        self.process = subprocess.Popen(
            list(wrapper) + [sys.executable, "-m", "server", "--data", folder, "--port", "0", "--judging-port", "0",
                             "--catalogue", CATALOGUE] + (["--trusted-proxy", "127.0.0.1"] if address else []),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
            cwd=tree, preexec_fn=lambda: os.sched_setaffinity(0, cores))
        port, judging_port = (int(word) for word in self.process.stdout.readline().split()[1:3])
        self.ports = {"app": port, "judging": judging_port}
        self.bases = {"app": "http://127.0.0.1:%d" % port, "judging": "http://127.0.0.1:%d" % judging_port}

    def stop(self):
        self.process.terminate()
        self.process.wait()


def measure(pool, server, kind, connections, workers, client_cores, seconds):
    """(requests answered per second, other answers, server CPU ms per request) of one kind."""
    shares = [connections // workers + (1 if w < connections % workers else 0) for w in range(workers)]
    jobs, first = [], 0
    for share in shares:
        if share:
            jobs.append((client_cores, server.bases, kind, first, share, seconds, server.headers))
        first += share
    cpu = server_cpu(server.process.pid)
    started = time.monotonic()
    results = pool.map(clients, jobs)
    wall = time.monotonic() - started
    cpu = server_cpu(server.process.pid) - cpu
    answered, other = sum(r[0] for r in results), sum(r[1] for r in results)
    return answered / wall, other, 1000.0 * cpu / max(1, answered + other)


def one_by_one(server, kind, count, first=0):
    """`count` requests of a kind, each answered before the next is sent."""
    for number in range(first, first + count):
        port, path, body = request(kind, 0, number)
        connection = http.client.HTTPConnection("127.0.0.1", server.ports[port], timeout=600)
        connection.putrequest("POST", path, skip_accept_encoding=True)
        connection.putheader("Content-Length", str(len(body)))
        for name, value in server.headers.items():
            connection.putheader(name, value)
        connection.endheaders(body.encode())
        reply = connection.getresponse()
        reply.read()
        connection.close()
        if reply.status != 200:
            raise RuntimeError("%s answered %d" % (kind, reply.status))


def instructions(tree, folder, kinds, count=200, address=None):
    """Instructions the server runs per request of each kind, counted by
    valgrind's callgrind (the same however busy the machine): the requests
    one by one after a warm-up, less what the idle server runs meanwhile
    (its timers) at the rate measured over a few idle seconds."""
    figures = {}
    os.makedirs(folder, exist_ok=True)
    for kind in kinds:
        out = os.path.join(folder, "callgrind-%s.out" % kind)
        server = Server(tree, os.path.join(folder, "data-%s" % kind), set(os.sched_getaffinity(0)),
                        ("valgrind", "--tool=callgrind", "--callgrind-out-file=" + out), address)

        def counted():
            """Instructions since the counters were last zeroed."""
            subprocess.run(["callgrind_control", "--dump", str(server.process.pid)], capture_output=True, check=True)
            latest = max(glob.glob(out + ".*"), key=lambda name: int(name.rsplit(".", 1)[1]))
            with open(latest) as f:
                return next(int(line.split()[1]) for line in f if line.startswith("summary:"))

        def zeroed():
            subprocess.run(["callgrind_control", "--zero", str(server.process.pid)], capture_output=True, check=True)
            return time.monotonic()

        try:
            one_by_one(server, kind, 20, first=1 << 20)
            started = zeroed()
            time.sleep(5.0)
            idle = counted() / (time.monotonic() - started)
            started = zeroed()
            one_by_one(server, kind, count)
            figures[kind] = (counted() - idle * (time.monotonic() - started)) / count
        finally:
            server.stop()
    return figures


def tree_of(revision, folder):
    """A folder holding `revision`'s server/ (None: this tree; a folder: that one)."""
    if revision is None:
        return PROJECT
    if os.path.isdir(revision):
        return os.path.abspath(revision)
    tree = os.path.join(folder, "tree-" + revision)
    os.makedirs(tree)
    archive = subprocess.run(["git", "-C", PROJECT, "archive", revision, "server"], capture_output=True, check=True)
    subprocess.run(["tar", "-x", "-C", tree], input=archive.stdout, check=True)
    return tree


def run(baseline=None, rounds=5, seconds=5, connections=10, cores=2, workers=5, kinds=KINDS, counted=False,
        address=None):
    available = sorted(os.sched_getaffinity(0))
    if len(available) < cores + 1:
        raise SystemExit("needs more than %d cores" % cores)
    server_cores, client_cores = set(available[:cores]), set(available[cores:])
    print("per request: %d connections, %d rounds of %d s per kind, the server on cores %s, the clients on %s;"
          " load average %.1f" % (connections, rounds, seconds, sorted(server_cores), sorted(client_cores),
                                  os.getloadavg()[0]))
    with tempfile.TemporaryDirectory(prefix="server-requests-") as folder:
        names = ([baseline] if baseline else []) + ["this"]
        trees = {name: tree_of(None if number == len(names) - 1 else name, folder) for number, name in enumerate(names)}
        servers = {}
        try:
            for number, name in enumerate(names):
                servers[name] = Server(trees[name], os.path.join(folder, "data-%d" % number), server_cores,
                                       address=address)
            figures = {}  # (kind, server) -> [(requests/s, other, CPU ms per request)] per round
            with multiprocessing.Pool(workers) as pool:
                for number in range(rounds):
                    for kind in kinds:
                        # Each kind on every server in turn, the order swapped each round.
                        for name in (names if number % 2 == 0 else names[::-1]):
                            figures.setdefault((kind, name), []).append(
                                measure(pool, servers[name], kind, connections, workers, client_cores, seconds))
        finally:
            for server in servers.values():
                server.stop()
        counts = {name: instructions(trees[name], os.path.join(folder, "counted-%d" % number), kinds,
                                     address=address)
                  for number, name in enumerate(names)} if counted else {}
    print("  %-18s %-10s %30s %14s %8s%s" % ("request", "server", "requests/s (median; each round)",
                                             "CPU ms/request", "other", "  k instructions/request" if counted else ""))
    for kind in kinds:
        for name in names:
            rates = [rate for rate, _, _ in figures[(kind, name)]]
            cpus = [cpu for _, _, cpu in figures[(kind, name)]]
            print("  %-18s %-10s %6.0f (%s) %14.2f %8d%s" % (
                kind, name, statistics.median(rates), " ".join("%.0f" % rate for rate in rates),
                statistics.median(cpus), sum(other for _, other, _ in figures[(kind, name)]),
                "  %8.0f" % (counts[name][kind] / 1000) if counted else ""))
    print("load average at the end %.1f" % os.getloadavg()[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--baseline", help="a git revision (or a project folder) whose server runs the same load"
                                           " in turn")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=5, help="per kind of request, server and round")
    parser.add_argument("--connections", type=int, default=10)
    parser.add_argument("--cores", type=int, default=2, help="cores the server is pinned to")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--instructions", action="store_true",
                        help="also the instructions each server runs per request (valgrind's callgrind)")
    parser.add_argument("--address", help="the player's address every request names, through a proxy the"
                                          " servers trust")
    args = parser.parse_args()
    run(args.baseline, args.rounds, args.seconds, args.connections, args.cores, kinds=args.kinds.split(","),
        counted=args.instructions, address=args.address)


if __name__ == "__main__":
    main()
