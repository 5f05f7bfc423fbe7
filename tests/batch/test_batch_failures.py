"""Stations that fail, result files that stay as they are, the record limit,
and runs stopped by a signal."""

import os
import re
import resource
import shutil
import signal
import subprocess
import time
import unittest

from batch_support import (BATCH, CRLF, REFERENCE_STATIONS, STORM_A, STORM_B, TIMEOUT, BatchCase,
                           big_station, event_record, result_records, storms)


class FailingStations(BatchCase):
    def test_bad_stations_among_good_ones(self):
        # station code, event file, why the interactive program fails on it
        bad = [
            ("B001", storms(1, 2) + event_record(1, STORM_B, value_fields={30: " 1x.5"}) + CRLF,
             "malformed value field in record 3"),
            ("B002", b"EV01 x12" + storms(2, 1)[8:], "malformed station number"),
            ("B003", b"", "empty event file"),
            ("B004", storms(4, 2) + event_record(4, STORM_A, value_fields={20: "9E38 "}) + CRLF,
             "amount beyond single precision once multiplied by 100, in event 3"),
            # The overflow leaves NaN bounds for the model's intervals; the
            # sanitizer build checks that nothing undefined follows.
            ("B005", b"    0005         2020-01-01  1+20  1+13" + CRLF, "an overflow in the model"),
        ]
        stations = self.folder("stations")
        good = [REFERENCE_STATIONS[3], REFERENCE_STATIONS[0]]
        for event_file in good:
            shutil.copyfile(event_file, stations / event_file.name)
        for code, data, _ in bad:
            (stations / f"{code}F_2.TXT").write_bytes(data)
        # Named one by one, so that the file names are those the interactive program reports.
        names = sorted(p.name for p in stations.iterdir())
        done = self.batch("--jobs", 3, *names, cwd=stations)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(b"2 stations fitted, 5 failed", done.stderr)
        for code, _, why in bad:
            with self.subTest(why):
                report = self.interactive_report(stations / f"{code}F_2.TXT")
                line = re.search(rb"station %s failed: (.*)\n" % code.encode(), done.stderr)
                self.assertIsNotNone(line, done.stderr)
                # The same number, operation, file, record, columns and text.
                self.assertTrue(line.group(1).startswith(report), (line.group(1), report))
                if code == "B004":
                    self.assertIn(b"at event 3", line.group(1))
        self.assertEqual(self.listing(stations), sorted(names + [p.name.replace("F_2", "F_3") for p in good]))
        for event_file in good:
            self.assert_same_as_interactive(event_file, stations / event_file.name.replace("F_2", "F_3"))

    def test_existing_result_file_left_alone_without_overwrite(self):
        stations = self.folder("stations")
        (stations / "C001F_2.TXT").write_bytes(storms(1, 3))
        (stations / "C002F_2.TXT").write_bytes(storms(2, 2))
        (stations / "C001F_3.TXT").write_bytes(b"old results\r\n")
        done = self.batch(stations)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr, rb"station C001 failed: the result file \S*C001F_3.TXT exists and differs "
                                      rb"from this fit; left as it is \(--overwrite replaces it\)")
        self.assertEqual((stations / "C001F_3.TXT").read_bytes(), b"old results\r\n")
        self.assert_same_as_interactive(stations / "C002F_2.TXT", stations / "C002F_3.TXT")

        done = self.batch("--overwrite", stations)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_same_as_interactive(stations / "C001F_2.TXT", stations / "C001F_3.TXT")
        self.assertEqual(self.listing(stations), ["C001F_2.TXT", "C001F_3.TXT", "C002F_2.TXT", "C002F_3.TXT"])

    def test_one_result_file_for_two_event_files(self):
        # The same file named twice is fitted once; another station of the
        # same code into the same output folder would overwrite it, so it fails.
        first, second, out = self.folder("first"), self.folder("second"), self.folder("out")
        (first / "D001F_2.TXT").write_bytes(storms(1, 2))
        (second / "D001F_2.TXT").write_bytes(storms(2, 3))
        done = self.batch("--out", out, "--csv", "-", first, first / "D001F_2.TXT", second)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr, rb"station D001 failed: its result file \S+ is also the result file of")
        self.assertIn(b"1 station fitted, 1 failed", done.stderr)
        self.assertEqual(done.stdout.count(CRLF), 1 + 2, "the header and the first station's events")
        self.assert_same_as_interactive(first / "D001F_2.TXT", out / "D001F_3.TXT")

    def test_the_same_event_file_under_other_names(self):
        # A link to the file beside it, the file through a link to its
        # folder and through "..": one station, fitted once.
        stations = self.folder("stations")
        (stations / "F001F_2.TXT").write_bytes(storms(1, 2))
        os.symlink("F001F_2.TXT", stations / "F002F_2.TXT")
        os.symlink("stations", self.dir / "alias")
        done = self.batch("--out", self.folder("out"), "--csv", "-", stations, "alias/F001F_2.TXT",
                          "out/../stations/F001F_2.TXT", "alias/F002F_2.TXT")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"1 station fitted, 0 failed", done.stderr)
        self.assertEqual(done.stdout.count(CRLF), 1 + 2, "the header and the station's events")
        self.assertEqual(self.listing(self.dir / "out"), ["F001F_3.TXT"])

    def test_result_file_cut_short_leaves_nothing_behind(self):
        # A file size limit lets the small station's result file through and
        # stops the big one's part way into record 44 (87 bytes of header,
        # 47 a record): that station fails naming its result file and the
        # record, and no temporary file or part of a file is left.
        stations = self.folder("stations")
        (stations / "H001F_2.TXT").write_bytes(storms(1, 3))
        (stations / "H002F_2.TXT").write_bytes(big_station(100))

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2000, 2000))

        done = subprocess.run([BATCH, "--jobs", "2", stations], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300, preexec_fn=limited)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr, rb"station H002 failed: run-time error F6421: WRITE\(\S*H002F_3.TXT\)"
                                      rb" - write refused writing record 44: ")
        self.assertIn(b"1 station fitted, 1 failed", done.stderr)
        self.assertEqual(self.listing(stations), ["H001F_2.TXT", "H001F_3.TXT", "H002F_2.TXT"])
        self.assert_same_as_interactive(stations / "H001F_2.TXT", stations / "H001F_3.TXT")

    def test_record_limit(self):
        stations = self.folder("stations")
        (stations / "E001F_2.TXT").write_bytes(big_station(3651))
        done = self.batch(stations)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"warning: the event file " + bytes(stations / "E001F_2.TXT") +
                      b" has more than 3650 records; those after the 3650th are neither counted nor fitted\n",
                      done.stderr)
        self.assertEqual(len(result_records((stations / "E001F_3.TXT").read_bytes())), 3650)
        self.assert_same_as_interactive(stations / "E001F_2.TXT", stations / "E001F_3.TXT")
        quiet = self.batch("--quiet", "--overwrite", stations)
        self.assertEqual((quiet.returncode, quiet.stderr), (0, b""))

    def run_under_open_file_limit(self, soft, hard):
        """400 one-event stations fitted on 15 jobs with the given limits of open files."""
        stations = self.folder("stations")
        for n in range(400):
            (stations / f"{1000 + n}F_2.TXT").write_bytes(event_record(1000 + n, STORM_A) + CRLF)
        return subprocess.run([BATCH, "--jobs", "15", "--out", "results", "stations"], cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard)))

    def test_a_shell_limit_of_few_open_files(self):
        # Each fitted station's result file stays open until it is durable
        # and in place; a shell's soft limit of open files far below that is
        # raised to the hard limit.
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        if hard != resource.RLIM_INFINITY and hard < 1024:
            self.skipTest(f"the hard limit of open files is {hard}")
        done = self.run_under_open_file_limit(16, hard)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(list((self.dir / "results").glob("*F_3.TXT"))), 400)

    def test_a_hard_limit_of_few_open_files(self):
        # The stations that find no descriptor free fail, each saying so, and
        # the others are written.
        if os.environ.get("STORMFIT_SANITIZED") == "1":
            self.skipTest("the sanitizers test memory through a pipe of their own and report "
                          "a false fault when no descriptor is free for it")
        done = self.run_under_open_file_limit(16, 16)
        failures = re.findall(rb"station \d+ failed: (.*)\n", done.stderr)
        self.assertEqual(done.returncode, 1 if failures else 0, done.stderr)
        self.assertEqual([f for f in failures if not f.endswith(b": Too many open files")], [])
        written = len(list((self.dir / "results").glob("*F_3.TXT")))
        self.assertEqual(written + len(failures), 400)
        self.assertIn(f"{written} stations fitted, {len(failures)} failed".encode(), done.stderr)

    def test_names_shown_safely(self):
        # File names come from folders anyone may write to: bytes a terminal
        # takes for commands are shown as \xNN, on the command line too.
        stations = self.folder("stations")
        (stations / "\x1b]0;pwnedF_2.TXT").write_bytes(event_record(1, STORM_A, value_fields={1: " 1x.5"}) + CRLF)
        (stations / "\x1b[2JF_2.TXT").write_bytes(storms(2, 1))
        done = self.batch("--report", "rep\x1b[5m", "stations", "\x1b[31mA\x7fF_2.TXT")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(re.findall(rb"[\x00-\x09\x0b-\x1f\x7f]", done.stderr), [], done.stderr)
        self.assertIn(b"station \\x1b]0;pwned failed: run-time error F6103: READ(stations/\\x1b]0;pwnedF_2.TXT)",
                      done.stderr)
        self.assertIn(b"station \\x1b[31mA\\x7f failed: run-time error F6416: OPEN(\\x1b[31mA\\x7fF_2.TXT) - ",
                      done.stderr)
        self.assertIn(b"1 station fitted, 2 failed", done.stderr)
        bad = self.batch("--jobs", "\x1b[31m", stations)
        self.assertEqual((bad.returncode, bad.stderr.splitlines()[0]),
                         (2, b"stormfit-batch: --jobs: Value \\x1b[31m not in range 1 to 4096"))


class StoppedRun(BatchCase):
    # Stations of 3650 events on one worker: seconds of work in all.
    STATIONS = 8

    def test_signal_leaves_no_partial_file(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signal_number.name):
                stations, out = self.folder(f"stations-{signal_number}"), self.folder(f"out-{signal_number}")
                for i in range(self.STATIONS):
                    (stations / f"F00{i}F_2.TXT").write_bytes(big_station(3650, offset=100 * i))
                run = subprocess.Popen([BATCH, "--jobs", "1", "--quiet", "--out", out,
                                        "--csv", out / "table.csv", stations],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # Mid-run: once the first station is in place, the second is being fitted.
                deadline = time.monotonic() + 60
                while not any(out.glob("F00*F_3.TXT")) and run.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.01)
                run.send_signal(signal_number)
                stdout, stderr = run.communicate(timeout=60)
                self.assertEqual(run.returncode, 128 + signal_number, stderr)
                self.assertIn(b"interrupted", stderr)
                written = self.listing(out)
                self.assertLess(len(written), self.STATIONS, "stopped before the end")
                for name in written:
                    self.assertRegex(name, r"^F00\dF_3\.TXT$", "no temporary file, no table")
                    data = (out / name).read_bytes()
                    count = int(data.split(CRLF)[1].split()[-1])
                    self.assertEqual(len(result_records(data)), count, "complete")


if __name__ == "__main__":
    unittest.main()
