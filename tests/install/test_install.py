"""cmake --install into a fresh prefix leaves the three tools in PREFIX/bin,
each of which runs, and stormfit-grid beside them where the Python package
is built (its own tests run it)."""

import os
import pathlib
import subprocess
import tempfile
import unittest

CMAKE = os.environ.get("CMAKE_COMMAND", "")
BUILD = os.environ.get("STORMFIT_BUILD_DIR", "")
GRID_INSTALLED = os.environ.get("STORMFIT_GRID_INSTALLED") == "1"


class Install(unittest.TestCase):
    def test_tools_installed_and_run(self):
        if not CMAKE or not BUILD:
            self.skipTest("CMAKE_COMMAND and STORMFIT_BUILD_DIR are not set")
        with tempfile.TemporaryDirectory(prefix="stormfit-install-") as prefix:
            done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                                  capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            bin_dir = pathlib.Path(prefix, "bin")
            self.assertEqual(sorted(p.name for p in bin_dir.iterdir()),
                             ["stormfit", "stormfit-batch"] + ["stormfit-grid"] * GRID_INSTALLED
                             + ["stormfit-import"])
            for tool in ("stormfit-batch", "stormfit-import"):
                with self.subTest(tool):
                    shown = subprocess.run([bin_dir / tool, "--help"], stdin=subprocess.DEVNULL,
                                           capture_output=True, timeout=60)
                    self.assertEqual((shown.returncode, shown.stderr), (0, b""))
                    self.assertIn(b"Usage: " + tool.encode(), shown.stdout)
            # The interactive program has no options (its arguments are file
            # names): it asks for the station code and ends at the end of input.
            asked = subprocess.run([bin_dir / "stormfit"], stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=60, cwd=prefix)
            self.assertEqual(asked.returncode, 1, asked.stderr)
            self.assertTrue(asked.stdout.startswith(b"PLEASE ENTER STATION ID (4 DIGIT ONLY):\r\n"))


if __name__ == "__main__":
    unittest.main()
