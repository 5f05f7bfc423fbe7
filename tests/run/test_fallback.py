"""A data file that is not open when it is first used: its name comes from
the next command-line argument or from the "UNIT 11? " prompt."""

import os
import unittest

from e2e_support import (END_OF_INPUT, OPENING_FAILED, PROMPT, REPLACE, RunCase, ask_name,
                         events_run, saved_as, two_storms)


def open_failure(name, message):
    return b"\r\nrun-time error F6416: OPEN(%s)\r\n- %s\r\n" % (name, message)


class Fallback(RunCase):
    def setUp(self):
        super().setUp()
        self.make_files()

    def make_files(self):
        # A directory of the event file's name exists but cannot be opened,
        # so the dialogue leaves both files unopened.
        os.mkdir(self.path("1234F_2.TXT"))
        self.write("events.txt", two_storms(4321))

    def test_names_for_both_files(self):
        # arguments, console input, stdout after the dialogue's opening failure
        cases = [
            ("both from arguments", ["events.txt", "results.txt"], b"", b""),
            ("both from the prompt, blanks around a name removed", [],
             b"events.txt\n  results.txt  \n", ask_name(11) + ask_name(12)),
            ("argument, then the prompt asked again while the answer is blank",
             ["events.txt"], b"\n   \nresults.txt\n", ask_name(12) * 3),
            ("a blank argument gives no name: it is asked for", ["  ", "results.txt"],
             b"events.txt\n", ask_name(11)),
        ]
        for name, args, answers, prompts in cases:
            with self.subTest(name):
                self.fresh_directory()
                self.make_files()
                result = self.run_program(b"1234\n" + answers, args)
                self.assert_run(result, PROMPT + OPENING_FAILED + prompts + events_run(4321, 2))
                self.assert_results("results.txt", 4321, 2)

    def test_failing_fallback_openings(self):
        # arguments, console input, stdout, stderr
        cases = [
            ("end of input at the prompt", [], b"", PROMPT + OPENING_FAILED + ask_name(11),
             END_OF_INPUT),
            ("an event file that does not exist", ["missing.txt"], b"",
             PROMPT + OPENING_FAILED,
             open_failure(b"missing.txt", b'cannot open "missing.txt" as the event file: '
                          b"No such file or directory")),
            ("a result file that is the event file", ["events.txt", "events.txt"], b"",
             PROMPT + OPENING_FAILED,
             open_failure(b"events.txt", b'cannot open "events.txt" as the result file: '
                          b"it is the event file, which is being read")),
            ("a result file linked to the event file, named at the prompt",
             ["events.txt"], b"link.txt\n", PROMPT + OPENING_FAILED + ask_name(12),
             open_failure(b"link.txt", b'cannot open "link.txt" as the result file: '
                          b"it is the event file, which is being read")),
        ]
        for name, args, answers, stdout, stderr in cases:
            with self.subTest(name):
                self.fresh_directory()
                self.make_files()
                os.symlink("events.txt", self.path("link.txt"))
                result = self.run_program(b"1234\n" + answers, args)
                self.assert_run(result, stdout, stderr, 1)
                self.assertEqual(self.read("events.txt"), two_storms(4321))


class ResultFileIsTheEventFile(RunCase):
    def test_dialogue_refuses_to_write_into_the_event_file(self):
        # The result file's name links to the event file: its opening fails,
        # and the name is asked for when the first record is written.
        self.write("1234F_2.TXT", two_storms())
        os.symlink("1234F_2.TXT", self.path("1234F_3.TXT"))
        result = self.run_program(b"1234\ny\nresults.txt\n")
        self.assert_run(result, PROMPT + saved_as(b"1234F_3.TXT") + REPLACE + OPENING_FAILED +
                        ask_name(12) + events_run(1234, 2))
        self.assertEqual(self.read("1234F_2.TXT"), two_storms())
        self.assert_results("results.txt", 1234, 2)


if __name__ == "__main__":
    unittest.main()
