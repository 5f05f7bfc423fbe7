"""The station's metadata file <code>F_2.json beside its event file: its
units go to the table and the report, with the station's name and source
id; one that cannot be used is named in a warning and changes nothing else.
The result files are the same with or without it."""

import csv
import json
import re
import unittest

from batch_support import CRLF, STORM_A, STORM_B, BatchCase, event_record, without_provenance

GOOD = {"format_version": 1, "station_code": "M001", "units": "in", "day_zone": "-05:00",
        "day_zone_name": "America/New_York", "day_start": "09:00",
        "source": {"file": "cdo.csv", "format": "cdo", "layout": "NCEI Climate Data Online export",
                   "station_id": "COOP:310301", "name": "ASHEVILLE <NC> US", "latitude": 35.6,
                   "longitude": -82.5}}


def with_changes(**changes):
    metadata = json.loads(json.dumps(GOOD))
    for key, value in changes.items():
        if key.startswith("source_"):
            metadata["source"][key[len("source_"):]] = value
        elif value is None:
            del metadata[key]
        else:
            metadata[key] = value
    return json.dumps(metadata).encode()


# name, the file's bytes, what the warning must say after the file's name
UNUSABLE = [
    ("not JSON", b'{"format_version": 1,', "it is not JSON (parse error at line 1, column 22"),
    ("empty", b"", "it is not JSON"),
    ("a number beyond any double", with_changes().replace(b"35.6", b"1e999"),
     "it is not JSON (number overflow parsing '1e999')"),
    ("an array", b"[1, 2]", "it is not a JSON object"),
    ("another version", with_changes(format_version=2), "its format_version 2 is not 1"),
    ("no version", with_changes(format_version=None), 'it has no "format_version"'),
    ("another station", with_changes(station_code="M002"), 'it describes station "M002", not M001'),
    ("no units", with_changes(units=None), 'it has no "units"'),
    ("units that are not mm or in", with_changes(units="cm"), 'its units "cm" are neither mm nor in'),
    ("units of the wrong kind", with_changes(units=25.4), '"units" is not a text'),
    ("a latitude alone", with_changes(source_longitude=None), "it gives a latitude or a longitude without the other"),
    ("a latitude out of range", with_changes(source_latitude=135.6), '"latitude" is not within -90 and 90'),
    ("a name of the wrong kind", with_changes(source_name=["A", "B"]), '"name" is not a text'),
]


class StationMetadata(BatchCase):

    def setUp(self):
        super().setUp()
        self.stations = self.folder("stations")
        (self.stations / "M001F_2.TXT").write_bytes(
            event_record(1, STORM_A) + CRLF + event_record(1, STORM_B) + CRLF)

    def run_batch(self, name, *options):
        out = self.folder(name)
        done = self.batch("--out", out, "--csv", "-", "--report", out / "report", *options, self.stations)
        self.assertEqual(done.returncode, 0, done.stderr)
        table = list(csv.DictReader(done.stdout.decode("utf-8").splitlines()))
        return done, out, table

    def test_units_name_and_id_in_the_table_and_the_report(self):
        _, plain, plain_table = self.run_batch("plain")
        (self.stations / "M001F_2.json").write_bytes(json.dumps(GOOD).encode())
        done, out, table = self.run_batch("described", "--fit", "both")
        self.assertNotIn(b"warning", done.stderr.lower())
        self.assertEqual((out / "M001F_3.TXT").read_bytes(), (plain / "M001F_3.TXT").read_bytes())
        self.assertEqual([row["units"] for row in plain_table], ["", ""])
        self.assertEqual([row["units"] for row in table], ["in", "in"])
        page = (out / "report" / "M001.html").read_text(encoding="utf-8")
        data = json.loads(re.search(r'<script type="application/json" id="station-data">(.*?)</script>',
                                    page, re.S).group(1))
        self.assertEqual(data["units"], "in")
        self.assertIn('<span class="station-name">ASHEVILLE &lt;NC&gt; US</span></h1>', page)
        self.assertIn("Amounts in in (inches) per quarter-hour, days at -05:00 (America/New_York) from 09:00 "
                      "&middot; from <code>cdo.csv</code> (NCEI Climate Data Online export) &middot; source id "
                      '<span class="station-id">COOP:310301</span> &middot; 35.6&deg;&nbsp;N, '
                      "82.5&deg;&nbsp;W", page)
        plain_page = (plain / "report" / "M001.html").read_text(encoding="utf-8")
        self.assertIn("Amounts in units of the event file (no metadata file beside it)", plain_page)
        self.assertIn('"units":null', plain_page)
        index = (out / "report" / "index.html").read_text(encoding="utf-8")
        self.assertIn('<td class="text" data-value="in">in</td><td class="text" data-value="ASHEVILLE &lt;NC&gt; US">'
                      'ASHEVILLE &lt;NC&gt; US <span class="at">(COOP:310301)</span></td>', index)

    def test_a_file_that_cannot_be_used_is_named_and_changes_nothing(self):
        _, plain, plain_table = self.run_batch("plain")
        plain_page = without_provenance(plain / "report" / "M001.html")
        for name, content, words in UNUSABLE:
            with self.subTest(name):
                (self.stations / "M001F_2.json").write_bytes(content)
                done, out, table = self.run_batch(name)
                self.assertIn(f"stormfit-batch: {self.stations / 'M001F_2.json'}: {words}".encode(), done.stderr)
                self.assertIn(b"the station's metadata file is not used", done.stderr)
                self.assertIn(b"1 with warnings", done.stderr)
                self.assertEqual(table, plain_table)
                self.assertEqual((out / "M001F_3.TXT").read_bytes(), (plain / "M001F_3.TXT").read_bytes())
                self.assertEqual(without_provenance(out / "report" / "M001.html"), plain_page)
        # A folder in its place is not read either.
        (self.stations / "M001F_2.json").unlink()
        (self.stations / "M001F_2.json").mkdir()
        done, _, table = self.run_batch("folder")
        self.assertIn(b"M001F_2.json: it is not a regular file", done.stderr)
        self.assertEqual(table, plain_table)


if __name__ == "__main__":
    unittest.main()
