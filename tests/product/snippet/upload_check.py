#!/usr/bin/env python3
"""Checks a snippet upload body as the server would: the fields in sorted key
order, each "k=v&", then "d=<signature>"; only "=", "+" and "/" escaped in
the Base64 performance; the SHA-1 signature over the secret and the plain
values; the snippet bytes and the expected plain fields.

usage: upload_check.py BODY_FILE SECRET SNIPPET_HEX FIELD=VALUE...
Prints "ok" or what is wrong (exit status 1).
"""
import base64
import hashlib
import re
import sys


def main():
    body = open(sys.argv[1], encoding="utf-8").read()
    secret, snippet = sys.argv[2], bytes.fromhex(sys.argv[3])
    expected = dict(arg.split("=", 1) for arg in sys.argv[4:])
    parts = body.split("&")
    if not parts[-1].startswith("d="):
        return "body does not end with the signature: " + body[-60:]
    signature = parts[-1][2:]
    pairs = [p.split("=", 1) for p in parts[:-1]]
    keys = [k for k, _ in pairs]
    if keys != sorted(keys):
        return "keys not in sorted order: %s" % keys
    fields = dict(pairs)
    escaped = fields["performance"]
    if re.search(r"[=+/]", escaped) or re.sub(r"%(2B|2F|3D)", "", escaped).count("%"):
        return "performance escaped wrongly: " + escaped
    plain = escaped.replace("%2B", "+").replace("%2F", "/").replace("%3D", "=")
    fields["performance"] = plain
    if base64.b64decode(plain, validate=True) != snippet:
        return "snippet bytes differ"
    for key, value in expected.items():
        if fields.get(key) != value:
            return "%s is %r, not %r" % (key, fields.get(key), value)
    text = secret + "".join(fields[k] for k in sorted(fields))
    if hashlib.sha1(text.encode("utf-8")).hexdigest() != signature:
        return "signature does not match"
    return None


if __name__ == "__main__":
    problem = main()
    print(problem or "ok")
    sys.exit(1 if problem else 0)
