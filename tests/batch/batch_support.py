"""Shared pieces of the stormfit-batch tests: the two programs, a fresh
folder per test, event records, the interactive program's result file and
failure report for an event file, and the real-field rule of the result
file for comparing the table with it."""

import os
import pathlib
import shutil
import struct
import subprocess
import tempfile
import unittest
from decimal import ROUND_HALF_UP, Decimal

BATCH = os.environ.get("STORMFIT_BATCH", "")
INTERACTIVE = os.environ.get("STORMFIT", "")
DATA = pathlib.Path(os.environ.get("STORMFIT_TEST_DATA", ""))
EXAMPLES = pathlib.Path(os.environ.get("STORMFIT_EXAMPLES", ""))
TIMEOUT = 300
CRLF = b"\r\n"
RECORD_LIMIT = 3650

# The reference stations: four real-world-like ones and the exactness corpus.
REFERENCE_STATIONS = [DATA / "acceptance" / f"A20{i}F_2.TXT" for i in range(1, 5)] + \
                     [DATA / "golden" / "G500F_2.TXT"]


def event_record(station, amounts=(), text="2019-07-14", value_fields=None):
    """One event record: the station number in columns 5-8, `text` in the
    text field (columns 18-27), and 96 value fields of 5 columns after a
    separator each. `amounts` lists (interval, hundredths) pairs;
    `value_fields` maps an interval to the raw text of its field."""
    fields = ["    0"] * 96
    for interval, hundredths in amounts:
        fields[interval - 1] = "%5d" % hundredths
    for interval, field in (value_fields or {}).items():
        fields[interval - 1] = field
    line = "EV01%4d         %-10.10s" % (station, text) + "".join(" " + f for f in fields)
    return (line + " " * 8).encode("latin-1")


STORM_A = [(11, 50), (12, 100), (13, 150), (14, 200), (15, 250), (16, 200),
           (17, 150), (18, 100), (19, 50), (20, 25)]
STORM_B = [(41, 300), (42, 600), (43, 300), (44, 100)]


def storms(station, count=2):
    """`count` small storm records, alternately A and B."""
    return b"".join(event_record(station, (STORM_A, STORM_B)[k % 2]) + CRLF for k in range(count))


def big_station(records=RECORD_LIMIT, offset=0):
    """An event file of `records` lines, the lines of the exactness corpus
    repeated from line `offset` on."""
    lines = (DATA / "golden" / "G500F_2.TXT").read_bytes().splitlines(keepends=True)
    return b"".join(lines[(offset + i) % len(lines)] for i in range(records))


def single(value):
    """The single-precision value a decimal text (from the table) stands for."""
    return struct.unpack("<f", struct.pack("<f", float(value)))[0]


def real_field(value, decimals):
    """A value written as the result file writes it: 9 columns, `decimals`
    places, rounded half up from its 17-significant-digit form, no zero before
    the point. Only for values that keep at most seven significant digits."""
    exact = Decimal("%.16e" % value)
    assert abs(exact) < Decimal(10) ** (7 - decimals), value
    rounded = exact.quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    if rounded == 0:
        rounded = abs(rounded)
    text = format(rounded, "f")
    if text.startswith("0."):
        text = text[1:]
    elif text.startswith("-0."):
        text = "-" + text[2:]
    return text.rjust(9).encode()


def result_records(data):
    """The result file's event records, each as its five 9-column fields."""
    lines = data.split(CRLF)
    assert lines[-1] == b"", "the file ends with CR LF"
    return [[line[i:i + 9] for i in range(0, 45, 9)] for line in lines[3:-1]]


class BatchCase(unittest.TestCase):
    """Each test works in a folder of its own."""

    def setUp(self):
        if not BATCH or not INTERACTIVE:
            self.skipTest("STORMFIT_BATCH and STORMFIT are not set")
        directory = tempfile.TemporaryDirectory(prefix="stormfit-batch-")
        self.addCleanup(directory.cleanup)
        self.dir = pathlib.Path(directory.name)

    def folder(self, name):
        path = self.dir / name
        path.mkdir(parents=True, exist_ok=True)
        return path

    def batch(self, *args, cwd=None, stdin=subprocess.DEVNULL):
        return subprocess.run([BATCH, *map(str, args)], cwd=cwd or self.dir, stdin=stdin,
                              capture_output=True, timeout=TIMEOUT)

    def interactive(self, event_file):
        """What the interactive program does with a copy of `event_file`, run
        in a folder of its own: (result file or None, standard error, status)."""
        event_file = pathlib.Path(event_file)
        code = event_file.name[:-len("F_2.TXT")]
        with tempfile.TemporaryDirectory(prefix="stormfit-interactive-") as work:
            shutil.copyfile(event_file, pathlib.Path(work, event_file.name))
            done = subprocess.run([INTERACTIVE], input=code.encode() + b"\n", cwd=work,
                                  capture_output=True, timeout=TIMEOUT)
            result = pathlib.Path(work, code + "F_3.TXT")
            return (result.read_bytes() if result.exists() else None), done.stderr, done.returncode

    def interactive_report(self, event_file):
        """The interactive program's failure report as one line: "run-time
        error F6103: READ(B001F_2.TXT) - invalid ..."."""
        _, stderr, status = self.interactive(event_file)
        self.assertEqual(status, 1, stderr)
        lines = stderr.split(CRLF)
        self.assertEqual((lines[0], lines[-1]), (b"", b""), stderr)
        self.assertTrue(lines[2].startswith(b"- "), stderr)
        return lines[1] + b" " + lines[2]

    def assert_same_as_interactive(self, event_file, result_file):
        expected, stderr, status = self.interactive(event_file)
        self.assertEqual(status, 0, stderr)
        actual = pathlib.Path(result_file).read_bytes()
        if actual != expected:
            ours, theirs = actual.split(CRLF), expected.split(CRLF)
            first = next(i for i in range(max(len(ours), len(theirs)))
                         if i >= len(ours) or i >= len(theirs) or ours[i] != theirs[i])
            self.fail(f"{result_file}: record {first + 1} differs from the interactive program's")

    def listing(self, folder):
        return sorted(p.name for p in pathlib.Path(folder).iterdir())
