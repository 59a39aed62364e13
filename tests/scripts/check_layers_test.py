#!/usr/bin/env python3
"""The layer check on a small house built from the real table (layers.txt):
one header per floor and room, the engine's face headers where they live.
An include from any application folder of a floor above it, or of an engine
header behind the face (quoted or in angle brackets), fails with its line
named; the house as the table has it passes, and so do the face's headers
and the application's floors reaching down."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check_layers.py")
sys.path.insert(0, os.path.dirname(CHECK))
import check_layers  # noqa: E402  (the table reader the check itself uses)

# The application's floors: everything in product/ and the application's own folder.
APPLICATION = ("product/", "apps/")


def probe_name(folder):
    return folder.replace("/", "_").replace("-", "_") + "_probe.h"


def kiln_path(name):
    for dirpath, _, filenames in os.walk(os.path.join(ROOT, "kiln")):
        if name in filenames:
            return os.path.relpath(os.path.join(dirpath, name), ROOT)
    raise AssertionError(f"no {name} in kiln/")


class LayerCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.floors, faults = check_layers.read_table(ROOT)
        assert not faults, faults
        cls.plain, cls.behind = check_layers.reach(cls.floors)
        cls.face = next(f for f in cls.floors if f.face is not None)

    def setUp(self):
        self.house = tempfile.mkdtemp(prefix="layer_check_")
        self.addCleanup(shutil.rmtree, self.house)
        for name in ("layers.txt", "README.md"):
            shutil.copy(os.path.join(ROOT, name), self.house)
        for floor in self.floors:
            for folder in floor.folders:
                self.write(os.path.join(folder, probe_name(folder)), "#pragma once\n")
        for name in sorted(self.face.face) + ["ruru_vm.h"]:
            self.write(kiln_path(name), "#pragma once\n")

    def write(self, path, text):
        full = os.path.join(self.house, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def check(self):
        run = subprocess.run([sys.executable, CHECK, "--root", self.house],
                             capture_output=True, text=True, timeout=60)
        return run.returncode, run.stdout + run.stderr

    def application_folders(self):
        return [(floor, folder) for floor in self.floors for folder in floor.folders
                if folder.startswith(APPLICATION)]

    def test_the_house_as_the_table_has_it_passes(self):
        self.assertEqual(self.check(), (0, ""))

    def test_an_upward_include_from_any_application_folder_fails(self):
        expected = []
        for index, (floor, folder) in enumerate(self.application_folders()):
            for upper in self.floors[self.floors.index(floor) + 1:]:
                if upper.target in self.plain[floor.target]:
                    continue
                for upper_folder in upper.folders:
                    path = self.write(os.path.join(folder, f"from_{index}_to_{probe_name(upper_folder)}.cpp"),
                                      f'// reaches up\n#include "{probe_name(upper_folder)}"\n')
                    expected.append(f"{path}:2: includes {probe_name(upper_folder)} of {upper.target}: "
                                    f"{floor.target} does not use {upper.target}")
        # Every application folder but those of the top floor has a floor above it.
        top = self.floors[-1]
        self.assertGreaterEqual(len(expected), len(self.application_folders()) - len(top.folders))
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertEqual(sorted(out.splitlines()), sorted(expected))

    def test_the_engine_behind_its_face_is_out_of_reach(self):
        expected = []
        for index, (floor, folder) in enumerate(self.application_folders()):
            path = self.write(os.path.join(folder, f"engine_{index}.cpp"), '#include "ruru_env.h"\n#include "ruru_vm.h"\n')
            faces = self.behind[floor.target]
            if faces:
                expected.append(f"{path}:2: includes ruru_vm.h of kiln_runtime: not in the face {self.face.target}")
            else:  # below the engine's side: not even the face
                expected += [f"{path}:1: includes ruru_env.h of kiln_compiler: "
                             f"{floor.target} does not use kiln_compiler",
                             f"{path}:2: includes ruru_vm.h of kiln_runtime: "
                             f"{floor.target} does not use kiln_runtime"]
        self.assertTrue(any("not in the face" in line for line in expected))
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertEqual(sorted(out.splitlines()), sorted(expected))

    def test_the_application_floors_reach_down_only(self):
        # The play pieces, the Arena, the mode controller, the screens and the
        # delegate, bottom up: each reaches every one below it, none above.
        order = ["product/play", "product/arena", "product/scene", "product/ui", "product/app"]
        target = {folder: floor.target for floor in self.floors for folder in floor.folders}
        self.assertEqual([folder for folder in target if folder in order], order)
        expected = []
        for low, from_folder in enumerate(order):
            for high, to_folder in enumerate(order):
                if low == high:
                    continue
                header = probe_name(to_folder)
                path = self.write(os.path.join(from_folder, f"from_{low}_to_{high}.cpp"),
                                  f'#include <vector>\n#include "{header}"\n')
                if high > low:
                    expected.append(f"{path}:2: includes {header} of {target[to_folder]}: "
                                    f"{target[from_folder]} does not use {target[to_folder]}")
        self.assertEqual(len(expected), len(order) * (len(order) - 1) // 2)
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertEqual(sorted(out.splitlines()), sorted(expected))

    def test_an_angle_bracket_include_is_checked_like_a_quoted_one(self):
        self.write(kiln_path("ruru_type_check_util.h"), "#pragma once\n")
        cases = [  # (folder, what it includes, the fault it makes or None)
            ("product/play", "<ruru_vm.h>", "ruru_vm.h of kiln_runtime: not in the face kiln_api"),
            ("product/play", "<ruru_type_check_util.h>",
             "ruru_type_check_util.h of kiln_compiler: not in the face kiln_api"),
            ("product/play", "<ruru_env.h>", None),
            ("product/play", "<GLES/gl.h>", None),
            ("product/play", "<string>", None),
            ("product/arena", f"<{probe_name('product/ui')}>",
             "product_ui_probe.h of product_ui: product_arena does not use product_ui"),
            ("product/app", f"<{probe_name('product/ui')}>", None),
        ]
        expected = []
        for index, (folder, header, fault) in enumerate(cases):
            path = self.write(os.path.join(folder, f"angle_{index}.cpp"), f"#include {header}\n")
            if fault:
                expected.append(f"{path}:1: includes {fault}")
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertEqual(sorted(out.splitlines()), sorted(expected))

    def test_a_link_between_floors_the_table_lacks_fails(self):
        engine = next(f for f in self.floors if f.target == "product_engine")
        self.write(os.path.join(engine.folders[0], "CMakeLists.txt"),
                   "target_link_libraries(product_engine PUBLIC product_app)\n")
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertIn("product_engine links product_app", out)

    def test_a_readme_table_that_is_not_the_tables_fails(self):
        readme = os.path.join(self.house, "README.md")
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        with open(readme, "w", encoding="utf-8") as f:
            f.write(text.replace("-> product_host", "-> product_app", 1))
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertIn("README.md: the table of floors is not layers.txt's", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
