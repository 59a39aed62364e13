"""Connections under attack and in TLS: heads and bodies that never finish
are cut off, open connections are bounded (newcomers take the place of the
longest-waiting idle ones), snippet uploads are read a few at a time and as
they arrive, and TLS is served when a certificate and key are given."""
import base64
import concurrent.futures
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from support import APP_SECRET, Client, ServerProcess, cpu_seconds, hash_form, outside_address, snippet, wait_until

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server import connections, forms, upload_form  # noqa: E402
from server.app_routes import MAX_SNIPPET  # noqa: E402

# Long enough for anything the server does promptly, far short of "never".
CLOSED_WITHIN = 20.0


def connect(port, host="127.0.0.1"):
    return socket.create_connection((host, port), timeout=CLOSED_WITHIN)


def closed_by_server(sock, trickle=None):
    """Waits until the server closes `sock` (sending `trickle` every 0.2 s
    meanwhile); returns what it replied, or None when it never closed."""
    sock.settimeout(0.2)
    reply = b""
    deadline = time.monotonic() + CLOSED_WITHIN
    while time.monotonic() < deadline:
        try:
            piece = sock.recv(65536)
        except socket.timeout:
            if trickle:
                try:
                    sock.sendall(trickle)
                except OSError:
                    return reply
            continue
        except ConnectionResetError:
            return reply
        if not piece:
            return reply
        reply += piece
    return None


def answered(server):
    """Whether an ordinary request is answered (not refused for want of a place)."""
    try:
        return server.app("getconfigplist", "device=DEV9").status == 200
    except OSError:
        return False


def upload_body(seed, frames=10):
    fields = {"device": "DEV%d" % seed, "latitude": "0.000000", "longitude": "0.000000", "track": "1",
              "performance": base64.b64encode(snippet(seed, frames)).decode()}
    return hash_form(fields, APP_SECRET, {"performance": "=+/"}).encode()


def head(verb, length, more=b""):
    return b"POST /psl/%s/ HTTP/1.1\r\nContent-Length: %d\r\n%s\r\n" % (verb.encode(), length, more)


def asked_for_body(sock, verb, length=100, more=b""):
    """Sends a request's head (`more`: more header lines); whether the
    server began the request (it asked for the body, which never comes)
    rather than closing."""
    sock.sendall(head(verb, length, b"Expect: 100-continue\r\n" + more))
    reply = b""
    try:
        while b"\r\n\r\n" not in reply:
            piece = sock.recv(1024)
            if not piece:
                break
            reply += piece
    except ConnectionResetError:
        return False
    return reply.startswith(b"HTTP/1.1 100 Continue")


def in_request(port, verb, length=100, more=b""):
    """A connection whose request the server has begun."""
    sock = connect(port)
    assert asked_for_body(sock, verb, length, more)
    return sock


class Server(unittest.TestCase):
    def start(self, *extra, tls=None):
        self.folder = tempfile.TemporaryDirectory(prefix="server-connections-")
        self.addCleanup(self.folder.cleanup)
        server = ServerProcess(self.folder.name, extra=extra, tls=tls).start()
        self.addCleanup(server.stop)
        return server


class Timeouts(Server):
    def test_heads_and_bodies_that_never_finish_are_cut_off(self):
        server = self.start("--request-timeout", "1")
        upload = upload_body(1, frames=4000)

        def kept_alive_then_trickling():
            sock = connect(server.port)
            sock.sendall(head("getconfigplist", 11) + b"device=DEV1")
            return sock, b"P"

        cases = {  # name: (connected socket, what it trickles)
            "silent": lambda: (connect(server.port), None),
            "trickled head": lambda: (connect(server.port), b"P"),
            "trickled head, judging port": lambda: (connect(server.judging_port), b"P"),
            "kept alive, then trickling": kept_alive_then_trickling,
            "form body never ending": lambda: (connect(server.port), None),
            "upload held short of its end": lambda: (connect(server.port), None),
        }
        opened = {name: make() for name, make in cases.items()}
        opened["form body never ending"][0].sendall(head("motd", 100) + b"device=DEV1")
        opened["upload held short of its end"][0].sendall(head("uploadperformance", len(upload)) + upload[:-1])
        with concurrent.futures.ThreadPoolExecutor(len(opened)) as pool:
            replies = {name: pool.submit(closed_by_server, *sock_trickle) for name, sock_trickle in opened.items()}
            for name, reply in replies.items():
                self.assertIsNotNone(reply.result(), "%s: still open" % name)
        # A body that stops coming is told so before the close.
        for name in ("form body never ending", "upload held short of its end"):
            self.assertTrue(replies[name].result().startswith(b"HTTP/1.1 408"), name)
        for sock, _ in opened.values():
            sock.close()
        self.assertEqual(Client(server, "DEV2").upload(snippet(2)).status, 200)
        server.stop()
        self.assertNotIn("Traceback", server.log() + server.errors)


class Bounds(Server):
    def test_open_connections_are_bounded_and_idle_ones_make_way(self):
        server = self.start("--max-connections", "8", "--request-timeout", "60")
        idle = [connect(server.port) for _ in range(8)]
        # Each newcomer, kept open, takes the place of the connection idle the
        # longest that has sent nothing.
        newcomers = []
        for number in range(4):
            newcomers.append(connect(server.port))
            newcomers[-1].sendall(head("getconfigplist", 11) + b"device=DEV%d" % number)
            self.assertTrue(newcomers[-1].recv(65536).startswith(b"HTTP/1.1 200"))
        for sock in idle[:4]:
            self.assertEqual(closed_by_server(sock), b"")
        # Connections inside a request keep their places against idle ones
        # no longer new: once eight are, the idle ones (and the newcomers,
        # idle now) are gone.
        time.sleep(connections.FRESH_SECONDS)
        busy = [in_request(server.judging_port, "judge_start") for _ in range(8)]
        for sock in idle[4:]:
            self.assertEqual(closed_by_server(sock), b"")
        for sock in newcomers:
            self.assertTrue(closed_by_server(sock) is not None)
        # A request that finishes quickly still gets in: a connection whose
        # body does not come gives way to it.
        self.assertTrue(answered(server))
        for sock in busy + idle + newcomers:
            sock.close()
        wait_until(lambda: answered(server))

    def test_one_address_holds_only_its_share_of_the_places(self):
        outside = outside_address()
        if outside is None:
            self.skipTest("this machine has no address but loopback to call from")
        server = self.start("--host", "0.0.0.0", "--max-connections", "48", "--request-timeout", "60")
        # One address opens every place, and sends heads whose bodies never
        # come: it keeps its share, its first idle connection making way
        # for its own newcomer, and the rest are closed.
        idle = connect(server.port, outside)
        held = [connect(server.judging_port, outside) for _ in range(48)]
        begun = [asked_for_body(sock, "judge_start") for sock in held]
        self.assertEqual(begun.count(True), connections.PER_ADDRESS)
        self.assertEqual(closed_by_server(idle), b"")
        # A player from elsewhere still gets in.
        self.assertTrue(answered(server))
        for sock in held + [idle]:
            sock.close()

    def test_uploads_are_read_a_few_at_a_time(self):
        server = self.start("--max-uploads", "2", "--request-timeout", "2")
        body = upload_body(3, frames=100000)
        held = [in_request(server.port, "uploadperformance", len(body)) for _ in range(2)]
        # The held bodies come as fast as a player's network sends them (all
        # but their last byte at once): another upload waits for a place,
        # then is refused.
        for sock in held:
            sock.sendall(body[:-1])
        self.assertEqual(Client(server, "DEV4").upload(snippet(4)).status, 503)
        for sock in held:
            sock.close()
        wait_until(lambda: Client(server, "DEV5").upload(snippet(5)).status == 200)


    def test_one_address_takes_only_its_share_of_the_upload_places(self):
        server = self.start("--max-uploads", "4", "--request-timeout", "2", "--trusted-proxy", "127.0.0.1")
        body = upload_body(3, frames=20000)
        strangers = [in_request(server.port, "uploadperformance", len(body), b"X-Forwarded-For: 198.51.100.7\r\n")
                     for _ in range(6)]
        for sock in strangers:
            try:
                sock.sendall(body[:1000])
            except OSError:  # refused already
                pass
        self.assertEqual(Client(server, "DEV4", "203.0.113.4").upload(snippet(4)).status, 200)
        for sock in strangers:
            sock.close()

    def test_a_large_unsigned_upload_is_refused_for_little_work(self):
        server = self.start()
        # The largest snippet, every Base64 character "/", so escaped: 4 MB.
        fields = {"device": "DEV1", "latitude": "0.000000", "longitude": "0.000000", "track": "1",
                  "performance": "/" * (4 * (MAX_SNIPPET // 3))}
        body = (hash_form(fields, APP_SECRET, {"performance": "=+/"})[:-40] + "0" * 40).encode()
        unescaping = cpu_seconds(lambda: urllib.parse.unquote_to_bytes(body))
        spent = server.cpu()
        self.assertEqual([server.app("uploadperformance", body).status for _ in range(3)], [403] * 3)
        # Three such bodies cost the server less than one plain unescaping of one.
        self.assertLess(server.cpu() - spent, unescaping)


class StreamedUploadForm(unittest.TestCase):
    def test_pieces_of_any_size_read_as_the_whole_form(self):
        recording = bytes(range(256)) * 40  # every Base64 character, "+" and "/" escaped
        fields = {"device": "DEV1", "latitude": "1.500000", "longitude": "-2.000000", "track": "7",
                  "performance": base64.b64encode(recording).decode()}
        body = hash_form(fields, APP_SECRET, {"performance": "=+/"}).encode()
        whole, signature = forms.signed_form(body, APP_SECRET, escaped=("performance",))
        for size in (1, 2, 3, 5, 7, 64, 4096, len(body)):
            form = upload_form.SignedUpload(APP_SECRET, "performance", 1 << 20)
            for start in range(0, len(body), size):
                form.feed(body[start:start + size])
            short, decoded, signed = form.finish()
            self.assertEqual((decoded, signed), (recording, signature), size)
            self.assertEqual(dict(short, performance=whole["performance"]), whole)

    def test_refusals(self):
        good = upload_body(6).decode()
        cases = [  # name, body, exception
            ("fields out of order", good.replace("device=DEV6&latitude", "latitude"), forms.BadRequest),
            ("signature first", "d=" + "0" * 40 + "&" + good.rsplit("&d=", 1)[0], forms.BadRequest),
            ("no signature", good.rsplit("&d=", 1)[0], forms.BadSignature),
            ("changed", good.replace("track=1", "track=2"), forms.BadSignature),
            ("padding inside", hash_form({"device": "D", "performance": "AA==AAAA"}, APP_SECRET), forms.BadRequest),
            ("cut short", hash_form({"device": "D", "performance": "AAAAA"}, APP_SECRET), forms.BadRequest),
        ]
        for name, body, error in cases:
            form = upload_form.SignedUpload(APP_SECRET, "performance", 1 << 20)
            with self.assertRaises(error, msg=name):
                form.feed(body.encode())
                form.finish()


class Tls(Server):
    def test_served_over_tls_when_given_a_certificate_and_key(self):
        folder = tempfile.TemporaryDirectory(prefix="server-tls-")
        self.addCleanup(folder.cleanup)
        cert, key = os.path.join(folder.name, "cert.pem"), os.path.join(folder.name, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
        trusting = ssl.create_default_context(cafile=cert)
        server = self.start("--tls-cert", cert, "--tls-key", key, "--request-timeout", "2", tls=trusting)
        config = server.app("getconfigplist", "device=DEV1")
        self.assertEqual(config.status, 200)
        self.assertIn(b"https://127.0.0.1:%d" % server.judging_port, config.body)
        self.assertEqual(Client(server, "DEV1").create_account("secure").text, "ok")
        self.assertEqual(server.judging("judge_start", "DEV1\n0.000000:0.000000\n").status, 404)  # waits, over TLS
        # Nothing in clear: a plain request gets no reply.
        sock = connect(server.port)
        sock.sendall(head("getconfigplist", 11) + b"device=DEV1")
        self.assertFalse(closed_by_server(sock).startswith(b"HTTP/1.1 200"))
        sock.close()
        # The operator hears of it.
        wait_until(lambda: "a TLS handshake failed (127.0.0.1): plain HTTP sent to a TLS port" in server.log())
        # A handshake that never comes is cut off like a head that never comes.
        self.assertEqual(closed_by_server(connect(server.port)), b"")


if __name__ == "__main__":
    unittest.main()
