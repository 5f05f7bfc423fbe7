"""The file dialogue end to end: the station code, the existence test, the
two questions, and the end of console input."""

import os
import unittest

from e2e_support import (CRLF, END_OF_INPUT, NOT_FOUND, PROMPT, REPLACE, STOP, RunCase,
                         console_failure, event_record, events_run, saved_as,
                         two_storms, STORM_A)


class StationRun(RunCase):
    def test_two_events_and_no_result_file(self):
        self.write("1234F_2.TXT", two_storms())
        result = self.run_program(b"1234\n")
        self.assert_run(result,
                        b"PLEASE ENTER STATION ID (4 DIGIT ONLY):\r\n\r\n\r\n"
                        b"OUTPUT FILE IS SAVED AS 1234F_3.TXT\r\n"
                        b"TOTAL NUMBER OF RAINS ARE            2\r\n"
                        b"       1234           1\r\n"
                        b"       1234           2\r\n")
        self.assert_results("1234F_3.TXT", 1234, 2)

    def test_station_code_from_the_answer(self):
        # answer line, event file on disk, result file name as shown, result file on disk
        cases = [
            ("five characters: the fifth is dropped", b"12345", b"1234F_2.TXT",
             b"1234F_3.TXT", b"1234F_3.TXT"),
            ("a short code keeps its blanks in the names", b"AB", b"AB  F_2.TXT",
             b"AB  F_3.TXT", b"AB  F_3.TXT"),
            ("leading blanks leave the names", b" 12", b"12 F_2.TXT",
             b" 12 F_3.TXT", b"12 F_3.TXT"),
            ("a long line from a pipe is accepted", b"5678" + b"x" * 300, b"5678F_2.TXT",
             b"5678F_3.TXT", b"5678F_3.TXT"),
            ("a CR ends the answer early", b"12\r34", b"12  F_2.TXT",
             b"12  F_3.TXT", b"12  F_3.TXT"),
        ]
        for name, answer, event_name, shown, result_name in cases:
            with self.subTest(name):
                self.fresh_directory()
                self.write(event_name, event_record(77, STORM_A) + CRLF)
                result = self.run_program(answer + b"\n")
                self.assert_run(result, PROMPT + saved_as(shown) + events_run(77, 1))
                self.assert_results(result_name, 77, 1)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted([os.fsdecode(event_name), os.fsdecode(result_name)]))

    def test_unknown_code_asks_again_until_declined(self):
        # answer to "ENTER THE STATION ID AGAIN?": only a first character Y or y goes on
        cases = [("y", b"y", True), ("Y", b"Y", True), ("yes", b"yes", True),
                 ("n", b"n", False), ("empty line", b"", False),
                 ("leading blank", b" Y", False)]
        for name, again, goes_on in cases:
            with self.subTest(name):
                self.fresh_directory()
                self.write("1234F_2.TXT", two_storms())
                stdin = b"9999\n" + again + b"\n" + b"9998\nn\n"
                result = self.run_program(stdin)
                expected = PROMPT + NOT_FOUND + (PROMPT + NOT_FOUND if goes_on else b"") + STOP
                self.assert_run(result, expected)
                self.assertEqual(os.listdir(self.dir), ["1234F_2.TXT"])

    def test_code_holding_nul_names_no_file(self):
        # "12" exists: a name cut at the NUL would find it
        self.write("12", two_storms())
        result = self.run_program(b"12\x0034\nn\n")
        self.assert_run(result, PROMPT + NOT_FOUND + STOP)

    def test_replace_question(self):
        old = b"old results\r\n"
        cases = [("y replaces", b"y", True), ("Yes replaces", b"Yes", True),
                 ("n keeps the file", b"n", False), ("empty line keeps the file", b"", False)]
        for name, answer, replaces in cases:
            with self.subTest(name):
                self.fresh_directory()
                self.write("1234F_2.TXT", two_storms())
                self.write("1234F_3.TXT", old)
                result = self.run_program(b"1234\n" + answer + b"\n")
                shown = PROMPT + saved_as(b"1234F_3.TXT") + REPLACE
                if replaces:
                    self.assert_run(result, shown + events_run(1234, 2))
                    self.assert_results("1234F_3.TXT", 1234, 2)
                else:
                    self.assert_run(result, shown + STOP)
                    self.assertEqual(self.read("1234F_3.TXT"), old)


class ConsoleInputEnds(RunCase):
    def test_end_of_input_while_an_answer_is_awaited(self):
        # The prompt's line is ended before the read; the run's end ends it
        # again, since the failed read leaves the line open.
        cases = [
            ("closed at the station prompt", b"", PROMPT + CRLF),
            ("Ctrl+Z line at the station prompt", b"\x1a\r\n", PROMPT + CRLF),
            ("Ctrl+Z after other characters", b"12\x1a\n", PROMPT + CRLF),
            ("closed at the ask-again question", b"9999\n", PROMPT + NOT_FOUND + CRLF),
            ("closed at the replace question", b"1234\n",
             PROMPT + saved_as(b"1234F_3.TXT") + REPLACE + CRLF),
        ]
        for name, stdin, stdout in cases:
            with self.subTest(name):
                self.fresh_directory()
                self.write("1234F_2.TXT", two_storms())
                self.write("1234F_3.TXT", b"kept\r\n")
                result = self.run_program(stdin)
                self.assert_run(result, stdout, END_OF_INPUT, 1)
                self.assertEqual(self.read("1234F_3.TXT"), b"kept\r\n")

    def test_standard_input_that_cannot_be_read(self):
        fd = os.open(self.dir, os.O_RDONLY)  # reading a directory is refused
        try:
            result = self.run_program(stdin=fd)
        finally:
            os.close(fd)
        self.assert_run(result, PROMPT + CRLF,
                        console_failure(6500, b"standard input cannot be read: Is a directory"), 1)


if __name__ == "__main__":
    unittest.main()
