#!/usr/bin/env python3
"""Checks the generated program-store units against the programs:

    store_units_check.py GENERATED_DIR PROGRAMS_DIR

Each unit's stored bytes XOR its 32-byte key (repeating) must equal the
program's source, and no unit may hold the source in the clear.
"""
import os
import re
import sys


def array(text, name):
    m = re.search(r"\b%s\[\]\s*=\s*\{([^}]*)\}" % re.escape(name), text)
    if not m:
        raise SystemExit("no array %s" % name)
    return bytes(int(v, 16) for v in re.findall(r"0x([0-9a-f]{2})", m.group(1)))


def main(gen_dir, programs_dir):
    checked = 0
    for name in sorted(os.listdir(programs_dir)):
        if not name.endswith(".rr"):
            continue
        sym = re.sub(r"[^A-Za-z0-9]", "_", name).upper()
        with open(os.path.join(gen_dir, "tqob_%s.cpp" % sym.lower()), encoding="utf-8") as f:
            unit = f.read()
        with open(os.path.join(programs_dir, name), "rb") as f:
            source = f.read()
        stored = array(unit, "CT_" + sym)
        key = array(unit, "K_" + sym)
        if len(key) != 32:
            raise SystemExit("%s: key of %d bytes" % (name, len(key)))
        if len(source) % 32 == 0:
            print("note: %s fills whole key blocks" % name)
        plain = bytes(b ^ key[i % 32] for i, b in enumerate(stored))
        if plain != source:
            raise SystemExit("%s: stored bytes XOR key differ from the source" % name)
        if stored == source or b"PetalSlidehornPortal" in stored:
            raise SystemExit("%s: stored in the clear" % name)
        if ('"%s"' % name) not in unit or ("CT_%s_size = %d;" % (sym, len(source))) not in unit:
            raise SystemExit("%s: record name or size wrong" % name)
        checked += 1
    if checked != 4:
        raise SystemExit("expected 4 programs, checked %d" % checked)
    print("4 stored programs decipher to their sources")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
