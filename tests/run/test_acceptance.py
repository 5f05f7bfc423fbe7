"""Reference stations: the result file must equal the reference byte for byte."""

import itertools
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

PROGRAMS = {"optimised": os.environ["STORMFIT"], "unoptimised": os.environ["STORMFIT_O0"]}
DATA = pathlib.Path(os.environ["STORMFIT_TEST_DATA"]) / "acceptance"


def transcript(code, events):
    return (
        b"PLEASE ENTER STATION ID (4 DIGIT ONLY):\r\n\r\n\r\n"
        + b"OUTPUT FILE IS SAVED AS " + code + b"F_3.TXT\r\n"
        + b"TOTAL NUMBER OF RAINS ARE  " + b"%11d" % events + b"\r\n"
    )


LAYOUT_WARNINGS = {
    "A203": b"stormfit: warning: the event file A203F_2.TXT is not in fixed columns: record 1 holds a tab; "
            b"its values may be read from the wrong columns\r\n",
}


class AcceptanceStations(unittest.TestCase):
    def run_station(self, program, code):
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(DATA / f"{code}F_2.TXT", work)
            done = subprocess.run([program], input=code.encode() + b"\n", cwd=work,
                                  capture_output=True, timeout=300)
            result = pathlib.Path(work, f"{code}F_3.TXT").read_bytes()
        return done, result

    def test_result_files_equal_the_references(self):
        for (build, program), code in itertools.product(PROGRAMS.items(), ("A201", "A202", "A203", "A204")):
            with self.subTest(build=build, station=code):
                done, result = self.run_station(program, code)
                reference = (DATA / f"{code}F_3.TXT").read_bytes()
                self.assertEqual(done.returncode, 0, done.stderr)
                # A203 holds tabs in its value fields: read as the layout says, with a warning.
                self.assertEqual(done.stderr, LAYOUT_WARNINGS.get(code, b""))
                events = reference.count(b"\r\n") - 3
                station = int(reference.splitlines()[0].split()[-1])
                progress = b"".join(b"%11d%12d\r\n" % (station, k) for k in range(1, events + 1))
                self.assertEqual(done.stdout, transcript(code.encode(), events) + progress)
                if result != reference:
                    ours, theirs = result.splitlines(), reference.splitlines()
                    first = next(i for i, (a, b) in enumerate(zip(ours + [b""] * len(theirs), theirs))
                                 if a != b)
                    self.fail(f"record {first + 1} differs:\n ours   {ours[first] if first < len(ours) else b''!r}\n"
                              f" theirs {theirs[first]!r}")


if __name__ == "__main__":
    unittest.main()
