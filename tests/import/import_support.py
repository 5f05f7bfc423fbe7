"""Shared pieces of the stormfit-import end-to-end tests: the programs under
test, a fresh folder per test, and event records written independently of
the program (the layout the event-file reader reads)."""

import os
import subprocess
import tempfile
import unittest

IMPORT = os.environ.get("STORMFIT_IMPORT", "")
STORMFIT = os.environ.get("STORMFIT", "")
BATCH = os.environ.get("STORMFIT_BATCH", "")
TIMEOUT = 300

CRLF = b"\r\n"


def event_line(station, date, values):
    """One event record: the station in columns 5-8, the date in 18-27, and
    96 values of 5 columns with two decimals, each after one blank, then 8
    blanks and CR LF. `values` maps a quarter-hour (1 to 96) to hundredths."""
    fields = "".join(" %2d.%02d" % divmod(values.get(k, 0), 100) for k in range(1, 97))
    return ("    %04d         %s%s        " % (station, date, fields)).encode("ascii") + CRLF


def hundredths_of(line):
    """The 96 values of an event record, in hundredths."""
    text = line.decode("ascii")
    return [round(float(text[6 * k + 22:6 * k + 27]) * 100) for k in range(1, 97)]


class ImportTest(unittest.TestCase):
    """Each test runs in a fresh folder of its own."""

    def setUp(self):
        if not IMPORT:
            self.fail("STORMFIT_IMPORT is not set: run the tests through ctest")
        self._dir = None
        self.fresh_folder()

    def tearDown(self):
        self._dir.cleanup()

    def fresh_folder(self):
        """Starts over in a new empty folder (one per case of a table)."""
        if self._dir is not None:
            self._dir.cleanup()
        self._dir = tempfile.TemporaryDirectory(prefix="stormfit-import-")
        self.dir = self._dir.name

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, content):
        data = content.encode("utf-8") if isinstance(content, str) else content
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_import(self, *args, stdin=None):
        return subprocess.run([IMPORT, *args], cwd=self.dir, input=stdin, capture_output=True,
                              timeout=TIMEOUT)

    def import_csv(self, text, *args, station="4711"):
        """Imports `text` as record.csv; returns the process and the event
        file's lines (None when no file was written)."""
        self.write("record.csv", text)
        done = self.run_import("--station", station, *args, "record.csv")
        name = self.path(station + "F_2.TXT")
        lines = None
        if os.path.exists(name):
            lines = self.read(station + "F_2.TXT").split(CRLF)
            self.assertEqual(lines[-1], b"", "the last record ends with CR LF")
            lines = [line + CRLF for line in lines[:-1]]
        return done, lines
