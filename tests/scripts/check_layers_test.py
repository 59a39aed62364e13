#!/usr/bin/env python3
"""The layer check on a small house built from the real table (layers.txt):
one header per floor and room, the engine's face headers where they live.
An include from any application folder of a floor above it, or of an engine
header behind the face, fails with its line named; the house as the table
has it passes, and so do the face's headers."""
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

    def test_the_rooms_of_a_floor_reach_each_other(self):
        rooms = next(f for f in self.floors if len(f.folders) > 1)
        path = self.write(os.path.join(rooms.folders[-1], "room.cpp"),
                          "".join(f'#include "{probe_name(folder)}"\n' for folder in rooms.folders))
        self.assertEqual(self.check(), (0, ""), path)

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
