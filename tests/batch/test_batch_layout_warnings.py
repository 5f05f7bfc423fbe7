"""Event files that are not in fixed columns (columns turned into tabs or
commas, lines longer than the layout) are read as the layout says, with one
warning per station naming the file and the first such record; the
interactive program gives the same warning on standard error."""

import subprocess
import unittest

from batch_support import CRLF, INTERACTIVE, STORM_A, STORM_B, BatchCase, event_record, storms

WARNING = b"warning: the event file %s is not in fixed columns: record %d %s; its values may be read from the wrong columns"


def with_bytes(record, column, text):
    """`record` with `text` written over it from `column` (counted from 1)."""
    return record[:column - 1] + text + record[column - 1 + len(text):]


class LayoutWarnings(BatchCase):
    def test_irregular_records(self):
        good = event_record(1, STORM_A)
        tabbed = good.replace(b"    0", b"\t0")  # columns turned into tabs
        # code, the records, the first irregular record and what it shows
        cases = [
            ("L001", [good, tabbed, tabbed], 2, b"holds a tab"),
            ("L002", [good, good, b"1,2,3,4,5,6"], 3, b"holds a comma in the station columns 5-8"),
            ("L003", [with_bytes(good, 20, b"2019,07,14"), with_bytes(good, 5, b",")], 1,
             b"holds a comma in the text columns 18-27"),
            ("L004", [good, good + b"   x"], 2, b"goes on past column 611 with characters other than blanks"),
        ]
        for code, records, record, shows in cases:
            with self.subTest(code):
                name = f"{code}F_2.TXT"
                (self.dir / name).write_bytes(b"".join(r + CRLF for r in records))
                done = self.batch("--overwrite", name)
                self.assertEqual(done.returncode, 0, done.stderr)
                warning = WARNING % (name.encode(), record, shows)
                self.assertEqual(done.stderr.count(b"warning:"), 1, done.stderr)
                self.assertIn(b"stormfit-batch: " + warning + b"\n", done.stderr)
                self.assertIn(b"1 station fitted, 0 failed, 1 with warnings; ", done.stderr)
                result, stderr, status = self.interactive(self.dir / name)
                self.assertEqual((status, stderr), (0, b"stormfit: " + warning + CRLF))
                self.assertEqual((self.dir / f"{code}F_3.TXT").read_bytes(), result)

    def test_fixed_columns_give_no_warning(self):
        # A comma that ends a value field early, blanks past the layout's
        # end and LF line ends are all within the layout.
        records = [event_record(2, STORM_B, value_fields={3: "1.5, "}) + b"     ", event_record(2, STORM_A)]
        (self.dir / "L005F_2.TXT").write_bytes(b"\n".join(records) + b"\n")
        (self.dir / "L006F_2.TXT").write_bytes(storms(6, 3))
        done = self.batch("L005F_2.TXT", "L006F_2.TXT")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stderr, rb"^stormfit-batch: 2 stations fitted, 0 failed; ")
        self.assertEqual(self.interactive(self.dir / "L005F_2.TXT")[1:], (b"", 0))


if __name__ == "__main__":
    unittest.main()
