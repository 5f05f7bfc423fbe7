"""A result file that is a FIFO or a device (an opening failure: the name is
asked for again), a write cut short by a size limit (the file ends with the
last whole record), and a read-only result file reported with its real
cause."""

import os
import resource
import shutil
import signal
import stat
import subprocess
import unittest

from e2e_support import (OPENING_FAILED, PROGRAM, PROMPT, REPLACE, RunCase, ask_name, events_run,
                         saved_as, two_storms)

CRLF = b"\r\n"


def open_failure(name, message):
    return b"\r\nrun-time error F6416: OPEN(%s)\r\n- %s\r\n" % (name, message)


class ResultFileNotRegular(RunCase):
    def make_special(self, kind, name):
        if kind == "FIFO":
            os.mkfifo(self.path(name))
        else:
            os.symlink("/dev/null", self.path(name))

    def test_dialogue_takes_it_as_an_opening_failure(self):
        # The fallback then asks for the result file's name at its first write.
        for kind in ("FIFO", "device"):
            with self.subTest(kind):
                self.fresh_directory()
                self.write("1234F_2.TXT", two_storms())
                self.make_special(kind, "1234F_3.TXT")
                result = self.run_program(b"1234\ny\nresults.txt\n")
                self.assert_run(result, PROMPT + saved_as(b"1234F_3.TXT") + REPLACE + OPENING_FAILED +
                                ask_name(12) + events_run(1234, 2))
                self.assert_results("results.txt", 1234, 2)

    def test_fallback_name_that_is_not_a_regular_file(self):
        for kind in ("FIFO", "device"):
            with self.subTest(kind):
                self.fresh_directory()
                self.write("1234F_2.TXT", two_storms())
                self.make_special(kind, "1234F_3.TXT")
                self.make_special(kind, "other")
                result = self.run_program(b"1234\ny\n", args=["other"])
                self.assert_run(result, PROMPT + saved_as(b"1234F_3.TXT") + REPLACE + OPENING_FAILED,
                                open_failure(b"other", b'cannot open "other" as the result file: '
                                             b"it is not a regular file"), 1)


class ShortWrite(RunCase):
    def test_file_ends_with_the_last_whole_record(self):
        self.write("1234F_2.TXT", two_storms())
        complete = self.run_program(b"1234\n")
        self.assertEqual(complete.returncode, 0, complete.stderr)
        expected = self.read("1234F_3.TXT")
        lines = expected.split(CRLF)
        whole = len(CRLF.join(lines[:4]) + CRLF)  # the header and the first event
        for limit in (whole - 1, whole, whole + 20):
            with self.subTest(limit=limit):
                os.remove(self.path("1234F_3.TXT"))

                def limited():
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

                result = subprocess.run([PROGRAM], cwd=self.dir, input=b"1234\n", capture_output=True,
                                        timeout=60, preexec_fn=limited)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertRegex(result.stderr, rb"^\r\nrun-time error F642[12]: WRITE\(1234F_3.TXT\)\r\n"
                                                rb"- .* writing record \d: File too large\r\n$")
                written = self.read("1234F_3.TXT")
                self.assertTrue(expected.startswith(written))
                self.assertTrue(written.endswith(CRLF))
                self.assertEqual(written.count(CRLF), 3 if limit < whole else 4)


@unittest.skipUnless(os.geteuid() != 0 or shutil.which("setpriv"), "needs setpriv to drop root")
class ReadOnlyResultFile(RunCase):
    def test_real_cause_reported(self):
        self.write("1234F_2.TXT", two_storms())
        self.write("1234F_3.TXT", b"old results\r\n")
        os.chmod(self.path("1234F_3.TXT"), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        command = [PROGRAM]
        if os.geteuid() == 0:
            # Root writes any file: run as an ordinary user that owns the folder.
            for name in (self.dir, self.path("1234F_2.TXT"), self.path("1234F_3.TXT")):
                os.chown(name, 65534, 65534)
            command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", PROGRAM]
        result = self.run_program(b"1234\ny\n", program=command[0], args=command[1:])
        self.assert_run(result, PROMPT + saved_as(b"1234F_3.TXT") + REPLACE,
                        b"\r\nrun-time error F6421: WRITE(1234F_3.TXT)\r\n"
                        b"- write refused writing record 1: Permission denied\r\n", 1)
        self.assertEqual(self.read("1234F_3.TXT"), b"old results\r\n")


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"), "needs root to mount a file system")
class ReadOnlyFileSystem(RunCase):
    def test_real_cause_reported(self):
        # A file system of its own, mounted read-only in a mount namespace
        # that ends with the run.
        self.write("1234F_2.TXT", two_storms())
        self.write("1234F_3.TXT", b"old results\r\n")
        os.mkdir(self.path("ro"))
        script = ('mount -t tmpfs tmpfs ro && cp 1234F_2.TXT 1234F_3.TXT ro && mount -o remount,ro ro && '
                  'cd ro && printf "1234\\ny\\n" | "$0"')
        done = subprocess.run(["unshare", "-m", "sh", "-c", script, PROGRAM], cwd=self.dir,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if b"mount:" in done.stderr or b"unshare:" in done.stderr:
            self.skipTest("no read-only file system to be had: " + done.stderr.decode(errors="replace"))
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (1, PROMPT + saved_as(b"1234F_3.TXT") + REPLACE,
                          b"\r\nrun-time error F6421: WRITE(1234F_3.TXT)\r\n"
                          b"- write refused writing record 1: Read-only file system\r\n"))


if __name__ == "__main__":
    unittest.main()
