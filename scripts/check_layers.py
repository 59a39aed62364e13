#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer it may not use.

Each layer is a folder and a CMake target; a layer may include its own
headers and those of the layers listed for it below (what its target links).
The build enforces the same through include folders; this check names the
offending line and also covers headers the build does not compile.
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))

# Layer folder -> the layer folders it may include, lowest first.
LAYERS = {
    "platform": [],
    "platform/text": [],
    "tvo/services": ["platform"],
    "kiln/base": ["platform", "tvo/services"],
    "kiln/runtime": ["platform", "tvo/services", "kiln/base"],
    "kiln/compiler": ["platform", "tvo/services", "kiln/base", "kiln/runtime"],
    "kiln/libs": ["platform", "tvo/services", "kiln/base", "kiln/runtime", "kiln/compiler"],
    "kiln/host": ["platform", "tvo/services", "kiln/base", "kiln/runtime", "kiln/compiler", "kiln/libs"],
    "tvo/engine": ["platform", "platform/app", "tvo/services", "kiln/base", "kiln/runtime", "kiln/compiler",
                   "kiln/libs", "kiln/host"],
    # The application's side, which never reaches into the engine.
    "platform/app": ["platform"],
    "tvo/data": ["platform", "tvo/services"],
    "tvo/online": ["platform", "platform/app", "tvo/services", "tvo/data"],
    "tvo/_ui": ["platform", "platform/app"],
    "tvo/_ui/render": ["platform", "platform/app", "platform/text", "tvo/_ui"],
    "product/online": ["platform", "platform/app", "tvo/services", "tvo/data", "tvo/online"],
    # The Arena's network manager: above the product's online data; the globe,
    # the engine bridge and the application reach it through its interfaces.
    "product/arena": ["platform", "platform/app", "tvo/services", "tvo/data", "tvo/online", "product/online"],
    # The product's snippets meet the engine (their classes) and the online
    # services (their upload).
    "product/snippet": ["platform", "platform/app", "tvo/services", "kiln/base", "kiln/runtime",
                        "kiln/compiler", "kiln/libs", "tvo/engine", "tvo/data", "tvo/online"],
    # The product's compressed-texture decoder: plain computation.
    "product/pvrtc": [],
    # The scene graph draws with OpenGL ES; it decodes textures with the product's decoder.
    "sg": ["platform", "platform/app", "platform/text", "tvo/services", "product/pvrtc"],
    "product/engine": ["platform", "platform/app", "tvo/services", "kiln/base", "kiln/runtime", "kiln/compiler",
                       "kiln/libs", "kiln/host", "tvo/engine", "tvo/data", "tvo/online", "product/online",
                       "product/snippet"],
    # The product's application: the play view and the frame loop, above the
    # scene graph and the engine bridge.
    "product/app": ["platform", "platform/app", "tvo/services", "kiln/base", "kiln/runtime", "kiln/compiler",
                    "kiln/libs", "kiln/host", "tvo/engine", "tvo/data", "tvo/online", "product/online",
                    "product/snippet", "product/pvrtc", "platform/text", "sg", "product/engine"],
}
# Headers made at build time, by the layer that makes them.
GENERATED = {"ruru_parse_gen.hpp": "kiln/compiler"}
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".l", ".y")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_files(layer):
    folder = os.path.join(ROOT, layer)
    if not os.path.isdir(folder):
        return []
    return sorted(f for f in os.listdir(folder) if f.endswith(SOURCE_SUFFIXES))


def main():
    owner = dict(GENERATED)
    for layer in LAYERS:
        for name in layer_files(layer):
            if name in owner and owner[name] != layer:
                print(f"{layer}/{name}: the name is also a header of {owner[name]}")
                return 1
            owner[name] = layer
    faults = []
    for layer, allowed in LAYERS.items():
        for name in layer_files(layer):
            path = os.path.join(ROOT, layer, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = owner.get(os.path.basename(m.group(1)))
                    if target and target != layer and target not in allowed:
                        faults.append(f"{layer}/{name}:{number}: includes {m.group(1)} of {target}, "
                                      f"a layer {layer} may not use")
    # Engine sources belong in a layer folder.
    for top in ("kiln", "tvo"):
        for name in sorted(os.listdir(os.path.join(ROOT, top))):
            if name.endswith(SOURCE_SUFFIXES):
                faults.append(f"{top}/{name}: not in a layer folder of {top}/")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
