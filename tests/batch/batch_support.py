"""Shared pieces of the stormfit-batch tests: the two programs, a fresh
folder per test, event records, the interactive program's result file and
failure report for an event file, and the real-field rule of the result
file for comparing the table with it."""

import os
import pathlib
import re
import shutil
import sys
import subprocess
import tempfile
import unittest

# The records and fields every tool's tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from records import STORM_A, STORM_B, event_record, result_field, result_records, single  # noqa: E402,F401

BATCH = os.environ.get("STORMFIT_BATCH", "")
INTERACTIVE = os.environ.get("STORMFIT", "")
DATA = pathlib.Path(os.environ.get("STORMFIT_TEST_DATA", ""))
EXAMPLES = pathlib.Path(os.environ.get("STORMFIT_EXAMPLES", ""))
TIMEOUT = 300
CRLF = b"\r\n"
RECORD_LIMIT = 3650

# The line at the foot of every report page saying how it was made: it holds
# the time and the command line, so pages of two runs differ there alone.
PROVENANCE = re.compile(rb'<footer class="provenance">.*?</footer>\n')


def without_provenance(page):
    """A report page's bytes without its provenance line."""
    return PROVENANCE.sub(b"", page.read_bytes())

# The reference stations: four real-world-like ones and the exactness corpus.
REFERENCE_STATIONS = [DATA / "acceptance" / f"A20{i}F_2.TXT" for i in range(1, 5)] + \
                     [DATA / "golden" / "G500F_2.TXT"]


def storms(station, count=2):
    """`count` small storm records, alternately A and B."""
    return b"".join(event_record(station, (STORM_A, STORM_B)[k % 2]) + CRLF for k in range(count))


def big_station(records=RECORD_LIMIT, offset=0):
    """An event file of `records` lines, the lines of the exactness corpus
    repeated from line `offset` on."""
    lines = (DATA / "golden" / "G500F_2.TXT").read_bytes().splitlines(keepends=True)
    return b"".join(lines[(offset + i) % len(lines)] for i in range(records))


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
