#!/usr/bin/env python3
"""Players who start scripts/run.sh at the same moment, each with a
documents folder of their own (in a folder not made yet, as in the README's
PETAL_HOME=~/petal/performer), share one local server: the first starts it,
the other uses it, and it is stopped once no game started by run.sh uses
it, by whichever run.sh leaves last; a run.sh killed with SIGKILL neither
keeps it running for ever nor has it stopped under another game. On a tree
not built yet, they build one after the other.

The script runs in a copy of the project's frame (run_script_fixture), on
free ports (port 0, or ports found free), never the default one."""
import os
import signal
import socket
import subprocess
import time
import unittest

from run_script_fixture import (QUICK_CMAKE, RunScriptTree, alive, command_line, descendants, processes, read, wait_for,
                                write_executable)

GAME = ["petal-slidehorn", "--headless", "--frames", "10000000"]

# A build that says when it starts and ends, and takes a second.
LOGGED_CMAKE = """#!/bin/sh
case "$*" in
*--build*)
  echo "start $$" >>"$STUB_DIR/builds.txt"
  sleep 1
  echo "end $$" >>"$STUB_DIR/builds.txt"
  ;;
esac
exit 0
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return str(s.getsockname()[1])


class RunScriptSharedServer(RunScriptTree):
    def start_game(self, player, settings=None):
        trace = os.path.join(self.dir, player + "-trace.txt")
        home = os.path.join(self.dir, "players", player)
        run = self.start(QUICK_CMAKE, GAME + ["--trace", trace], dict(settings or {}, PETAL_HOME=home), player)
        run.trace = trace
        return run

    def start_two(self, settings=None):
        """The performer's run.sh, and the judge's 0.2 s later."""
        performer = self.start_game("performer", settings)
        time.sleep(0.2)
        judge = self.start_game("judge", settings)
        for run in (performer, judge):
            ready = wait_for(lambda: " ready\n" in read(run.trace) or run.poll() is not None, 180)
            self.assertTrue(ready and run.poll() is None, "never got ready: " + read(run.output))
            self.assertEqual(read(run.output), "", "no error (none from a second server)")
        return performer, judge


    def game(self, run):
        """The application that run.sh started."""
        games = [pid for pid in descendants(run.pid)
                 if os.path.basename((command_line(pid) or [""])[0]) == "petal-slidehorn" and alive(pid)]
        self.assertEqual(len(games), 1, read(run.output))
        return games[0]

    def holding_the_games_lock(self):
        """The processes with the games' lock file open, and their command lines."""
        users = os.path.realpath(os.path.join(self.data, "run.users"))
        found = []
        for pid in processes():
            try:
                fds = os.listdir("/proc/%d/fd" % pid)
            except OSError:
                continue
            for fd in fds:
                try:
                    if os.readlink("/proc/%d/fd/%s" % (pid, fd)) == users:
                        found.append((pid, fd, command_line(pid)))
                except OSError:
                    pass
        return found

    def check_answers(self):
        """The server answers on the port it listens on."""
        port = int(read(os.path.join(self.data, "listening")).split()[1])
        with socket.create_connection(("127.0.0.1", port), timeout=10):
            pass

    def leave(self, run, how):
        """Ends a game through its run.sh (a signal to the script), or by
        the game's own end (SIGTERM to the application, which ends it as
        closing its window does), after which its run.sh leaves on its own."""
        if how == "game":
            os.kill(self.game(run), signal.SIGTERM)
        # The script's status, or the game's that run.sh ends with.
        self.assertEqual(self.end_with(run, signal.SIGTERM if how == "run.sh" else None), 128 + signal.SIGTERM,
                         read(run.output))
        self.assertTrue(read(run.trace).endswith(" terminated\n"), read(run.output))

    def check_shared(self, settings, first_to_leave, how):
        performer, judge = self.start_two(settings)
        server = self.servers()
        self.assertEqual(len(server), 1, "one server for both games")
        log = os.path.join(self.data, "server.log")
        self.assertTrue(wait_for(lambda: read(log).count("/psl/getconfigplist/ 200") >= 2, 60),
                        "both games asked the server: " + read(log))
        leaving, staying = (performer, judge) if first_to_leave == "performer" else (judge, performer)
        self.leave(leaving, how)
        time.sleep(2)  # a server stopped under the other game would be gone by now
        self.assertEqual(self.servers(), server, "the server was stopped while the other game used it")
        self.assertIsNone(staying.poll(), read(staying.output))
        self.check_answers()
        self.leave(staying, how)
        self.assertEqual(self.left_running(), [], "the last run.sh to leave stops the server")

    def test_games_started_together_share_a_server_on_free_ports(self):
        self.check_shared({}, "performer", "run.sh")

    def test_games_started_together_share_a_server_on_one_port(self):
        self.check_shared({"PETAL_SERVER_PORT": free_port(), "PETAL_JUDGING_PORT": free_port()}, "judge", "game")

    def check_killed(self, kill_game, alone):
        """The performer's run.sh (which started the server) is killed with
        SIGKILL, and its game too or not."""
        if alone:
            performer, judge = self.start_game("performer"), None
            ready = wait_for(lambda: " ready\n" in read(performer.trace) or performer.poll() is not None, 180)
            self.assertTrue(ready and performer.poll() is None, read(performer.output))
        else:
            performer, judge = self.start_two()
        server = self.servers()
        self.assertEqual(len(server), 1)
        game = self.game(performer)
        os.kill(performer.pid, signal.SIGKILL)
        performer.wait()
        if kill_game:
            os.killpg(os.getpgid(game), signal.SIGKILL)
        if judge:
            time.sleep(3)  # the server's keeper looks every second
            self.assertEqual(self.servers(), server, "the server was stopped while the judge's game used it")
            self.assertEqual(self.end_with(judge, signal.SIGTERM), 128 + signal.SIGTERM, read(judge.output))
        if not kill_game:
            time.sleep(2)
            self.assertEqual(self.servers(), server, "the server was stopped while the performer's game used it")
            os.kill(game, signal.SIGTERM)
        # The game's own end (its leak check included) and the server's can
        # take a while on a loaded machine; a server that is never stopped
        # is what this looks for.
        self.assertTrue(wait_for(lambda: not self.left_running(), 90),
                        "the server outlived every game: %s; the games' lock is open in %s"
                        % ([command_line(pid) for pid in self.left_running()], self.holding_the_games_lock()))

    def test_a_killed_run_sh_whose_game_plays_on_keeps_the_server_for_it(self):
        self.check_killed(kill_game=False, alone=False)

    def test_a_killed_run_sh_and_game_leave_the_server_to_the_other_game(self):
        self.check_killed(kill_game=True, alone=False)

    def test_the_only_run_sh_and_game_killed_stop_the_server(self):
        self.check_killed(kill_game=True, alone=True)

    def test_builds_started_together_run_one_after_the_other(self):
        write_executable(os.path.join(self.tree, "build", "release", "apps", "ruru"), "#!/bin/sh\nexit 0\n")
        first = self.start(LOGGED_CMAKE, ["program.rr"], name="first")
        time.sleep(0.2)
        second = self.start(LOGGED_CMAKE, ["program.rr"], name="second")
        for run in (first, second):
            self.assertEqual(run.wait(timeout=60), 0, read(run.output))
        steps = read(os.path.join(self.dir, "builds.txt")).split()[::2]
        self.assertEqual(steps, ["start", "end", "start", "end"], read(os.path.join(self.dir, "builds.txt")))

    def test_the_keeper_waits_for_a_server_still_starting(self):
        """The keeper may look at the server's process before it has become
        the server (here, a second before): it still stops the server once
        no game holds the lock."""
        os.makedirs(self.data)
        open(os.path.join(self.data, "run.users"), "w").close()
        server = subprocess.Popen(["bash", "-c", "sleep 1; exec /usr/bin/python3 -c 'import time; time.sleep(600)' %s"
                                   % self.data], start_new_session=True)
        self.addCleanup(self.kill_all, server)
        keeper = subprocess.Popen(["bash", os.path.join(self.tree, "scripts", "keep_local_server.sh"), self.data,
                                   str(server.pid)], start_new_session=True)
        self.addCleanup(self.kill_all, keeper)
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("the server still runs, with nobody to stop it")
        self.assertEqual(keeper.wait(timeout=30), 0)


# What a game's start-up asks with signed requests, one of each secret's.
SIGNED_AT_START = ("/psl/syncachievements/ 200", "/tarvo/isdeviceloggedin/ 200")


class RunScriptPlayersOfTheirOwn(RunScriptTree):
    """Two players with homes of their own, so data folders and signing
    secrets of their own, start run.sh on one port, 2 s apart (or at once):
    the second does not use the first one's server, which refuses its
    secrets, but a server of its own on free ports, and says so; each
    server plays online for its player and stays until its own last game
    ends. Players who share their secrets (set in the environment) share
    the first one's server, which stays until both games have ended."""

    def start_player(self, player, settings):
        home = os.path.join(self.dir, "homes", player)
        os.makedirs(home)
        trace = os.path.join(self.dir, player + "-trace.txt")
        run = self.start(QUICK_CMAKE, GAME + ["--trace", trace], dict(
            settings, HOME=home, PETAL_HOME=None, PETAL_SERVER_DATA=None), player)
        run.trace = trace
        run.data = os.path.join(home, ".local", "share", "petal-slidehorn", "server")
        return run

    def signs_in(self, data, games=1):
        """The server of the data folder took the games' signed start-up
        requests and refused none."""
        log = os.path.join(data, "server.log")
        self.assertTrue(wait_for(lambda: all(read(log).count(request) >= games for request in SIGNED_AT_START), 90),
                        "the game's signed requests were not taken: " + read(log))
        # Another run.sh's look at the server (a signed alert setting, which
        # no game sends at start) is refused when its secrets are not these.
        refused = [line for line in read(log).splitlines() if " 403 " in line and "/psl/alertsettings/" not in line]
        self.assertEqual(refused, [])

    def answers(self, data):
        port = int(read(os.path.join(data, "listening")).split()[1])
        with socket.create_connection(("127.0.0.1", port), timeout=10):
            pass

    def leave(self, run):
        self.assertEqual(self.end_with(run, signal.SIGTERM), 128 + signal.SIGTERM, read(run.output))
        self.assertTrue(read(run.trace).endswith(" terminated\n"), read(run.output))

    def play(self, gap, shared_secrets, first_to_leave):
        settings = {"PETAL_SERVER_PORT": free_port(), "PETAL_JUDGING_PORT": free_port()}
        if shared_secrets:
            settings.update(PETAL_SHA_HASH_SECRET="a" * 40, PETAL_TARVO_SHA_HASH_SECRET="b" * 40)
        first = self.start_player("first", settings)
        time.sleep(gap)
        second = self.start_player("second", settings)
        for run in (first, second):
            ready = wait_for(lambda: " ready\n" in read(run.trace) or run.poll() is not None, 180)
            self.assertTrue(ready and run.poll() is None, "never got ready: " + read(run.output))
        if shared_secrets:
            # One server, the first one's started on the port asked for.
            self.assertEqual(self.servers(second.data), [])
            server = self.servers(first.data)
            self.assertEqual(len(server), 1)
            self.assertEqual(read(os.path.join(first.data, "listening")).split()[1], settings["PETAL_SERVER_PORT"])
            self.signs_in(first.data, games=2)
            for run in (first, second):
                self.assertEqual(read(run.output), "", "nothing to say")
        else:
            server = {run: self.servers(run.data) for run in (first, second)}
            for run in (first, second):
                self.assertEqual(len(server[run]), 1, "a server of each player's own: " + read(run.output))
                self.signs_in(run.data)
            ports = {run: read(os.path.join(run.data, "listening")).split()[1] for run in (first, second)}
            on_the_port, moved = (first, second) if ports[first] == settings["PETAL_SERVER_PORT"] else (second, first)
            self.assertEqual(ports[on_the_port], settings["PETAL_SERVER_PORT"])
            self.assertEqual(read(on_the_port.output), "", "nothing to say")
            self.assertIn("run.sh: the server on port %s is not this data folder's" % settings["PETAL_SERVER_PORT"],
                          read(moved.output))
            self.assertIn("on port %s\n" % ports[moved], read(moved.output))
        leaving, staying = (first, second) if first_to_leave == "first" else (second, first)
        self.leave(leaving)
        time.sleep(2)  # a server stopped under the other game would be gone by now
        self.assertIsNone(staying.poll(), read(staying.output))
        if shared_secrets:
            self.assertEqual(self.servers(first.data), server, "the server was stopped while the other game used it")
            self.answers(first.data)
        else:
            self.assertEqual(self.servers(staying.data), server[staying], "the other player's server was stopped")
            self.answers(staying.data)
        self.leave(staying)
        # The asan game's own end can take a while on a loaded machine.
        self.assertTrue(wait_for(lambda: not self.left_running(), 90),
                        "the last run.sh of each server stops it: %s" % [command_line(pid) for pid in self.left_running()])

    def test_the_second_player_gets_a_server_of_their_own_first_leaves_first(self):
        self.play(2, False, "first")

    def test_the_second_player_gets_a_server_of_their_own_second_leaves_first(self):
        self.play(2, False, "second")

    def test_players_starting_together_get_a_server_each(self):
        self.play(0, False, "first")

    def test_players_sharing_their_secrets_share_a_server_until_both_leave(self):
        self.play(2, True, "first")


if __name__ == "__main__":
    unittest.main()
