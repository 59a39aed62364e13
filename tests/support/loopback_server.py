#!/usr/bin/env python3
"""Loopback HTTP server for the online-service tests.

Binds 127.0.0.1 on an ephemeral port, prints "PORT <n>" and serves scripted
replies per path. The routes file (JSON, re-read on every request) maps a
path to a reply:
  {"status": 200, "body": "text", "body_hex": "00ff..", "mode": "plain"}
mode: plain | deflate (zlib stream, Content-Encoding: deflate) | hang (never
answers; the connection is held for "hold" seconds, default 30) | truncate
(Content-Length larger than the body, then closes) | redirect (302 to
"location"). Hostile replies, made on the fly without the body: huge
("size" bytes announced and sent) | endless (a chunked body that never ends)
| trickle ("size" bytes announced, sent "rate" bytes a second) | deflate_bomb (a deflate-encoded body that inflates to "size" zero bytes) |
deep_plist (a property list of arrays nested "depth" deep, "format" xml or
binary; "prefix": text before the XML form's <plist>, such as a DOCTYPE). "succeed_times": n answers the first n requests to the path as
scripted and every later one with 500. "delay": s holds the reply back for s
seconds (the request is logged at once). Unknown paths answer 404 "no such
path". "cut": n drops the last n bytes of a deflate body (a compressed stream
cut short inside a well-framed reply).
Every request is appended to the log file as one JSON line with its method,
path, raw header text and body (latin-1).
"""
import argparse
import functools
import http.server
import json
import socketserver
import struct
import sys
import threading
import time
import zlib

PIECE = 1 << 20


@functools.lru_cache(maxsize=4)
def deflate_bomb(size):
    """A zlib stream of `size` zero bytes (about a thousandth of it)."""
    packer = zlib.compressobj(9)
    zeros = bytes(PIECE)
    out = []
    for start in range(0, size, PIECE):
        out.append(packer.compress(zeros[:min(PIECE, size - start)]))
    out.append(packer.flush())
    return b"".join(out)


@functools.lru_cache(maxsize=4)
def deep_plist(depth, form, prefix=""):
    """A property list of arrays, each holding the next, `depth` deep."""
    if form == "xml":
        return (b'<?xml version="1.0" encoding="UTF-8"?>' + prefix.encode("utf-8") + b'<plist version="1.0">' +
                b"<array>" * depth + b"</array>" * depth + b"</plist>")
    # Binary: object i is an array holding object i + 1; the last is empty.
    ref_size = max(1, (depth.bit_length() + 7) // 8)
    objects = bytearray()
    offsets = []
    for i in range(depth):
        offsets.append(8 + len(objects))
        if i + 1 < depth:
            objects += bytes([0xA1]) + (i + 1).to_bytes(ref_size, "big")
        else:
            objects += bytes([0xA0])
    table = 8 + len(objects)
    offset_size = max(1, (table.bit_length() + 7) // 8)
    body = b"bplist00" + bytes(objects) + b"".join(o.to_bytes(offset_size, "big") for o in offsets)
    trailer = bytes(6) + struct.pack(">BBQQQ", offset_size, ref_size, depth, 0, table)
    return body + trailer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    log_lock = threading.Lock()
    served = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length else b""
            record = {
                "method": self.command,
                "path": self.path,
                "headers": str(self.headers),
                "body": body.decode("latin-1"),
            }
            with log_lock, open(args.log, "a") as log:
                log.write(json.dumps(record) + "\n")
            try:
                with open(args.routes) as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            route = routes.get(self.path)
            if route is None:
                self.reply(404, b"no such path", {})
                return
            payload = bytes.fromhex(route["body_hex"]) if "body_hex" in route \
                else route.get("body", "").encode("utf-8")
            mode = route.get("mode", "plain")
            status = route.get("status", 200)
            with log_lock:
                served[self.path] = served.get(self.path, 0) + 1
                exhausted = served[self.path] > route.get("succeed_times", served[self.path])
            if exhausted:
                self.reply(500, b"failed", {})
                return
            time.sleep(float(route.get("delay", 0)))
            if mode == "hang":
                deadline = time.monotonic() + float(route.get("hold", 30))
                while time.monotonic() < deadline:
                    time.sleep(0.05)
                self.close_connection = True
                return
            if mode in ("huge", "endless"):
                self.stream(status, mode, int(route.get("size", 0)))
                return
            if mode == "trickle":
                self.trickle(status, int(route.get("size", 0)), int(route.get("rate", 1)))
                return
            if mode == "deflate_bomb":
                self.reply(status, deflate_bomb(int(route["size"])), {"Content-Encoding": "deflate"})
            elif mode == "deep_plist":
                self.reply(status, deep_plist(int(route["depth"]), route.get("format", "xml"),
                                              route.get("prefix", "")), {})
            elif mode == "deflate":
                encoded = zlib.compress(payload)
                encoded = encoded[:len(encoded) - int(route.get("cut", 0))]
                self.reply(status, encoded, {"Content-Encoding": "deflate"})
            elif mode == "truncate":
                self.send_response(status)
                self.send_header("Content-Length", str(len(payload) + 10))
                self.end_headers()
                self.wfile.write(payload)
                self.wfile.flush()
                self.close_connection = True
            elif mode == "redirect":
                self.reply(302, b"", {"Location": route.get("location", "/")})
            else:
                self.reply(status, payload, {})

        def stream(self, status, mode, size):
            """Sends filler until `size` bytes (huge) or for ever (endless),
            until the client hangs up."""
            self.send_response(status)
            if mode == "huge":
                self.send_header("Content-Length", str(size))
            else:
                self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            piece = b"x" * PIECE
            sent = 0
            self.close_connection = True
            try:
                while mode == "endless" or sent < size:
                    if mode == "huge":
                        part = piece[:min(PIECE, size - sent)]
                        self.wfile.write(part)
                    else:
                        self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                        part = piece
                    sent += len(part)
            except OSError:
                pass  # the client gave up, as it should

        def trickle(self, status, size, rate):
            """A body of `size` bytes, `rate` bytes a second, until the
            client hangs up."""
            self.send_response(status)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.close_connection = True
            try:
                for start in range(0, size, rate):
                    self.wfile.write(b"x" * min(rate, size - start))
                    self.wfile.flush()
                    time.sleep(1.0)
            except OSError:
                pass  # the client gave up, as it should

        def reply(self, status, payload, headers):
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    # Ends with the test: when its parent closes our standard input.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
