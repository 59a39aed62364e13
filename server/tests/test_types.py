"""The server's types: Debian's mypy over server/ with server/mypy.ini, which
asks every function of the server for its parameter and return types."""
import os
import subprocess
import sys
import tempfile
import unittest

from support import PROJECT

CONFIG = os.path.join(PROJECT, "server", "mypy.ini")


def mypy(target: str, cwd: str, cache: str) -> subprocess.CompletedProcess:
    # The cache is kept between runs beside the other tests' files, never in the source tree.
    return subprocess.run([sys.executable, "-m", "mypy", "--config-file", CONFIG,
                           "--cache-dir", os.path.join(tempfile.gettempdir(), cache), target],
                          cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


class Types(unittest.TestCase):
    def test_the_server_and_its_tests_check(self):
        result = mypy("server", PROJECT, "mypy-cache")
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_a_fault_in_a_server_module_fails_the_check(self):
        faults = {
            "untyped": ("def public(value):\n    return value\n", "no-untyped-def"),
            "half_typed": ("def public(value: int, other) -> int:\n    return value\n", "no-untyped-def"),
            "wrong_return": ("def public(value: int) -> str:\n    return value\n", "return-value"),
            "maybe_none": ("from typing import Optional\n\n\ndef public(value: Optional[str]) -> int:\n"
                           "    return len(value)\n", "arg-type"),
        }
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "server"))
            open(os.path.join(folder, "server", "__init__.py"), "w").close()
            for name, (text, _) in faults.items():
                with open(os.path.join(folder, "server", name + ".py"), "w") as f:
                    f.write(text)
            result = mypy("server", folder, "mypy-cache-faults")
        self.assertEqual(result.returncode, 1, result.stdout)
        for name, (_, error) in faults.items():
            with self.subTest(name):
                found = [line for line in result.stdout.splitlines() if line.startswith("server/%s.py:" % name)]
                self.assertEqual(len(found), 1, result.stdout)
                self.assertTrue(found[0].endswith("[%s]" % error), found)


if __name__ == "__main__":
    unittest.main()
