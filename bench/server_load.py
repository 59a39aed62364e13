#!/usr/bin/env python3
"""Load benchmark of the game's server (server/): simulated players and
judging sessions against one server process on SQLite, or against 1, 2, 4...
processes sharing one PostgreSQL database, measuring throughput, latency
percentiles, the servers' memory and the CPU they (and the database) used.

    /usr/bin/python3 bench/server_load.py [--players N] [--sessions M] [--seconds S] [--attacks]
    /usr/bin/python3 bench/server_load.py --postgres --processes 1,2,4
    /usr/bin/python3 bench/server_load.py --per-request [--baseline REV]

With several processes the clients spread over them as a proxy in front
would (a player by number, the members of one session over different ones).

Phase 1, players: N players, each in a loop downloading the new-songs and
top-rated-performances lists, one song, uploading a usage-statistics record
and a 4 KB snippet (signed as the application signs them), with --think
seconds between requests.
Phase 2, judging: M sessions, each of five judges and a performer: three
judges are seated with the performer, two keep asking to judge; everyone
ticks once a second (session updates, start requests) for S seconds, then
the seated judges give their scores and everyone closes the session.
Each request opens its own connection, as the application's does. The load
comes from --workers processes so that the clients are not the bottleneck.
With --attacks, the attack figures follow (bench/server_attacks.py).
With --per-request, only what each kind of request costs, alone, at 10
connections on a server pinned to two cores, beside the server of
--baseline REV when given (bench/server_requests.py).
"""
import argparse
import asyncio
import base64
import hashlib
import json
import multiprocessing
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import aiohttp

import server_attacks
import server_requests

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP_SECRET = "0123456789abcdef0123456789abcdef01234567"
TARVO_SECRET = "fedcba9876543210fedcba9876543210fedcba98"
SONGS = 200
WHERE = "48.850000:2.350000"


def sha1(text):
    return hashlib.sha1(text.encode()).hexdigest()


def hash_form(fields, secret, escapes=()):
    digest = sha1(secret + "".join(fields[k] for k in sorted(fields)))
    sent = dict(fields)
    for key in escapes:
        sent[key] = sent[key].replace("=", "%3D").replace("+", "%2B").replace("/", "%2F")
    return "".join("%s=%s&" % (k, sent[k]) for k in sorted(sent)) + "d=" + digest


def device_form(fields, device, secret):
    digest = sha1(device + secret + "".join(fields[k] for k in sorted(fields)))
    return "device=%s&" % device + "".join("%s=%s&" % (k, fields[k]) for k in sorted(fields)) + "d=" + digest


def make_catalogue(folder):
    entries = []
    for song in range(1, SONGS + 1):
        name = "prod-song%d.txt" % song
        frames = [{"pitch": 60 + (i * 7) % 12, "onset": i * 0.5, "duration": 0.5} for i in range(120)]
        with open(os.path.join(folder, name), "w") as f:
            json.dump({"header": {"parts": 1, "root": 60, "bpm": 100}, "body": [{"frames": frames}]}, f)
        entries.append({"id": song, "name": "Song %d" % song, "artist": "Bench", "genre": song % 5,
                        "genreName": "Genre %d" % (song % 5), "difficulty": "medium", "published": 1,
                        "publishDate": "2010-01-%02d" % (1 + song % 28), "file": name})
    with open(os.path.join(folder, "catalogue.json"), "w") as f:
        json.dump(entries, f)


class Recorder:
    def __init__(self):
        self.latencies = {}
        self.failures = {}

    async def post(self, http, url, body, kind, ok=(200,)):
        started = time.perf_counter()
        try:
            async with http.post(url, data=body.encode(), headers={"Content-Type": ""}) as reply:
                payload = await reply.read()
                status = reply.status
        except (aiohttp.ClientError, asyncio.TimeoutError):
            status, payload = -1, b""
        self.latencies.setdefault(kind, []).append(time.perf_counter() - started)
        if status not in ok:
            self.failures[kind] = self.failures.get(kind, 0) + 1
        return status, payload


async def player(http, rec, bases, number, deadline, think):
    device = "P%06d" % number
    base = bases[number % len(bases)]
    snippet = base64.b64encode(os.urandom(4096)).decode()
    launches = 0
    while time.monotonic() < deadline:
        steps = [
            ("list", base + "/psl/newsongs/", "device=" + device),
            ("list", base + "/psl/topratedperformances/", "device=" + device),
            ("song", base + "/psl/getsongbyid/", "device=%s&songid=%d" % (device, random.randint(1, SONGS))),
            ("stats", base + "/psl/sessionstats/",
             device_form({"launch_time": "%d.%06d" % (number, launches), "app_launches": str(launches),
                          "click_home": "3"}, device, APP_SECRET)),
            ("upload", base + "/psl/uploadperformance/",
             hash_form({"device": device, "latitude": "0.000000", "longitude": "0.000000", "track": "1",
                        "performance": snippet[:-8] + "%08d" % launches}, APP_SECRET, ("performance",))),
        ]
        launches += 1
        for kind, url, body in steps:
            await rec.post(http, url, body, kind)
            if think:
                await asyncio.sleep(think * random.uniform(0.5, 1.5))


async def arena_player(http, rec, base, judging, device, role, seconds, deadline):
    """One performer or judge: asks to take part once a second until seated
    (or the phase ends), then plays its part in the session to the close."""
    await rec.post(http, base + "/tarvo/accountsetupwithhandle/",
                   hash_form({"device": device, "h": device, "c": "FR", "p": ""}, TARVO_SECRET, ("p",)), "account")
    if role == "performer":
        _, reply = await rec.post(http, base + "/psl/uploadperformance/",
                                  hash_form({"device": device, "latitude": "0.000000", "longitude": "0.000000",
                                             "track": "1", "performance": base64.b64encode(os.urandom(4096)).decode()},
                                            APP_SECRET, ("performance",)), "upload")
        verb, body = "performer_start", "%s\n%d\n1\n%s\n" % (device, int(reply), WHERE)
    else:
        verb, body = "judge_start", "%s\n%s\n" % (device, WHERE)
    session = None
    while session is None and time.monotonic() < deadline:
        asked = time.monotonic()
        status, reply = await rec.post(http, judging + "/psl/%s/" % verb, body, "start", ok=(200, 404))
        if status == 200:
            session = reply.decode()
        else:
            await asyncio.sleep(max(0.0, asked + 1.0 - time.monotonic()))
    if session is None:
        cancel = "performer_cancel" if role == "performer" else "judge_cancel"
        await rec.post(http, judging + "/psl/%s/" % cancel, device + "\n", "cancel")
        return
    await rec.post(http, judging + "/psl/session_init/", "%s\n%s\n" % (device, session), "init")
    await rec.post(http, judging + "/psl/session_readycheck/", "%s\n%s\n" % (device, session), "ready")
    began = time.monotonic()
    for tick in range(seconds):
        icon, comment = (tick % 12, "tick %d" % tick) if role == "judge" else (0, "")
        await rec.post(http, judging + "/psl/session_update/",
                       "%s\n%s\n%f\n%d\n%s\n" % (device, session, time.monotonic() - began, icon, comment), "tick")
        await asyncio.sleep(max(0.0, began + tick + 1 - time.monotonic()))
    score, comment = (random.randint(1, 10), "good") if role == "judge" else (0, "")
    for _ in range(120):  # the scores are ready once every seated judge has given one
        status, _ = await rec.post(http, judging + "/psl/session_finalize/",
                                   "%s\n%s\n%d\n%s\n" % (device, session, score, comment), "finalize",
                                   ok=(200, 404))
        if status != 404:
            break
        await asyncio.sleep(1.0)
    await rec.post(http, judging + "/psl/session_close/", "%s\n%s\n0\n" % (device, session), "close")


def judging_group(http, rec, bases, judgings, number, seconds):
    """A performer and five judges: three are seated with a performer, two
    wait. With several server processes the members ask different ones."""
    deadline = time.monotonic() + seconds + 5
    tag = "%05d" % number

    def address(member):
        return bases[(number + member) % len(bases)], judgings[(number + member) % len(judgings)]

    return [arena_player(http, rec, *address(0), "SP" + tag, "performer", seconds, deadline)] + \
        [arena_player(http, rec, *address(k + 1), "SJ%s%d" % (tag, k), "judge", seconds, deadline)
         for k in range(5)]


async def worker_main(task, bases, judgings, first, count, seconds, think):
    rec = Recorder()
    connector = aiohttp.TCPConnector(force_close=True, limit=0)
    timeout = aiohttp.ClientTimeout(total=60)
    async with aiohttp.ClientSession(connector=connector, timeout=timeout, skip_auto_headers=["Accept",
                                                                                               "Accept-Encoding",
                                                                                               "User-Agent"]) as http:
        if task == "players":
            deadline = time.monotonic() + seconds
            await asyncio.gather(*(player(http, rec, bases, first + i, deadline, think) for i in range(count)))
        else:
            await asyncio.gather(*(agent for i in range(count)
                                   for agent in judging_group(http, rec, bases, judgings, first + i, seconds)))
    return rec.latencies, rec.failures


def worker(args):
    return asyncio.run(worker_main(*args))


def process_stats(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    memory = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM")):
                key, value = line.split(":")
                memory[key] = int(value.split()[0]) / 1024.0
    return cpu, memory


def tree_cpu(pid):
    """CPU seconds of a process and its children (the database server's processes)."""
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        children.append(int(entry))
            except (OSError, ValueError):
                continue
    total = 0.0
    for member in [pid] + children:
        try:
            total += process_stats(member)[0]
        except OSError:  # ended meanwhile
            pass
    return total


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else float("nan")


def run_phase(pool, servers, database_pid, task, workers, total, bases, judgings, seconds, think):
    shares = [total // workers + (1 if w < total % workers else 0) for w in range(workers)]
    jobs, first = [], 0
    for share in shares:
        if share:
            jobs.append((task, bases, judgings, first, share, seconds, think))
        first += share
    cpu_before = sum(process_stats(server.pid)[0] for server in servers)
    database_before = tree_cpu(database_pid) if database_pid else 0.0
    started = time.monotonic()
    results = pool.map(worker, jobs)
    wall = time.monotonic() - started
    stats = [process_stats(server.pid) for server in servers]
    latencies, failures = {}, {}
    for lat, fail in results:
        for kind, values in lat.items():
            latencies.setdefault(kind, []).extend(values)
        for kind, n in fail.items():
            failures[kind] = failures.get(kind, 0) + n
    memory = {key: max(memory.get(key, 0) for _, memory in stats) for key in ("VmRSS", "VmHWM")}
    return {"wall": wall, "cpu": sum(cpu for cpu, _ in stats) - cpu_before, "memory": memory,
            "database_cpu": (tree_cpu(database_pid) - database_before) if database_pid else None,
            "latencies": latencies, "failures": failures}


def report(title, phase):
    requests = sum(len(v) for v in phase["latencies"].values())
    print("\n%s: %.1f s, %d requests, %.0f requests/s, server CPU %.1f s (%.0f%% of one core), "
          "server memory %.1f MB (peak %.1f MB, the largest process)" % (
              title, phase["wall"], requests, requests / phase["wall"], phase["cpu"],
              100.0 * phase["cpu"] / phase["wall"], phase["memory"].get("VmRSS", 0), phase["memory"].get("VmHWM", 0)))
    if phase["database_cpu"] is not None:
        print("  database CPU %.1f s (%.0f%% of one core)" % (phase["database_cpu"],
                                                             100.0 * phase["database_cpu"] / phase["wall"]))
    print("  %-9s %8s %9s %9s %9s %9s" % ("request", "count", "p50 ms", "p99 ms", "max ms", "failed"))
    for kind, values in sorted(phase["latencies"].items()):
        print("  %-9s %8d %9.2f %9.2f %9.2f %9d" % (kind, len(values), 1000 * statistics.median(values),
                                                   1000 * percentile(values, 0.99), 1000 * max(values),
                                                   phase["failures"].get(kind, 0)))
    return requests


def start_servers(folder, catalogue, count, database, env):
    servers = []
    for number in range(count):
        servers.append(subprocess.Popen(
            [sys.executable, "-m", "server", "--data", os.path.join(folder, "data%d" % number),
             "--port", "0", "--judging-port", "0", "--catalogue", catalogue]
            + (["--database", database] if database else []), stdout=subprocess.PIPE, env=env, cwd=PROJECT))
    addresses = []
    for server in servers:
        port, judging_port = (int(w) for w in server.stdout.readline().split()[1:3])
        addresses.append(("http://127.0.0.1:%d" % port, "http://127.0.0.1:%d" % judging_port))
    return servers, [a for a, _ in addresses], [j for _, j in addresses]


def run_servers(args, folder, count, database, database_pid, env):
    servers, bases, judgings = start_servers(os.path.join(folder, "run%d" % count), os.path.join(folder, "catalogue"),
                                             count, database, env)
    idle_memory = max(process_stats(server.pid)[1]["VmRSS"] for server in servers)
    print("\n== %d server process%s on %s; idle: %.1f MB resident each; %d CPUs on this machine, load average %.1f"
          % (count, "" if count == 1 else "es", "PostgreSQL" if database else "SQLite", idle_memory,
             os.cpu_count(), os.getloadavg()[0]))
    try:
        with multiprocessing.Pool(args.workers) as pool:
            players = run_phase(pool, servers, database_pid, "players", args.workers, args.players, bases, judgings,
                                args.seconds, args.think)
            report("players (%d, think %.2f s)" % (args.players, args.think), players)
            sessions = run_phase(pool, servers, database_pid, "sessions", args.workers, args.sessions, bases,
                                 judgings, args.seconds, 0)
            report("judging (%d sessions of 5 judges and a performer)" % args.sessions, sessions)
            ticks = sessions["latencies"].get("tick", [])
            if ticks:
                # The servers' CPU per request, and so how many sessions (four
                # members ticking and two judges asking, each once a second) one core holds.
                per_request = sessions["cpu"] / sum(len(v) for v in sessions["latencies"].values())
                per_session_second = 6 * per_request
                print("  server CPU per request %.2f ms; one core holds about %.0f sessions ticking once a "
                      "second" % (1000 * per_request, 1.0 / per_session_second))
    finally:
        for server in servers:
            server.terminate()
            server.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--players", type=int, default=200)
    parser.add_argument("--think", type=float, default=0.5, help="seconds between a player's requests")
    parser.add_argument("--sessions", type=int, default=50)
    parser.add_argument("--seconds", type=int, default=30, help="length of each phase")
    parser.add_argument("--workers", type=int, default=4, help="client processes")
    parser.add_argument("--attacks", action="store_true",
                        help="then the attack figures (bench/server_attacks.py), each on a server of its own")
    parser.add_argument("--postgres", action="store_true",
                        help="the servers share a throwaway PostgreSQL cluster's database instead of SQLite")
    parser.add_argument("--processes", default="1",
                        help="comma-separated numbers of server processes to run in turn (PostgreSQL only past 1)")
    parser.add_argument("--per-request", action="store_true",
                        help="only each kind of request's cost, alone (bench/server_requests.py)")
    parser.add_argument("--baseline", help="with --per-request: a git revision whose server runs the same load in turn")
    args = parser.parse_args()
    if args.per_request:
        server_requests.run(args.baseline)
        return
    counts = [int(count) for count in args.processes.split(",")]
    if not args.postgres and counts != [1]:
        parser.error("several server processes share a PostgreSQL database: add --postgres")

    with tempfile.TemporaryDirectory(prefix="server-bench-") as folder:
        os.makedirs(os.path.join(folder, "catalogue"))
        make_catalogue(os.path.join(folder, "catalogue"))
        env = dict(os.environ, PETAL_SHA_HASH_SECRET=APP_SECRET, PETAL_TARVO_SHA_HASH_SECRET=TARVO_SECRET,
                   PYTHONPATH=PROJECT, PYTHONDONTWRITEBYTECODE="1")
        cluster = None
        if args.postgres:
            sys.path.insert(0, os.path.join(PROJECT, "server", "tests"))
            import postgres_cluster  # the tests' throwaway cluster, here synchronising to disk as SQLite does
            cluster = postgres_cluster.cluster(durable=True)
        for count in counts:
            database = cluster.new_database() if cluster else None
            run_servers(args, folder, count, database, cluster.process.pid if cluster else None, env)
    if args.attacks:
        print()
        server_attacks.run()


if __name__ == "__main__":
    main()
