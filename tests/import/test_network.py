"""Several records in one run: one event file per station, codes from
--station, a map (--codes) or numbered from --first-code; a record that
fails writes nothing and the others go on; and messages a terminal can
trust."""

import os
import re
import unittest

from import_support import ImportTest


def dwd(station, rain_at):
    """One UTC day of 10-minute rows of a station, rain at one stamp."""
    rows = ["STATIONS_ID;MESS_DATUM;  QN;RWS_DAU_10;RWS_10;RWS_IND_10;eor"]
    for i in range(1, 145):
        minutes = i * 10
        stamp = "20210601%02d%02d" % (minutes // 60, minutes % 60) if minutes < 1440 else "202106020000"
        rows.append("%11d;%s;    3;   0;%6.2f;   1;eor" % (station, stamp, 1.0 if i == rain_at else 0.0))
    return "\n".join(rows) + "\n"


class Network(ImportTest):

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("net"))
        self.write("produkt_zehn_min_rr_01684.txt", dwd(1684, 61))
        self.write("produkt_zehn_min_rr_00433.txt", dwd(433, 7))
        self.write("produkt_zehn_min_rr_05100.txt", dwd(5100, 100).replace(";  0.00;", ";  x.00;", 1))

    def test_codes_from_a_map_and_a_failing_record(self):
        # Ids as the files' names write them, with their leading zeros.
        self.write("codes.csv", "station,code\n01684,0101\n00433,0102\n05100,0103\n")
        done = self.run_import("--format", "dwd", "--codes", "codes.csv", "--output-dir", "net",
                               "produkt_zehn_min_rr_01684.txt", "produkt_zehn_min_rr_05100.txt",
                               "produkt_zehn_min_rr_00433.txt")
        self.assertEqual(done.returncode, 1, "some record failed")
        self.assertEqual(sorted(os.listdir(self.path("net"))),
                         ["0101F_2.TXT", "0101F_2.json", "0102F_2.TXT", "0102F_2.json"])
        self.assertTrue(self.read("net/0101F_2.TXT").startswith(b"    0101         2021-06-01"))
        stderr = done.stderr.decode()
        self.assertIn("produkt_zehn_min_rr_05100.txt, line 2, field RWS_10: \"x.00\" is not a number", stderr)
        self.assertIn("1 of 3 records failed; nothing was written for them", stderr)

    def test_codes_numbered_and_the_command_line(self):
        done = self.run_import("--first-code", "0200", "-o", "net", "produkt_zehn_min_rr_01684.txt",
                               "produkt_zehn_min_rr_00433.txt")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(sorted(os.listdir(self.path("net"))),
                         ["0200F_2.TXT", "0200F_2.json", "0201F_2.TXT", "0201F_2.json"])
        cases = [
            (["--station", "0001", "produkt_zehn_min_rr_01684.txt", "produkt_zehn_min_rr_00433.txt"],
             "--station names one record's code, but 2 records are given"),
            (["produkt_zehn_min_rr_01684.txt"], "give the station code"),
            (["--station", "0001", "--first-code", "3", "produkt_zehn_min_rr_01684.txt"], "give only one of"),
        ]
        for args, words in cases:
            with self.subTest(words):
                done = self.run_import(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn(words, done.stderr.decode())

    def test_a_code_the_map_lacks(self):
        self.write("codes.csv", "1684;0101\n")
        done = self.run_import("--codes", "codes.csv", "-o", "net", "produkt_zehn_min_rr_01684.txt",
                               "produkt_zehn_min_rr_00433.txt")
        self.assertEqual(done.returncode, 1)
        self.assertIn("gives no code for station \"433\"", done.stderr.decode())
        self.assertEqual(sorted(os.listdir(self.path("net"))), ["0101F_2.TXT", "0101F_2.json"])


class TrustedMessages(ImportTest):
    """A field in a message is shown at most 60 characters long, then
    "...", with control bytes, DEL and bytes that are not UTF-8 as \\xNN."""

    def test_fields_in_messages(self):
        cases = [
            ("an escape sequence", b"\x1b[31mred", b"\\x1b[31mred"),
            ("a NUL inside the field does not cut the message", b"12\x00tail", b"12\\x00tail"),
            ("bytes that are not UTF-8, beside UTF-8", b"\xff\xfe\xc3\xa9\x7f", b"\\xff\\xfe\xc3\xa9\\x7f"),
            ("a field of a megabyte", b"7" * 1000000, b"7" * 60 + b"..."),
        ]
        for name, field, shown in cases:
            with self.subTest(name):
                self.fresh_folder()
                self.write("record.csv", b"time,mm\n2021-06-01 00:15:00," + field + b"\n")
                done = self.run_import("--station", "4711", "--interval", "15", "--stamp", "end", "record.csv")
                self.assertEqual(done.returncode, 1)
                self.assertLess(len(done.stderr), 1000, done.stderr[:300])
                self.assertIn(b"record.csv, line 2, column 2 (\"mm\") at stamp \"2021-06-01 00:15:00\": \"" + shown +
                              b"\" is neither a number", done.stderr)
                self.assertNotIn(b"\x1b", done.stderr)
                self.assertNotIn(b"\x00", done.stderr)

    def test_command_line_values(self):
        done = self.run_import("--station", "4711", "--format", "\x1b[2Jdwd", "record.csv")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"--format \\x1b[2Jdwd: give auto, csv", done.stderr)
        self.assertNotIn(b"\x1b", done.stderr)

    def test_file_names(self):
        # Names come from folders anyone may write to, in every message.
        self.write("r\x1b]0;x\x07.csv", "time,mm\n2021-06-01 00:15:00,1\n")
        done = self.run_import("--first-code", "0100", "--interval", "15", "--stamp", "end", "--absent-rows", "zero",
                               "-o", "out\x1b[1m",
                               "r\x1b]0;x\x07.csv", "gone\x7f.csv")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(re.findall(rb"[\x00-\x09\x0b-\x1f\x7f]", done.stderr), [], done.stderr)
        self.assertIn(b"stormfit-import: r\\x1b]0;x\\x07.csv: 1 data row", done.stderr)
        self.assertIn(b"rainy days written   1 to out\\x1b[1m/0100F_2.TXT", done.stderr)
        self.assertIn(b"stormfit-import: cannot open gone\\x7f.csv: No such file or directory\n", done.stderr)


class Plausibility(ImportTest):

    def test_amounts_too_large_for_their_units_are_named(self):
        # Hundredths of an inch read as inches: 3 inches in a quarter-hour.
        rows = ["STATIONS_ID;MESS_DATUM;  QN;RWS_DAU_10;RWS_10;RWS_IND_10;eor"]
        rows += ["1684;202106011%03d;3;0;%s;1;eor" % (m, "70.00" if m == 10 else "0.00")
                 for m in range(10, 60, 10)]
        self.write("produkt.txt", "\n".join(rows) + "\n")
        done = self.run_import("--station", "4711", "--keep-partial", "produkt.txt")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertIn(b"the largest quarter-hour comes to 70 mm, more than rain plausibly gives: are the amounts "
                      b"in other units? (--source-units)", done.stderr)


if __name__ == "__main__":
    unittest.main()
