"""Nothing the server acknowledged is lost: not on a clean stop, not when
the process is killed in the middle of a stream of uploads."""
import base64
import concurrent.futures
import signal
import tempfile
import threading
import time
import unittest

from support import APP_SECRET, Client, ServerProcess, device_form, snippet


class Durability(unittest.TestCase):
    def database(self):
        """The store's database address: none, SQLite in the data folder."""
        return None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="server-durability-")
        self.address = self.database()

    def tearDown(self):
        self.folder.cleanup()

    def test_a_clean_stop_ends_with_status_0_and_keeps_everything(self):
        server = ServerProcess(self.folder.name, database=self.address).start()
        client = Client(server, "DEV1")
        self.assertEqual(client.create_account("keeper").text, "ok")
        performance = client.upload(snippet(3)).text
        for signum in (signal.SIGTERM, signal.SIGINT):
            self.assertEqual(server.stop(signum), 0)
            server = ServerProcess(self.folder.name, database=self.address).start()
            client = Client(server, "DEV1")
            self.assertEqual(client.signed_tarvo("isdeviceloggedin", {}).text, "keeper")
            reply = client.plain("getperformance", "performance=" + performance)
            self.assertEqual(base64.b64decode(reply.text), snippet(3))
        server.stop()

    def test_every_acknowledged_upload_survives_a_kill(self):
        server = ServerProcess(self.folder.name, database=self.address).start()
        acknowledged = {}  # performance id -> snippet seed
        stats = []
        lock = threading.Lock()
        stop = threading.Event()

        def uploader(worker):
            client = Client(server, "DEV%d" % worker)
            for number in range(100000):
                if stop.is_set():
                    return
                seed = worker * 100000 + number
                try:
                    reply = client.upload(snippet(seed, frames=40 + seed % 50))
                    launch = device_form({"launch_time": "%d.000000" % seed}, client.device, APP_SECRET)
                    stats_reply = server.app("sessionstats", launch)
                except OSError:
                    return  # the server is gone: what came back before is what counts
                with lock:
                    if reply.status == 200:
                        acknowledged[int(reply.text)] = seed
                    if stats_reply.status == 200:
                        stats.append(seed)

        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            for worker in range(6):
                pool.submit(uploader, worker)
            deadline = time.monotonic() + 60
            while len(acknowledged) < 40 and time.monotonic() < deadline:
                time.sleep(0.02)
            server.kill()
            stop.set()
        self.assertGreaterEqual(len(acknowledged), 40)

        server = ServerProcess(self.folder.name, database=self.address).start()
        try:
            client = Client(server, "CHECK")
            for performance_id, seed in sorted(acknowledged.items()):
                reply = client.plain("getperformance", "performance=%d" % performance_id)
                self.assertEqual(reply.status, 200, performance_id)
                self.assertEqual(base64.b64decode(reply.text), snippet(seed, frames=40 + seed % 50))
            stored = {row[0] for row in server.rows("SELECT record FROM session_stats")}
            for seed in stats:
                self.assertIn('{"launch_time": "%d.000000"}' % seed, stored)
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main()
