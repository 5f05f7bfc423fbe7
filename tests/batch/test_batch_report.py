"""stormfit-batch --report: the same pages as the report writer gives one
station at a time, whatever the number of workers, with failed stations in
the index."""

import os
import pathlib
import shutil
import subprocess
import unittest

from batch_support import CRLF, DATA, EXAMPLES, PROVENANCE, BatchCase, event_record, storms, without_provenance

REPORT_DEMO = os.environ.get("REPORT_DEMO", "")


class BatchReport(BatchCase):
    def setUp(self):
        super().setUp()
        stations = self.folder("stations")
        shutil.copy(EXAMPLES / "4711F_2.TXT", stations)
        shutil.copy(DATA / "acceptance" / "A204F_2.TXT", stations)
        bad = storms(31, 2) + event_record(31, value_fields={7: "1x.5 "}) + CRLF
        (stations / "B031F_2.TXT").write_bytes(bad)
        self.events = ["stations/4711F_2.TXT", "stations/A204F_2.TXT", "stations/B031F_2.TXT"]

    def report_of(self, jobs):
        folder = f"report-{jobs}"
        done = self.batch("--jobs", jobs, "--quiet", "--out", self.folder(f"out-{jobs}"),
                          "--report", folder, *self.events)
        self.assertEqual(done.returncode, 1, done.stderr)  # B031 fails
        return self.dir / folder

    def test_pages_are_the_same_whatever_the_workers_and_name_every_station(self):
        one, eight = self.report_of(1), self.report_of(8)
        self.assertEqual(self.listing(one), ["4711.html", "A204.html", "index.html"])
        for name in self.listing(one):
            self.assertEqual(without_provenance(one / name), without_provenance(eight / name), name)
            footer = PROVENANCE.search((eight / name).read_bytes()).group(0).decode()
            self.assertRegex(footer, r"Made by stormfit-batch \d+\.\d+\.\d+ on \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC")
            self.assertIn("--jobs 8 --quiet", footer)
            self.assertNotIn("table of all events", footer, "no table was written")
        index = (one / "index.html").read_text(encoding="utf-8")
        for code in ("4711", "A204", "B031"):
            self.assertIn(code, index)
        self.assertIn("invalid number in record 3", index)

    @unittest.skipUnless(REPORT_DEMO, "REPORT_DEMO is not set")
    def test_station_pages_equal_the_report_writers_own(self):
        batch = self.report_of(4)
        subprocess.run([REPORT_DEMO, "demo", *self.events[:2]], cwd=self.dir, check=True,
                       capture_output=True, timeout=300)
        for name in ("4711.html", "A204.html"):
            self.assertEqual(without_provenance(batch / name), (self.dir / "demo" / name).read_bytes(), name)

    def test_pages_link_the_table(self):
        done = self.batch("--quiet", "--out", self.folder("out"), "--csv", "all.csv", "--report", "report",
                          *self.events[:1])
        self.assertEqual(done.returncode, 0, done.stderr)
        for name in ("index.html", "4711.html"):
            self.assertIn(b'the table of all events: <a href="../all.csv">', (self.dir / "report" / name).read_bytes())


if __name__ == "__main__":
    unittest.main()
