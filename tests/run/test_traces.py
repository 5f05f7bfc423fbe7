"""Every objective evaluation of a few reference fits, in order: the vector
given, the vector after clamping and the value, as the reference traces
hold them."""

import os
import pathlib
import subprocess
import unittest

TOOLS = pathlib.Path(os.environ["STORMFIT_TEST_TOOLS"])
DATA = pathlib.Path(os.environ["STORMFIT_TEST_DATA"]) / "acceptance"


class ReferenceTraces(unittest.TestCase):
    def test_fits_evaluate_the_same_vectors_in_the_same_order(self):
        for trace in sorted((DATA / "traces").glob("*-event*.txt")):
            station, event = trace.stem.split("-event")
            with self.subTest(trace=trace.name):
                done = subprocess.run([TOOLS / "trace_fit", DATA / f"{station}F_2.TXT", event],
                                      capture_output=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                ours, theirs = done.stdout.splitlines(), trace.read_bytes().splitlines()
                for number, (a, b) in enumerate(zip(ours, theirs), start=1):
                    self.assertEqual(a, b, f"evaluation {number} parts from the reference")
                self.assertEqual(len(ours), len(theirs))


if __name__ == "__main__":
    unittest.main()
