"""Standard input at an interactive console: a pseudo-terminal stands in for
it, while standard output and standard error stay pipes to compare."""

import os
import pty
import subprocess
import unittest

from e2e_support import (END_OF_INPUT, NOT_FOUND, PROGRAM, PROMPT, STOP, TIMEOUT, TOOLS,
                         RunCase, console_failure)

EOF_KEY = b"\x04"  # the terminal's end-of-input character, at the start of a line


class AtTerminal(RunCase):
    def run_at_terminal(self, typed, program=None, args=()):
        """Runs with a pseudo-terminal as standard input; `typed` is what
        the operator types. The echo goes to the terminal and is not kept."""
        master, slave = pty.openpty()
        try:
            process = subprocess.Popen([program or PROGRAM, *args], cwd=self.dir,
                                       stdin=slave, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
            os.close(slave)
            slave = -1
            os.write(master, typed)
            stdout, stderr = process.communicate(timeout=TIMEOUT)
        finally:
            if slave >= 0:
                os.close(slave)
            os.close(master)
        return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)

    def test_answer_length_limit(self):
        too_long = console_failure(6407, b"answer line of 131 characters; at most 130 can be typed")
        # typed, stdout, stderr, exit status
        cases = [
            ("130 characters are accepted", b"9999" + b"x" * 126 + b"\nn\n",
             PROMPT + NOT_FOUND + STOP, b"", 0),
            ("131 characters end the run", b"9999" + b"x" * 127 + b"\n", PROMPT + b"\r\n",
             too_long, 1),
            ("end of input at an answer still ends the run", EOF_KEY, PROMPT + b"\r\n",
             END_OF_INPUT, 1),
        ]
        for name, typed, stdout, stderr, status in cases:
            with self.subTest(name):
                self.fresh_directory()
                self.assert_run(self.run_at_terminal(typed), stdout, stderr, status)

    def test_end_of_input_at_a_pause_lets_the_run_go_on(self):
        if not TOOLS:
            self.skipTest("STORMFIT_TEST_TOOLS is not set")
        result = self.run_at_terminal(EOF_KEY, program=os.path.join(TOOLS, "pause_probe"))
        self.assert_run(result, b"BEFORE THE PAUSE\r\ntoo many iterations in DFPMIN\r\n"
                        b"AFTER THE PAUSE\r\n")


if __name__ == "__main__":
    unittest.main()
