#!/usr/bin/python3
"""A plain UDP peer on 127.0.0.1 for the Open Sound Control tests.

    osc_peer.py recv COUNT [SECONDS]
        Binds an ephemeral port on 127.0.0.1, prints it, then prints one line
        per datagram received (at most COUNT, each within SECONDS): its bytes
        in hexadecimal ("-" for an empty datagram), a tab, and the datagram
        decoded ("address ,tags value..." per message, bundles in brackets).
    osc_peer.py send PORT SECONDS HEX [HEX...]
        Sends the datagrams to 127.0.0.1:PORT, again every 50 ms until
        SECONDS have passed (the receiver may not be listening yet).
    osc_peer.py stream PORT HEX [HEX...]
        Sends the datagrams every 50 ms until its standard input ends.
"""
import select
import socket
import struct
import sys
import time


def osc_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("latin-1"), (end + 4) & ~3


def decode_message(data):
    address, at = osc_string(data, 0)
    if at >= len(data) or data[at:at + 1] != b",":
        return address + " (no type tags)"
    tags, at = osc_string(data, at)
    words = [address, tags]
    for tag in tags[1:]:
        if tag == "i":
            words.append(str(struct.unpack(">i", data[at:at + 4])[0]))
            at += 4
        elif tag == "f":
            words.append(repr(struct.unpack(">f", data[at:at + 4])[0]))
            at += 4
        elif tag == "s":
            text, at = osc_string(data, at)
            words.append(text)
        elif tag == "b":
            n = struct.unpack(">i", data[at:at + 4])[0]
            words.append(data[at + 4:at + 4 + n].hex())
            at += 4 + ((n + 3) & ~3)
        else:
            words.append("?" + tag)
    return " ".join(words)


def decode(data):
    if not data:
        return ""
    if data[:1] != b"#":
        return decode_message(data)
    seconds, fraction = struct.unpack(">II", data[8:16])
    parts = []
    at = 16
    while at + 4 <= len(data):
        size = struct.unpack(">i", data[at:at + 4])[0]
        parts.append(decode(data[at + 4:at + 4 + size]))
        at += 4 + size
    return "[%d.%d %s]" % (seconds, fraction, " | ".join(parts))


def receive(count, seconds):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print(sock.getsockname()[1], flush=True)
    sock.settimeout(seconds)
    for _ in range(count):
        try:
            data = sock.recv(65536)
        except socket.timeout:
            print("timeout", flush=True)
            return
        try:
            text = decode(data)
        except (ValueError, struct.error, IndexError):
            text = "undecodable"
        print((data.hex() or "-") + "\t" + text, flush=True)


def send(port, seconds, datagrams):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    end = time.monotonic() + seconds
    while True:
        for data in datagrams:
            sock.sendto(data, ("127.0.0.1", port))
        if time.monotonic() >= end:
            return
        time.sleep(0.05)


def stream(port, datagrams):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    while True:
        for data in datagrams:
            sock.sendto(data, ("127.0.0.1", port))
        ready, _, _ = select.select([sys.stdin], [], [], 0.05)
        if ready and not sys.stdin.read(1):
            return


def main():
    if sys.argv[1] == "recv":
        receive(int(sys.argv[2]), float(sys.argv[3]) if len(sys.argv) > 3 else 10.0)
    elif sys.argv[1] == "send":
        send(int(sys.argv[2]), float(sys.argv[3]), [bytes.fromhex(h) for h in sys.argv[4:]])
    elif sys.argv[1] == "stream":
        stream(int(sys.argv[2]), [bytes.fromhex(h) for h in sys.argv[3:]])


if __name__ == "__main__":
    main()
