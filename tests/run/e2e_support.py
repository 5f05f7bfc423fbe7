"""Shared pieces of the end-to-end tests: the program, a fresh working
directory per test, event records, and the console texts of the dialogue."""

import os
import subprocess
import sys
import tempfile
import unittest

# The records and fields every tool's tests share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
from records import STORM_A, STORM_B, event_record  # noqa: E402,F401
from records import result_header as header  # noqa: E402,F401

PROGRAM = os.environ.get("STORMFIT", "")
TOOLS = os.environ.get("STORMFIT_TEST_TOOLS", "")
TIMEOUT = 120

CRLF = b"\r\n"
PROMPT = b"PLEASE ENTER STATION ID (4 DIGIT ONLY):\r\n"
NOT_FOUND = (b"FPD FILE DOES NOT EXIST.\r\n"
             b"DO YOU WANT TO ENTER THE STATION ID AGAIN?\r\n"
             b"PRESS Y FOR YES, OR ANY OTHER KEYS TO QUIT,\r\n"
             b"THEN PRESS RETURN.\r\n")
REPLACE = (b"FILE ALREADY EXISTED. WANT TO REPLACE IT?\r\n"
           b"ENTER Y FOR YES, OR ANY OTHER KEYS TO QUIT,\r\n"
           b"THEN PRESS RETURN.\r\n")
OPENING_FAILED = b"ERROR HAPPENS WHEN OPENING THE FILE.\r\n"
STOP = b"Stop - Program terminated.\r\n"


def saved_as(result_name):
    """The two empty lines and the line naming the result file."""
    return b"\r\n\r\nOUTPUT FILE IS SAVED AS " + result_name + CRLF


def ask_name(unit):
    """The file-name prompt; the answer is typed on its second line."""
    return b"File name missing or blank - please enter file name\r\nUNIT %d? " % unit


def events_run(station, count):
    """The count line and one progress line per event."""
    out = b"TOTAL NUMBER OF RAINS ARE  %11d\r\n" % count
    for k in range(1, count + 1):
        out += b"%11d%12d\r\n" % (station, k)
    return out


def console_failure(number, message):
    return b"\r\nrun-time error F%d: READ(CON)\r\n- %s\r\n" % (number, message)


END_OF_INPUT = console_failure(6501, b"end of input: standard input has no further line")


def two_storms(station=1234):
    return event_record(station, STORM_A) + CRLF + event_record(station, STORM_B) + CRLF


class RunCase(unittest.TestCase):
    """Each test runs in a directory of its own."""

    def setUp(self):
        if not PROGRAM:
            self.skipTest("STORMFIT is not set")
        self.fresh_directory()

    def fresh_directory(self):
        """A new, empty working directory (for each case of a table too)."""
        directory = tempfile.TemporaryDirectory(prefix="stormfit-e2e-")
        self.addCleanup(directory.cleanup)
        self.dir = directory.name

    def path(self, name):
        return os.path.join(self.dir, os.fsdecode(name))

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_program(self, stdin_bytes=b"", args=(), program=None, stdin=None, env=None):
        """Runs the program (or a tool) with scripted standard input."""
        return subprocess.run([program or PROGRAM, *args], cwd=self.dir,
                              input=None if stdin is not None else stdin_bytes,
                              stdin=stdin, capture_output=True, timeout=TIMEOUT, env=env)

    def assert_run(self, result, stdout, stderr=b"", status=0):
        self.assertEqual(result.stdout, stdout)
        self.assertEqual(result.stderr, stderr)
        self.assertEqual(result.returncode, status)

    def assert_results(self, name, station, count):
        """The header records exactly, then one 45-column record per event
        whose first field is the event number."""
        data = self.read(name)
        head = header(station, count)
        self.assertEqual(data[:len(head)], head)
        records = data[len(head):].split(CRLF)
        self.assertEqual(records[-1], b"", "the last record ends with CR LF")
        records = records[:-1]
        self.assertEqual(len(records), count)
        for k, record in enumerate(records, start=1):
            self.assertEqual(len(record), 45, record)
            self.assertEqual(record[:9], b"%9d" % k)
