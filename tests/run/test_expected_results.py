"""The example station and the exactness corpus against their checked-in
result files, in the optimised and the unoptimised build."""

import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

PROGRAMS = {"optimised": os.environ["STORMFIT"], "unoptimised": os.environ["STORMFIT_O0"]}
DATA = pathlib.Path(os.environ["STORMFIT_TEST_DATA"])
ROOT = DATA.parent.parent

STATIONS = {
    "4711": (ROOT / "examples" / "4711F_2.TXT", DATA / "example" / "4711F_3.TXT"),
    "G500": (DATA / "golden" / "G500F_2.TXT", DATA / "golden" / "G500F_3.TXT"),
}


class ExpectedResults(unittest.TestCase):
    def test_both_builds_write_the_expected_result_files(self):
        for build, program in PROGRAMS.items():
            for code, (events, expected) in STATIONS.items():
                with self.subTest(build=build, station=code), tempfile.TemporaryDirectory() as work:
                    shutil.copy(events, work)
                    done = subprocess.run([program], input=code.encode() + b"\n", cwd=work,
                                          capture_output=True, timeout=600)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(done.stderr, b"")
                    result = pathlib.Path(work, f"{code}F_3.TXT").read_bytes()
                    self.assertEqual(result, expected.read_bytes())


if __name__ == "__main__":
    unittest.main()
