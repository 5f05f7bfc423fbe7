"""The floating-point trap and the pause, through the small programs in
tests/tools that call the console layer directly."""

import os
import stat
import unittest

from e2e_support import END_OF_INPUT, TOOLS, RunCase

PAUSE_MESSAGE = b"too many iterations in DFPMIN"
BEFORE_PAUSE = b"BEFORE THE PAUSE\r\n" + PAUSE_MESSAGE + b"\r\n"
AFTER_PAUSE = b"AFTER THE PAUSE\r\n"


def math_failure(number, what):
    return b"\r\nrun-time error M%d: MATH\r\n- floating-point error: %s\r\n" % (number, what)


class ToolCase(RunCase):
    def setUp(self):
        super().setUp()
        if not TOOLS:
            self.skipTest("STORMFIT_TEST_TOOLS is not set")

    def tool(self, name):
        return os.path.join(TOOLS, name)


class FloatingPointTrap(ToolCase):
    def test_faults_end_the_run_with_their_report(self):
        # fault, stdout, stderr, exit status; the open console line is ended
        cases = [
            ("divide", b"BEFORE THE FAULT\r\n", math_failure(6103, b"divide by zero"), 1),
            ("invalid", b"BEFORE THE FAULT\r\n", math_failure(6101, b"invalid"), 1),
            ("overflow", b"BEFORE THE FAULT\r\n", math_failure(6104, b"overflow"), 1),
            ("store", b"BEFORE THE FAULT\r\n", math_failure(6104, b"overflow"), 1),
            ("underflow", b"BEFORE THE FAULT\r\nNO TRAP\r\n", b"", 0),
        ]
        for fault, stdout, stderr, status in cases:
            with self.subTest(fault):
                result = self.run_program(program=self.tool("fp_fault"), args=[fault])
                self.assert_run(result, stdout, stderr, status)


class Pause(ToolCase):
    def setUp(self):
        super().setUp()
        self.add_commands()

    def add_commands(self):
        # "x" is a command of one character, found along PATH, that leaves a mark.
        script = self.path("x")
        self.write("x", b"#!/bin/sh\ntouch marker\n")
        os.chmod(script, stat.S_IRWXU)
        self.env = dict(os.environ, PATH=self.dir + os.pathsep + os.environ.get("PATH", ""),
                        PAUSE_PROBE="from the environment")

    def pause(self, reply):
        return self.run_program(reply, program=self.tool("pause_probe"), env=self.env)

    def test_replies(self):
        long_name = "n" * 130
        # reply, what the command prints, files the command leaves
        cases = [
            ("a command runs", b"touch marker\n", b"", ["marker"]),
            ("trailing blanks and tabs are removed", b"touch marker \t \n", b"", ["marker"]),
            ("two characters are run", b"x;\n", b"", ["marker"]),
            ("one character is not run", b"x\n", b"", []),
            ("one character and blanks are not run", b"x   \n", b"", []),
            ("blanks are not run", b"   \n", b"", []),
            ("an empty reply", b"\n", b"", []),
            ("a CR ends the reply", b"touch marker\rtouch other\n", b"", ["marker"]),
            ("126 characters are used", b"touch %s\n" % long_name.encode(), b"",
             [long_name[:120]]),
            ("the command sees the environment, its output comes in order",
             b'printf "%s\\n" "$PAUSE_PROBE"\n', b"from the environment\n", []),
            ("a failing command is not reported", b"exit 3\n", b"", []),
        ]
        for name, reply, printed, left in cases:
            with self.subTest(name):
                self.fresh_directory()
                self.add_commands()
                result = self.pause(reply)
                self.assert_run(result, BEFORE_PAUSE + printed + AFTER_PAUSE)
                self.assertEqual(sorted(set(os.listdir(self.dir)) - {"x"}), sorted(left))

    def test_a_reply_line_ends_at_lf_at_cr_or_at_cr_lf(self):
        pause_text = b"too many iterations in DFPMIN\r\n"
        for name, replies in [("CR", b"touch one\rtouch two\r"), ("CR LF", b"touch one\r\ntouch two\r\n"),
                              ("LF", b"touch one\ntouch two\n"), ("an empty CR line", b"\rtouch two\n")]:
            with self.subTest(name):
                self.fresh_directory()
                self.add_commands()
                result = self.run_program(replies, args=["too many iterations in DFPMIN", "2"],
                                          program=self.tool("pause_probe"), env=self.env)
                self.assert_run(result, b"BEFORE THE PAUSE\r\n" + pause_text * 2 + b"AFTER THE PAUSE\r\n")
                expected = ["two"] if name == "an empty CR line" else ["one", "two"]
                self.assertEqual(sorted(set(os.listdir(self.dir)) - {"x"}), expected)

    def test_end_of_input_from_a_pipe(self):
        result = self.pause(b"")
        self.assert_run(result, BEFORE_PAUSE, END_OF_INPUT, 1)


if __name__ == "__main__":
    unittest.main()
