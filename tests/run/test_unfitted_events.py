"""Events with nothing to fit get their first estimates within the bounds,
so the run never hangs or traps and every event has its record."""

import unittest

from e2e_support import CRLF, STORM_B, RunCase, event_record, events_run, header, saved_as, PROMPT


class UnfittedEvents(RunCase):
    def test_each_event_has_a_record_and_the_run_ends_normally(self):
        lines = [
            event_record(1234, STORM_B),                                 # a storm, fitted
            event_record(1234),                                          # all zero
            event_record(1234, value_fields={k: "-9.99" for k in range(1, 97)}),  # missing-value flags
            event_record(1234, [(20, 200), (21, -200)]),                 # values that cancel
            event_record(1234, value_fields={41: " 1E-5"}),              # a lone tiny value
        ]
        # The empty line after the last line end is one more event, of zeros.
        self.write("1234F_2.TXT", CRLF.join(lines) + CRLF + CRLF)
        result = self.run_program(b"1234\n")
        self.assert_run(result, PROMPT + saved_as(b"1234F_3.TXT") + events_run(1234, 6))
        records = self.read("1234F_3.TXT")[len(header(1234, 6)):].split(CRLF)
        self.assertEqual(records[1:6], [
            b"        2    15.00      .01    15.00    .0000",
            b"        3    15.00      .01   712.50    .0000",
            b"        4   292.50      .01    15.00   2.0000",
            b"        5   607.50      .01    15.00    .0000",
            b"        6    15.00      .01    15.00    .0000",
        ])


if __name__ == "__main__":
    unittest.main()
