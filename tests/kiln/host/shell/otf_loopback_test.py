#!/usr/bin/env python3
"""The on-the-fly records the shell sends, decoded by a receiver of our own.

The receiver listens on an ephemeral port of 127.0.0.1 only, reads each
connection's 536-byte records up to the closing record and answers with an
accepted reply. `ruru --shell --empty` is driven through its standard input.

usage: otf_loopback_test.py PATH_TO_RURU
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

RECORD = struct.Struct("!6I512s")
MARKER = 0x8C8CC8C8
ADD, REMOVE, REPLACE, DONE = 1, 2, 4, 10
MOST_RECENT = 0xFFFFFFFF
RURU = None


class Receiver:
    """Accepts connections one at a time and keeps the records of each."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.server.settimeout(0.2)
        self.port = self.server.getsockname()[1]
        self.connections = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while not self.stopping.is_set():
            try:
                conn, _ = self.server.accept()
            except socket.timeout:
                continue
            with conn:
                conn.settimeout(10)
                records = []
                self.connections.append(records)
                while True:
                    raw = self.read_record(conn)
                    if raw is None:
                        break
                    records.append(RECORD.unpack(raw))
                    if records[-1][1] == DONE:
                        reply = RECORD.pack(MARKER, DONE, 1, 0, 0, 0, b"")
                        try:
                            conn.sendall(reply)
                        except OSError:
                            pass  # the sender gave up and closed
                        break

    @staticmethod
    def read_record(conn):
        data = b""
        while len(data) < RECORD.size:
            try:
                chunk = conn.recv(RECORD.size - len(data))
            except OSError:
                return None
            if not chunk:
                return None
            data += chunk
        return data

    def close(self):
        self.stopping.set()
        self.thread.join(timeout=5)
        self.server.close()


def text_of(record):
    return record[6].split(b"\0", 1)[0].decode()


class ShellOnTheFlyRecords(unittest.TestCase):
    def setUp(self):
        root = os.environ.get("RURU_TEST_TMP") or tempfile.gettempdir()
        os.makedirs(root, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="shell-otf-", dir=root)
        self.receiver = Receiver()

    def tearDown(self):
        self.receiver.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)
        return text.encode()

    def shell(self, lines):
        typed = "vm @ 127.0.0.1:%d\n" % self.receiver.port + "".join(line + "\n" for line in lines)
        env = dict(os.environ, TMPDIR=self.folder)
        run = subprocess.run([RURU, "--shell", "--empty"], input=typed.encode(), cwd=self.folder, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr.decode())
        return run.stdout.decode(), run.stderr.decode()

    def screen(self, results):
        shown = "welcome to ruru shell!\nruru %%> 127.0.0.1:%d is now current VM\nruru %%> " % self.receiver.port
        return shown + "".join(result + "ruru %> " for result in results)

    def assert_file_records(self, records, command, argument, name, data):
        """A header, ceil(size/512) chunks, then the closing record."""
        for record in records:
            self.assertEqual(record[0], MARKER)
        header, chunks, closing = records[0], records[1:-1], records[-1]
        self.assertEqual(header[1:4], (command, argument, len(data)))
        self.assertEqual(text_of(header), name)
        self.assertEqual(len(chunks), -(-len(data) // 512))
        received = b""
        left = len(data)
        for chunk in chunks:
            self.assertEqual(chunk[1], command)
            length = chunk[5]
            self.assertEqual(chunk[4], length)
            left -= length
            self.assertEqual(chunk[3], left)
            received += chunk[6][:length]
        self.assertEqual(received, data)
        self.assertEqual(closing[1], DONE)

    def test_add_replace_remove_last_and_a_file_that_does_not_parse(self):
        program = "// padding " + "x" * 60 + "\n"
        big = self.write("f.rr", program * 20 + "<<< 1 >>>;\n")
        self.assertGreater(len(big), 1024)
        small = self.write("a.rr", "<<< 2 >>>;\n")
        self.write("b.rr", "<<< 3 >>>;\n")
        self.write("bad.rr", "<<< 4 >>>\n1 +;\n")
        out, err = self.shell(["+ f.rr", "replace 3 a.rr b.rr", "--", "-- extra", "+ bad.rr",
                               "replace 5 a.rr 6 b.rr"])
        self.assertEqual(out, self.screen(["", "repalce: warning: ignoring excess arguments\n", "",
                                           "removelast: warning: ignoring excess arguments...\n",
                                           "add: error: command failed\n", ""]))
        conns = self.receiver.connections
        self.assertEqual(len(conns), 6)
        self.assert_file_records(conns[0], ADD, 1, "f.rr", big)
        # One replace request, for the first id and file only.
        self.assert_file_records(conns[1], REPLACE, 3, "a.rr", small)
        for remove_last in conns[2:4]:
            self.assertEqual([(r[1], r[2]) for r in remove_last], [(REMOVE, MOST_RECENT), (DONE, MOST_RECENT)])
        # The file that does not parse is skipped: only the closing record.
        self.assertEqual([r[1] for r in conns[4]], [DONE])
        self.assertIn("bad.rr", err)
        self.assert_file_records(conns[5], REPLACE, 5, "a.rr", small)

    def test_a_code_block_is_sent_as_a_temporary_file_and_removed(self):
        out, _ = self.shell(["{", "<<< \"from the shell\" >>>;", "} kept", "code add kept"])
        self.assertEqual(out.count("code  1> "), 2)
        self.assertTrue(out.endswith("ruru %> code  1> code  1> ruru %> ruru %> "), out)
        conns = self.receiver.connections
        self.assertEqual(len(conns), 2)
        for records in conns:
            name = text_of(records[0])
            self.assertTrue(name.startswith(self.folder + "/ruru-shell-"), name)
            self.assertTrue(name.endswith(".rr"), name)
            self.assert_file_records(records, ADD, 1, name, b"\n<<< \"from the shell\" >>>;\n")
        self.assertNotEqual(text_of(conns[0][0]), text_of(conns[1][0]))
        self.assertEqual([n for n in os.listdir(self.folder) if n.startswith("ruru-shell-")], [])


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    RURU = sys.argv.pop(1)
    unittest.main(verbosity=2)
