"""Round trip: records made up here are imported, every day's 96 values add
up to the source's depth for that day within rounding, and the event file is
read by stormfit and, when it is built, by stormfit-batch."""

import datetime as dt
import os
import random
import subprocess
import unittest

from import_support import BATCH, CRLF, STORMFIT, TIMEOUT, ImportTest, event_line, hundredths_of

EPOCH = dt.datetime(1970, 1, 1)
DAY = 86400
QUARTER = 900


def weighing_gauge(seed):
    """Three months of 5-minute totals stamped at the end of their interval,
    in thousandths of a millimetre: storms of one to six hours on about half
    the days, some across midnight, dry rows around them, and a light drizzle
    that stays below 0.005 mm a quarter-hour on some days."""
    rng = random.Random(seed)
    amounts = {}  # end stamp (seconds) -> thousandths
    start = int((dt.datetime(2021, 5, 1) - EPOCH).total_seconds())
    for day in range(92):
        base = start + day * DAY
        for t in range(base + 300, base + DAY + 1, 3 * 3600):
            amounts[t] = 0
        roll = rng.random()
        if roll < 0.5:
            first = base + rng.randrange(0, 288) * 300 + 300
            for i in range(rng.randrange(12, 73)):
                amounts[first + i * 300] = rng.randrange(0, 3001)
        elif roll < 0.6:
            first = base + rng.randrange(0, 200) * 300 + 300
            for i in range(6):
                amounts[first + i * 900] = 4 if i % 2 else 1
    return sorted(amounts.items())


def stamp(seconds):
    return (EPOCH + dt.timedelta(seconds=seconds)).strftime("%Y-%m-%d %H:%M:%S")


class RoundTrip(ImportTest):

    def stormfit_reads(self, folder, station, count):
        """stormfit fits every day of the event file; returns its result file."""
        if not STORMFIT:
            self.fail("STORMFIT is not set: run the tests through ctest")
        done = subprocess.run([STORMFIT], cwd=folder, input=b"%s\n" % station.encode(), capture_output=True,
                              timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(done.stderr, b"", "no warning from the reader")
        self.assertIn(b"TOTAL NUMBER OF RAINS ARE  %11d\r\n" % count, done.stdout)
        with open(os.path.join(folder, station + "F_3.TXT"), "rb") as f:
            result = f.read().split(CRLF)
        self.assertEqual(result[1], b"  T_RAINS%9d" % count)
        self.assertEqual(len(result), 3 + count + 1)
        for k, line in enumerate(result[3:-1], start=1):
            self.assertEqual(int(line[:9]), k)
        return CRLF.join(result)

    def batch_reads(self, event_file, stormfit_result):
        """stormfit-batch writes the same result file as stormfit."""
        out = self.path("batch")
        os.mkdir(out)
        done = subprocess.run([BATCH, "--out", out, event_file], capture_output=True, timeout=TIMEOUT,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        name = os.path.basename(event_file).replace("F_2.TXT", "F_3.TXT")
        with open(os.path.join(out, name), "rb") as f:
            self.assertEqual(f.read(), stormfit_result)

    def test_five_minute_weighing_gauge(self):
        self.assertTrue(self.five_minute_weighing_gauge())

    def test_five_minute_weighing_gauge_by_batch(self):
        if not BATCH:
            self.skipTest("stormfit-batch is not built: its part of the round trip is not run")
        self.batch_reads(self.path("0815F_2.TXT"), self.five_minute_weighing_gauge())

    def test_breakpoints_in_inches_with_days_at_another_offset(self):
        self.assertTrue(self.breakpoints_in_inches())

    def test_breakpoints_in_inches_with_days_at_another_offset_by_batch(self):
        if not BATCH:
            self.skipTest("stormfit-batch is not built: its part of the round trip is not run")
        self.batch_reads(self.path("0005F_2.TXT"), self.breakpoints_in_inches())

    def five_minute_weighing_gauge(self):
        """Imports the gauge, checks the event file and has stormfit read it;
        returns stormfit's result file."""
        rows = weighing_gauge(seed=8)
        self.write("gauge.csv", "time,rain_mm\n" + "".join(
            "%s,%d.%03d\n" % (stamp(t), a // 1000, a % 1000) for t, a in rows))
        done = self.run_import("--station", "0815", "--interval", "5", "--stamp", "end", "--absent-rows", "zero", "gauge.csv")
        self.assertEqual(done.returncode, 0, done.stderr.decode())

        # The quarter-hour totals in exact thousandths, each rounded half up.
        quarters, depth = {}, {}
        for t, a in rows:
            start = t - 300
            quarters[start // QUARTER] = quarters.get(start // QUARTER, 0) + a
            depth[start // DAY] = depth.get(start // DAY, 0) + a
        days = {}
        for q, a in quarters.items():
            if (a + 5) // 10 > 0:
                days.setdefault(q // 96, {})[q % 96 + 1] = (a + 5) // 10
        expected = [event_line(815, (EPOCH + dt.timedelta(days=d)).strftime("%Y-%m-%d"), days[d])
                    for d in sorted(days)]
        self.assertGreater(len(expected), 40)
        lines = [line + CRLF for line in self.read("0815F_2.TXT").split(CRLF)[:-1]]
        self.assertEqual(lines, expected)

        # Each day's values add up to its depth within 0.005 mm a quarter-hour with rain.
        for line in lines:
            d = (dt.date.fromisoformat(line[17:27].decode()) - EPOCH.date()).days
            rainy = sum(1 for q, a in quarters.items() if q // 96 == d and a > 0)
            self.assertLessEqual(abs(sum(hundredths_of(line)) * 10 - depth[d]), 5 * rainy, line[17:27])

        return self.stormfit_reads(self.dir, "0815", len(lines))

    def breakpoints_in_inches(self):
        """Storms as breakpoints in UTC, depths in inches, days formed at
        UTC-05:00, written in millimetres; returns stormfit's result file."""
        rng = random.Random(5)
        t = int((dt.datetime(2010, 3, 1) - EPOCH).total_seconds())
        rows = []
        for _ in range(60):
            t += rng.randrange(6, 60) * 3600
            rows.append((t, 0.0))
            for _ in range(rng.randrange(2, 12)):
                t += rng.randrange(1, 90) * 60
                rows.append((t, rng.randrange(1, 40) / 100))
        self.write("kmqe.csv", "DT_1,PRECIP\n" + "".join(
            "%sZ,%.2f\n" % (stamp(s).replace(" ", "T"), a) for s, a in rows))
        done = self.run_import("--station", "0005", "--breakpoints", "--time-format", "%Y-%m-%dT%H:%M:%S%z",
                               "--day-zone", "-05:00", "--source-units", "in", "kmqe.csv")
        self.assertEqual(done.returncode, 0, done.stderr.decode())

        # Each depth spread over its span; the source depth of every day and
        # its quarter-hours with rain, in millimetres at UTC-05:00.
        depth, rainy = {}, {}
        for (a, _), (b, inches) in zip(rows, rows[1:]):
            if inches == 0:
                continue
            a, b = a - 5 * 3600, b - 5 * 3600
            for d in range(a // DAY, (b - 1) // DAY + 1):
                overlap = min(b, (d + 1) * DAY) - max(a, d * DAY)
                depth[d] = depth.get(d, 0.0) + inches * 25.4 * overlap / (b - a)
            for q in range(a // QUARTER, (b - 1) // QUARTER + 1):
                rainy.setdefault(q // 96, set()).add(q)
        lines = [line + CRLF for line in self.read("0005F_2.TXT").split(CRLF)[:-1]]
        self.assertGreater(len(lines), 40)
        for line in lines:
            d = (dt.date.fromisoformat(line[17:27].decode()) - EPOCH.date()).days
            self.assertLessEqual(abs(sum(hundredths_of(line)) / 100 - depth[d]), 0.005 * len(rainy[d]) + 1e-9,
                                 line[17:27])
        written = {(dt.date.fromisoformat(line[17:27].decode()) - EPOCH.date()).days for line in lines}
        # Days left out are those whose every quarter-hour rounds to zero.
        for d in set(depth) - written:
            self.assertLess(depth[d], 0.005 * len(rainy[d]), d)

        return self.stormfit_reads(self.dir, "0005", len(lines))


if __name__ == "__main__":
    unittest.main()
