"""What the event file's contents do to a run: an empty file, a bad value
field after good records, and the limit of 3650 records."""

import os
import re
import shutil
import unittest

from e2e_support import (CRLF, PROGRAM, PROMPT, REPLACE, STORM_A, STORM_B, RunCase, event_record,
                         events_run, header, saved_as)


class EventFileContents(RunCase):
    def test_empty_event_file_leaves_the_result_file_alone(self):
        self.write("1234F_2.TXT", b"")
        self.write("1234F_3.TXT", b"old results\r\n")
        result = self.run_program(b"1234\ny\n")
        self.assertEqual(result.stdout, PROMPT + saved_as(b"1234F_3.TXT") + REPLACE)
        self.assertTrue(result.stderr.startswith(
            b"\r\nrun-time error F6501: READ(1234F_2.TXT)\r\n- "), result.stderr)
        self.assertTrue(result.stderr.endswith(CRLF))
        self.assertEqual(result.stderr.count(CRLF), 3, "one message line")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.read("1234F_3.TXT"), b"old results\r\n")

    @unittest.skipUnless(os.geteuid() != 0 or shutil.which("setpriv"), "needs setpriv to drop root")
    def test_event_file_that_may_only_be_written_opens_and_its_first_read_fails(self):
        self.write("1234F_2.TXT", event_record(1234, STORM_A) + CRLF)
        os.chmod(self.path("1234F_2.TXT"), 0o222)
        command = None
        if os.geteuid() == 0:
            # Root reads any file: run as an ordinary user that owns the folder.
            for name in (self.dir, self.path("1234F_2.TXT")):
                os.chown(name, 65534, 65534)
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", PROGRAM]
        result = self.run_program(b"1234\n", program=command[0] if command else None,
                                  args=command[1:] if command else ())
        self.assertEqual(result.stdout, PROMPT + saved_as(b"1234F_3.TXT"))
        self.assertTrue(result.stderr.startswith(
            b"\r\nrun-time error F6500: READ(1234F_2.TXT)\r\n- "), result.stderr)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.read("1234F_3.TXT"), b"")

    def test_failure_in_a_later_event_keeps_the_records_written_before(self):
        # value field of interval 30 in record 3, standard error
        cases = [
            ("malformed value field", b" 1x.5",
             rb"\r\nrun-time error F6103: READ\(1234F_2\.TXT\)\r\n- (.*)\r\n",
             # The message lets a user find the field: record, columns and text.
             [b"record 3", b"203-207", b'" 1x.5"']),
            ("amount too large for single precision once multiplied by 100", b"3.E38",
             rb"\r\nrun-time error M6104: MATH\r\n- (floating-point error: overflow)\r\n",
             []),
        ]
        for name, field, report, message_parts in cases:
            with self.subTest(name):
                self.fresh_directory()
                bad = event_record(1234, STORM_B, value_fields={30: field.decode()})
                self.write("1234F_2.TXT", event_record(1234, STORM_A) + CRLF +
                           event_record(1234, STORM_B) + CRLF + bad + CRLF)
                result = self.run_program(b"1234\n")
                # The progress line of event 3 is open when the report comes;
                # the run's end ends it.
                self.assertEqual(result.stdout,
                                 PROMPT + saved_as(b"1234F_3.TXT") + events_run(1234, 3))
                match = re.fullmatch(report, result.stderr)
                self.assertIsNotNone(match, result.stderr)
                for part in message_parts:
                    self.assertIn(part, match.group(1))
                self.assertEqual(result.returncode, 1)
                data = self.read("1234F_3.TXT")
                self.assertTrue(data.startswith(header(1234, 3)))
                records = data[len(header(1234, 3)):].split(CRLF)[:-1]
                self.assertEqual([r[:9] for r in records], [b"        1", b"        2"])

    def test_record_limit(self):
        warning = (b"stormfit: warning: the event file 1234F_2.TXT has more than 3650 records; "
                   b"those after the 3650th are neither counted nor fitted\r\n")
        # lines in the file, events counted, standard error
        cases = [("exactly 3650 records", 3650, 3650, b""),
                 ("3651 records: the last one is ignored, with a warning", 3651, 3650, warning)]
        for name, lines, counted, stderr in cases:
            with self.subTest(name):
                self.fresh_directory()
                # Short records: station 1234 and 96 zero values, nothing to fit.
                self.write("1234F_2.TXT", b"    1234\n" * lines)
                result = self.run_program(b"1234\n")
                self.assert_run(result, PROMPT + saved_as(b"1234F_3.TXT") +
                                events_run(1234, counted), stderr)
                self.assert_results("1234F_3.TXT", 1234, counted)


if __name__ == "__main__":
    unittest.main()
