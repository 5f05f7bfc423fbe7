"""Six days of a real 5-minute storm record (tests/data/import/real, with
its origin and licence) give, byte for byte, the event records that a
converter written apart from stormfit made of them, in millimetres and in
inches."""

import os
import shutil
import unittest

from import_support import ImportTest

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import", "real")
OPTIONS = ["--interval", "5", "--stamp", "end", "--absent-rows", "zero", "--time-column", "timestamp", "--amount-column", "precipitation"]


class RealRecord(ImportTest):

    def test_event_records_match_the_independent_reading(self):
        for units in ("mm", "in"):
            with self.subTest(units=units):
                self.fresh_folder()
                shutil.copy(os.path.join(DATA, "portal_2016-12-21_26.csv"), self.path("portal.csv"))
                done = self.run_import("--station", "0006", "--units", units, *OPTIONS, "portal.csv")
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                with open(os.path.join(DATA, "portal_%s.TXT" % units), "rb") as f:
                    expected = f.read()
                self.assertEqual(expected.count(b"\r\n"), 5)
                self.assertEqual(self.read("0006F_2.TXT"), expected)


if __name__ == "__main__":
    unittest.main()
