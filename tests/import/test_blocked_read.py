"""stormfit-import reads a pipe or standard input as it comes; a signal
still ends a read that waits for more, and no event file is left."""

import os
import signal
import subprocess
import time
import unittest

from import_support import IMPORT, ImportTest


class BlockedRead(ImportTest):
    def test_signal_ends_a_read_that_waits(self):
        os.mkfifo(self.path("record.fifo"))
        for source in ("record.fifo", "-"):
            for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(source=source, signal=signal_number.name):
                    run = subprocess.Popen([IMPORT, "--station", "0001", "--breakpoints", source],
                                           cwd=self.dir, stdin=subprocess.PIPE if source == "-" else None,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    if source == "-":
                        writer = run.stdin.fileno()
                    else:
                        writer = os.open(self.path("record.fifo"), os.O_WRONLY)
                    try:
                        # A header and the start of a row, then nothing: the read waits.
                        os.write(writer, b"time,rain\n2020-01-01 00:00:00,0\n2020-01-0")
                        time.sleep(0.3)
                        self.assertIsNone(run.poll(), "waiting for the rest of the record")
                        run.send_signal(signal_number)
                        status = run.wait(timeout=5)
                    finally:
                        if source == "-":
                            run.stdin.close()
                        else:
                            os.close(writer)
                        run.stderr.close()
                    self.assertIn(status, (-signal_number, 128 + signal_number))
                    self.assertEqual(sorted(os.listdir(self.dir)), ["record.fifo"])


class PipedRecord(ImportTest):
    def test_fifo_read_to_its_end(self):
        # As <(zcat record.csv.gz) gives it: a pipe is read, not refused as
        # stormfit-batch refuses an event file that is no regular file.
        os.mkfifo(self.path("record.fifo"))
        run = subprocess.Popen([IMPORT, "--station", "0001", "--breakpoints", "record.fifo"], cwd=self.dir,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        with open(self.path("record.fifo"), "wb") as writer:
            writer.write(b"time,rain\n2020-01-01 00:00:00,0\n2020-01-01 00:15:00,1.5\n")
        stderr = run.communicate(timeout=60)[1]
        self.assertEqual(run.returncode, 0, stderr)
        self.assertIn(b"rainy days written   1 to ./0001F_2.TXT", stderr)
        self.assertEqual(self.read("0001F_2.TXT")[:40], b"    0001         2020-01-01  1.50  0.00 ")


class UnreadableStandardInput(ImportTest):
    def test_real_cause_not_an_empty_record(self):
        # Standard input open on a folder: reading it fails, and says why.
        folder = os.open(self.dir, os.O_RDONLY)
        self.addCleanup(os.close, folder)
        done = subprocess.run([IMPORT, "--station", "0001", "--breakpoints", "-"], cwd=self.dir, stdin=folder,
                              capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr),
                         (1, b"stormfit-import: cannot read standard input: Is a directory\n"))
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    unittest.main()
