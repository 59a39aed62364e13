#!/usr/bin/env python3
"""Checks the house against its table of floors (layers.txt).

Each floor is a CMake target made from its folders; it may include its own
headers and those of the floors it uses, directly or through them. Above a
face (kiln_api) only the headers the face names are reachable. This check
names every include that breaks the table, every CMake link between floors
the table does not have, every source outside a floor folder of kiln/, tvo/
and product/, and a README table that is not the one the table makes.

    check_layers.py [--root DIR]             check; exit status 1 on a fault
    check_layers.py [--root DIR] --readme    rewrite the README's table
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".l", ".y")
# A quoted include, or an angle-bracket one (which names a project header
# only when the name is one of a floor's own, without a folder).
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)')
LINK = re.compile(r"target_link_libraries\(\s*([\w-]+)([^)]*)\)", re.S)
# Headers made at build time, by the floor that makes them.
GENERATED = {"ruru_parse_gen.hpp": "kiln_compiler"}
# Folders whose sources must all belong to a floor.
FLOOR_ONLY = ("kiln", "tvo", "product")
# Top folders of no floor, whose CMake files link floors as they please.
SKIPPED = {".git", "build", "tests", "bench", "fuzz"}
README_BEGIN = "<!-- The floors: made from layers.txt by scripts/check_layers.py --readme. -->"
README_END = "<!-- End of the floors. -->"


class Floor:
    def __init__(self, folders, target, uses, holds, line):
        self.folders, self.target, self.uses, self.holds, self.line = folders, target, uses, holds, line
        self.face = None  # the headers it lets through, for a face


def expand_folders(text):
    """'product/{app,play}' -> ['product/app', 'product/play']; '-' -> []."""
    if text == "-":
        return []
    m = re.fullmatch(r"(.*)\{([^}]*)\}", text)
    if m:
        return [m.group(1) + room for room in m.group(2).split(",")]
    return text.split(",")


def read_table(root):
    """The floors bottom to top, and the table's own faults."""
    floors, faults = [], []
    by_target = {}
    with open(os.path.join(root, "layers.txt"), encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split(None, 3)
            where = f"layers.txt:{number}"
            if fields[0] == "face":
                floor = by_target.get(fields[1])
                if not floor:
                    faults.append(f"{where}: a face for {fields[1]}, which is no floor above it")
                else:
                    floor.face = set(line.split()[2:])
                continue
            if len(fields) < 4:
                faults.append(f"{where}: a floor needs folders, a target, what it uses and what it holds")
                continue
            uses = [] if fields[2] == "-" else fields[2].split(",")
            floor = Floor(expand_folders(fields[0]), fields[1], uses, fields[3], number)
            if floor.target in by_target:
                faults.append(f"{where}: {floor.target} is already a floor")
            for use in uses:
                if use not in by_target:
                    faults.append(f"{where}: {floor.target} uses {use}, which is not a floor below it")
            for folder in floor.folders:
                if not os.path.isdir(os.path.join(root, folder)):
                    faults.append(f"{where}: no folder {folder}")
            by_target[floor.target] = floor
            floors.append(floor)
    return floors, faults


def reach(floors):
    """target -> the floors it may include, and the faces it sees them through.

    A face stops the walk: what lies behind it is reachable only through the
    headers it names."""
    by_target = {f.target: f for f in floors}
    plain, behind = {}, {}
    for floor in floors:  # bottom to top, so every use is done already
        mine, faced = set(), {}
        for use in floor.uses:
            mine.add(use)
            below = by_target[use]
            if below.face is not None:
                faced[use] = closure(by_target, use)
            else:
                mine |= plain[use]
                for face, hidden in behind[use].items():
                    faced[face] = hidden
        plain[floor.target], behind[floor.target] = mine, faced
    return plain, behind


def closure(by_target, target):
    seen, todo = set(), list(by_target[target].uses)
    while todo:
        t = todo.pop()
        if t not in seen:
            seen.add(t)
            todo.extend(by_target[t].uses)
    return seen


def floor_files(root, floors):
    """floor target -> its source files (paths relative to root), rooms included."""
    folder_owner = {folder: f.target for f in floors for folder in f.folders}
    files = {}
    for floor in floors:
        found = []
        for folder in floor.folders:
            for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
                rel = os.path.relpath(dirpath, root)
                dirnames[:] = sorted(d for d in dirnames
                                     if folder_owner.get(os.path.join(rel, d)) in (None, floor.target))
                found += [os.path.join(rel, n) for n in sorted(filenames) if n.endswith(SOURCE_SUFFIXES)]
        files[floor.target] = found
    return files


def check_includes(root, floors, files):
    faults = []
    owner = dict(GENERATED)
    where = {}
    for floor in floors:
        for path in files[floor.target]:
            name = os.path.basename(path)
            if name in where:
                faults.append(f"{path}: the name is also {where[name]}'s")
                continue
            owner[name], where[name] = floor.target, path
    plain, behind = reach(floors)
    by_target = {f.target: f for f in floors}
    for floor in floors:
        for path in files[floor.target]:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    included = m.group(1) or m.group(2)
                    if m.group(2) and "/" in included:
                        continue  # <GLES/gl.h>, <stk/Stk.h>: the system's
                    name = os.path.basename(included)
                    target = owner.get(name)
                    if not target or target == floor.target or target in plain[floor.target]:
                        continue
                    faces = [face for face, hidden in behind[floor.target].items() if target in hidden]
                    if any(name in by_target[face].face for face in faces):
                        continue
                    why = (f"not in the face {faces[0]}" if faces
                           else f"{floor.target} does not use {target}")
                    faults.append(f"{path}:{number}: includes {included} of {target}: {why}")
    return faults


def check_links(root, floors):
    """Links between floors that the CMake files add must be in the table."""
    faults = []
    by_target = {f.target: f for f in floors}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        if rel == ".":
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED)
        if "CMakeLists.txt" not in filenames:
            continue
        path = os.path.join(dirpath, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for m in LINK.finditer(text):
            linker = m.group(1)
            if linker not in by_target:
                continue
            for word in re.findall(r"[\w-]+", m.group(2)):
                if word in by_target and word != linker and word not in by_target[linker].uses:
                    faults.append(f"{os.path.relpath(path, root)}: {linker} links {word}, "
                                  f"which layers.txt does not give it")
    return faults


def check_loose_sources(root, floors):
    folders = {folder for f in floors for folder in f.folders}
    faults = []
    for top in FLOOR_ONLY:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            rel = os.path.relpath(dirpath, root)
            if rel in folders:
                dirnames[:] = []  # a floor's files are its own, rooms included
                continue
            faults += [f"{os.path.join(rel, n)}: not in a floor's folder"
                       for n in sorted(filenames) if n.endswith(SOURCE_SUFFIXES)]
    return faults


def shown_folders(floor):
    if not floor.folders:
        return "(face)"
    parents = {os.path.dirname(folder) for folder in floor.folders}
    if len(floor.folders) > 1 and len(parents) == 1:
        rooms = ",".join(os.path.basename(folder) for folder in floor.folders)
        return f"{parents.pop()}/{{{rooms}}}/"
    return ", ".join(folder + "/" for folder in floor.folders)


def readme_table(floors):
    rows = [(shown_folders(f), f.target, "-> " + (", ".join(f.uses) if f.uses else "(system libraries only)"),
             f.holds) for f in floors]
    widths = [max(len(r[i]) for r in rows) for i in range(3)]
    lines = ["```"]
    for row in rows:
        lines.append("  ".join(cell.ljust(width) for cell, width in zip(row, widths)) + "  " + row[3])
    face = next((f for f in floors if f.face is not None), None)
    lines.append("```")
    if face:
        lines.append("")
        lines.append(f"The face `{face.target}`: " + ", ".join(f"`{h}`" for h in sorted(face.face)) + ".")
    return [line.rstrip() for line in lines]


def readme_parts(root):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        text = f.read().split("\n")
    if README_BEGIN not in text or README_END not in text:
        return None
    begin, end = text.index(README_BEGIN), text.index(README_END)
    return text[:begin + 1], text[begin + 1:end], text[end:]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.abspath(os.path.join(os.path.dirname(__file__), "..")))
    parser.add_argument("--readme", action="store_true", help="rewrite the README's table of floors")
    args = parser.parse_args()
    root = args.root

    floors, faults = read_table(root)
    if faults:
        print("\n".join(faults))
        return 1
    parts = readme_parts(root)
    if args.readme:
        if not parts:
            print(f"README.md: no table of floors between {README_BEGIN} and {README_END}")
            return 1
        with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as f:
            f.write("\n".join(parts[0] + readme_table(floors) + parts[2]))
        return 0

    files = floor_files(root, floors)
    faults += check_includes(root, floors, files)
    faults += check_links(root, floors)
    faults += check_loose_sources(root, floors)
    if not parts:
        faults.append(f"README.md: no table of floors between {README_BEGIN} and {README_END}")
    elif parts[1] != readme_table(floors):
        faults.append("README.md: the table of floors is not layers.txt's (scripts/check_layers.py --readme)")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
