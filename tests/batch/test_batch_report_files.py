"""Report pages are written as result files are: under a temporary name and
renamed into place, so a link planted in the folder is replaced, not
followed; a write that fails leaves the page before it; runs at the same
time into the same folder leave whole pages."""

import os
import resource
import signal
import subprocess
import unittest

from batch_support import BATCH, BatchCase, storms, without_provenance


class ReportFiles(BatchCase):
    def setUp(self):
        super().setUp()
        self.stations = self.folder("stations")
        # Small stations: their result files are far smaller than their pages.
        for code in ("R001", "R002"):
            (self.stations / f"{code}F_2.TXT").write_bytes(storms(int(code[1:]), 3))
        self.pages = ["R001.html", "R002.html", "index.html"]

    def report(self, folder, *extra, preexec_fn=None):
        return subprocess.run([BATCH, "--quiet", "--overwrite", "--out", self.folder(f"out-{folder}"),
                               "--report", self.dir / folder, *extra, self.stations],
                              cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                              preexec_fn=preexec_fn)

    def pages_of(self, folder):
        return {name: without_provenance(self.dir / folder / name) for name in self.listing(self.dir / folder)}

    def test_link_planted_in_the_folder_is_replaced_not_followed(self):
        expected = self.report("expected")
        self.assertEqual(expected.returncode, 0, expected.stderr)
        report = self.folder("report")
        (self.dir / "victim.txt").write_bytes(b"keep me\n")
        for name in self.pages:
            os.symlink("../victim.txt", report / name)
        done = self.report("report")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((self.dir / "victim.txt").read_bytes(), b"keep me\n")
        for name in self.pages:
            self.assertFalse((report / name).is_symlink(), name)
        self.assertEqual(self.pages_of("report"), self.pages_of("expected"))

    def test_failed_write_leaves_the_page_before_it(self):
        done = self.report("report")
        self.assertEqual(done.returncode, 0, done.stderr)
        before = self.pages_of("report")
        # A size limit below a page's size and above a result file's.
        limit = min(len(page) for page in before.values()) - 1
        self.assertGreater(limit, 10 * len((self.dir / "out-report" / "R001F_3.TXT").read_bytes()))

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        done = self.report("report", preexec_fn=limited)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b"the report is incomplete: cannot write the report file ", done.stderr)
        self.assertIn(b"File too large", done.stderr)
        self.assertEqual(self.pages_of("report"), before, "whole pages, no temporary file")

    def test_pages_of_stations_not_in_this_run_are_named(self):
        done = self.report("report")
        self.assertEqual(done.returncode, 0, done.stderr)
        (self.dir / "report" / "notes.txt").write_bytes(b"")
        done = subprocess.run([BATCH, "--overwrite", "--out", self.dir / "out-report", "--report",
                               self.dir / "report", self.stations / "R002F_2.TXT"],
                              cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"stormfit-batch: warning: the report folder " + bytes(self.dir / "report") +
                      b" holds pages of stations not in this run, not listed in its index: R001.html\n",
                      done.stderr)
        index = (self.dir / "report" / "index.html").read_text(encoding="utf-8")
        self.assertIn("R002.html", index)
        self.assertNotIn("R001", index)
        self.assertEqual(self.listing(self.dir / "report"), ["R001.html", "R002.html", "index.html", "notes.txt"])

    def test_runs_at_the_same_time_into_one_folder(self):
        expected = self.report("expected")
        self.assertEqual(expected.returncode, 0, expected.stderr)
        # Eight runs make the missing folder and write the same pages at once.
        runs = [subprocess.Popen([BATCH, "--quiet", "--overwrite", "--jobs", "2", "--out",
                                  self.folder(f"out-{i}"), "--report", self.dir / "shared", self.stations],
                                 cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE) for i in range(8)]
        for run in runs:
            stdout, stderr = run.communicate(timeout=300)
            self.assertEqual((run.returncode, stderr), (0, b""))
        self.assertEqual(self.pages_of("shared"), self.pages_of("expected"))


if __name__ == "__main__":
    unittest.main()
