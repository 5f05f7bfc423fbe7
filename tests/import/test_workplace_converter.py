"""The real gauge records that the workplace keeps beside the source tree
(not part of the project, and absent from a clone elsewhere): importing each
CSV source gives the same event file, byte for byte, as the workplace's own
converter for the same reading of that source. Both run in a fresh folder;
the records themselves are only read."""

import os
import subprocess
import sys
import unittest

from import_support import ImportTest

REALDATA = os.environ.get("STORMFIT_REALDATA") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "realdata")
CONVERTER = os.path.join(REALDATA, "to_events.py")

# code, source file under raw/, options that say how the converter reads it
SOURCES = [
    ("0005", "weppcliff_kmqe/ASOS_BPT_KMQE_Standalone.csv",
     ["--breakpoints", "--time-format", "%Y-%m-%dT%H:%M:%S%z", "--day-zone", "-05:00"]),
    ("0006", "portal_weecology/Portal_storms.csv",
     ["--interval", "5", "--stamp", "end", "--time-column", "timestamp", "--amount-column", "precipitation"]),
    ("0007", "ksmesonet_rockyford/rocky_ford_july_2020_1min.csv",
     ["--interval", "1", "--stamp", "end", "--header-rows", "2"]),
] + [
    ("%04d" % (10 + n), "tharandt_davis/Sensor%d.csv" % n,
     ["--tips", "--delimiter", ";", "--time-format", "%d.%m.%Y %H:%M"])
    for n in range(1, 21)
]


@unittest.skipUnless(os.path.isfile(CONVERTER), "the workplace's real records are not beside the source tree")
class WorkplaceConverter(ImportTest):

    def compare(self, units):
        convert = os.path.join(self.dir, "converter")
        mine = os.path.join(self.dir, "import")
        os.mkdir(mine)
        done = subprocess.run([sys.executable, CONVERTER, "--out", convert, "--units", units,
                               "--only", *[code for code, _, _ in SOURCES]],
                              capture_output=True, timeout=600, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        for code, source, options in SOURCES:
            with self.subTest(code=code, units=units):
                done = self.run_import("--station", code, "--units", units, "-o", mine, *options,
                                       os.path.join(REALDATA, "raw", source))
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                with open(os.path.join(convert, code + "F_2.TXT"), "rb") as f:
                    expected = f.read().split(b"\r\n")
                with open(os.path.join(mine, code + "F_2.TXT"), "rb") as f:
                    got = f.read().split(b"\r\n")
                self.assertGreater(len(expected), 10)
                first = next((i for i, (a, b) in enumerate(zip(expected, got)) if a != b), None)
                self.assertIsNone(first, "first difference on line %s" % (first if first is None else first + 1))
                self.assertEqual(len(got), len(expected))

    def test_millimetres(self):
        self.compare("mm")

    def test_inches(self):
        self.compare("in")


if __name__ == "__main__":
    unittest.main()
