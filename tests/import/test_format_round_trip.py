"""A round trip through each layout (both forms of HPD and of CDO, DWD in
1 minute, recent and in historical runs, 5 and 10 minutes, and a generic
delimited record): event files written out as
that layout's record, then imported again, give the same event files,
values and dates, byte for byte."""

import datetime as dt
import os
import random
import unittest

from import_support import ImportTest, event_line

S = 4711


def storms(seed, days=40):
    """Rainy days of a made station: date -> {quarter-hour: hundredths}."""
    rng = random.Random(seed)
    day = dt.date(2015, 4, 1)
    result = {}
    for _ in range(days):
        day += dt.timedelta(days=rng.randrange(1, 6))
        start = rng.randrange(1, 80)
        result[day] = {k: rng.randrange(1, 150) for k in range(start, start + rng.randrange(1, 16))}
    return result


def every_day(rainy):
    first, last = min(rainy), max(rainy)
    return [first + dt.timedelta(days=i) for i in range((last - first).days + 1)]


def hpd_csv(rainy):
    head = ["STATION", "LATITUDE", "LONGITUDE", "ELEVATION", "DATE", "ELEMENT"]
    for k in range(96):
        g = "%02d%02d" % (k // 4, k % 4 * 15)
        head += [g + "Val", g + "MF", g + "QF", g + "S1", g + "S2"]
    rows = [",".join(head)]
    for day in every_day(rainy):
        values = rainy.get(day, {})
        cells = ["USC00023009", "33.4", "-112.0", "337.1", day.isoformat(), "QPCP"]
        for k in range(1, 97):
            cells += [str(values.get(k, 0)), "g" if k == 1 and not values else "", "", "", ""]
        rows.append(",".join(cells))
    return "\n".join(rows) + "\n"


def hpd_fixed(rainy):
    lines = []
    for day in every_day(rainy):
        values = rainy.get(day, {})
        line = "USC00023009" + day.strftime("%Y%m%d") + "QPCP"
        for k in range(1, 97):
            line += "%5d%1s   " % (values.get(k, 0), "g" if k == 1 and not values else " ")
        lines.append(line)
    return "\n".join(lines) + "\n"


def dsi(rainy):
    lines = []
    for day in sorted(rainy):
        groups = [(k, v) for k, v in sorted(rainy[day].items())]
        text = "15M02300901QPCPHI%04d%02d00%02d%03d" % (day.year, day.month, day.day, len(groups) + 1)
        for k, v in groups:
            text += "%02d%02d%06d  " % (k * 15 // 60, k * 15 % 60, v)
        text += "2500%06d  " % sum(rainy[day].values())
        lines.append(text)
    return "\n".join(lines) + "\n"


def cdo(rainy):
    rows = ["STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,QPCP,Measurement Flag,Quality Flag"]
    for day in sorted(rainy):
        for k, v in sorted(rainy[day].items()):
            end = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=15 * k)
            rows.append("COOP:023009,PHOENIX AZ US,337.1,33.4,-112.0,%s,%d.%02d,," %
                        (end.strftime("%Y%m%d %H:%M"), v // 100, v % 100))
    return "\n".join(rows) + "\n"


def cdo_text(rainy):
    """The text export: whole hundredths under dashed headings."""
    rows = ["STATION           DATE           QPCP     Measurement Flag Quality Flag ",
            "----------------- -------------- -------- ---------------- ------------ "]
    for day in sorted(rainy):
        for k, v in sorted(rainy[day].items()):
            end = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=15 * k)
            rows.append("%17s %-14s %-8d %-16s %-12s " % ("COOP:023009", end.strftime("%Y%m%d %H:%M"), v, "", ""))
    return "\r\n".join(rows) + "\r\n"


def dwd_ten_minutes(rainy):
    """Each quarter-hour's rain in the 10 minutes inside it: of a half-hour's
    three intervals the first lies in its first quarter-hour, the third in
    its second, and the one across the two is dry."""
    rows = ["STATIONS_ID;MESS_DATUM;  QN;RWS_DAU_10;RWS_10;RWS_IND_10;eor"]
    for day in every_day(rainy):
        values = rainy.get(day, {})
        for i in range(144):
            end = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=10 * (i + 1))
            k = {0: i // 3 * 2 + 1, 2: i // 3 * 2 + 2}.get(i % 3)
            v = values.get(k, 0) if k else 0
            rows.append("%11d;%s;    3;   0;%3d.%02d;   1;eor" % (1684, end.strftime("%Y%m%d%H%M"), v // 100, v % 100))
    return "\r\n".join(rows) + "\r\n"


def dwd_five_minutes(rainy):
    """Each quarter-hour's rain in its first 5 minutes, in mm, UTC."""
    rows = ["STATIONS_ID;MESS_DATUM;QN_5min;RS_COUNT_05;RS_IND_05;RS_05;eor"]
    for day in every_day(rainy):
        values = rainy.get(day, {})
        for i in range(288):
            k, part = i // 3 + 1, i % 3
            end = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=5 * (i + 1))
            v = values.get(k, 0) if part == 0 else 0
            rows.append("1684;%s;3;0;0;%d.%02d;eor" % (end.strftime("%Y%m%d%H%M"), v // 100, v % 100))
    return "\r\n".join(rows) + "\r\n"


def dwd_minutes(rainy):
    """The recent 1-minute layout: each quarter-hour's rain in its first
    minute, every minute a row, stamped at its end, UTC."""
    rows = ["STATIONS_ID;MESS_DATUM;QN;RS_01;RS_IND_01;eor"]
    for day in every_day(rainy):
        values = rainy.get(day, {})
        for i in range(1440):
            end = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=i + 1)
            v = values.get(i // 15 + 1, 0) if i % 15 == 0 else 0
            rows.append("1684;%s;3;%d.%02d;%d;eor" % (end.strftime("%Y%m%d%H%M"), v // 100, v % 100, v > 0))
    return "\n".join(rows) + "\n"


def dwd_minute_runs(rainy):
    """The historical 1-minute layout: a run of dry minutes from BEGINN to
    ENDE (each minute stamped at its end), then each quarter-hour's rain in
    a run of its first minute alone."""
    rows = ["STATIONS_ID;MESS_DATUM_BEGINN;MESS_DATUM_ENDE;QN;RS_01;RTH_01;RWH_01;RS_IND_01;eor"]
    days = every_day(rainy)
    minute = dt.timedelta(minutes=1)
    dry_from = dt.datetime.combine(days[0], dt.time()) + minute

    def run(first, last, v):
        rows.append("1684;%s;%s;3;%d.%02d;-999;-999;%d;eor" % (first.strftime("%Y%m%d%H%M"),
                                                              last.strftime("%Y%m%d%H%M"), v // 100, v % 100, v > 0))
    for day in days:
        for k, v in sorted(rainy.get(day, {}).items()):
            wet = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=15 * (k - 1)) + minute
            if dry_from < wet:
                run(dry_from, wet - minute, 0)
            run(wet, wet, v)
            dry_from = wet + minute
    run(dry_from, dt.datetime.combine(days[-1], dt.time()) + dt.timedelta(days=1), 0)
    return "\n".join(rows) + "\n"


def usgs(rainy):
    """15-minute rows in inches stamped on the local clock, daylight saving
    per row (EST/EDT); days are in EST."""
    lines = ["# made for a round trip", "agency_cd\tsite_no\tdatetime\ttz_cd\t1_00045\t1_00045_cd",
             "5s\t15s\t20d\t6s\t14n\t10s"]
    for day in every_day(rainy):
        values = rainy.get(day, {})
        for k in range(1, 97):
            est = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=15 * k)
            utc = est + dt.timedelta(hours=5)
            # summer time of 2015: 2015-03-08 07:00 UTC to 2015-11-01 06:00 UTC
            summer = dt.datetime(2015, 3, 8, 7) <= utc < dt.datetime(2015, 11, 1, 6)
            local = est + dt.timedelta(hours=1) if summer else est
            v = values.get(k, 0)
            lines.append("USGS\t1\t%s\t%s\t%d.%02d\tA" % (local.strftime("%Y-%m-%d %H:%M"),
                                                         "EDT" if summer else "EST", v // 100, v % 100))
    return "\n".join(lines) + "\n"


def generic(rainy):
    """A delimited record of 15-minute totals stamped at their end, rainy
    quarter-hours only."""
    rows = ["time,mm"]
    for day in sorted(rainy):
        for k, v in sorted(rainy[day].items()):
            end = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=15 * k)
            rows.append("%s,%d.%02d" % (end.strftime("%Y-%m-%d %H:%M:%S"), v // 100, v % 100))
    return "\n".join(rows) + "\n"


def ea(rainy):
    measure = "http://environment.data.gov.uk/flood-monitoring/id/measures/E1-rainfall-tipping_bucket_raingauge-t-15_min-mm"
    rows = ["dateTime,measure,value"]
    for day in every_day(rainy):
        values = rainy.get(day, {})
        for k in range(1, 97):
            end = dt.datetime.combine(day, dt.time()) + dt.timedelta(minutes=15 * k)
            v = values.get(k, 0)
            rows.append("%sZ,%s,%d.%02d" % (end.strftime("%Y-%m-%dT%H:%M:%S"), measure, v // 100, v % 100))
    return "\n".join(rows) + "\n"


# format, writer, units of the event files
LAYOUTS = [("hpd15", hpd_csv, "in"), ("hpd15", hpd_fixed, "in"), ("dsi", dsi, "in"), ("cdo", cdo, "in"),
           ("cdo", cdo_text, "in"), ("dwd", dwd_minutes, "mm"), ("dwd", dwd_minute_runs, "mm"),
           ("dwd", dwd_five_minutes, "mm"), ("dwd", dwd_ten_minutes, "mm"), ("usgs-rdb", usgs, "in"),
           ("ea", ea, "mm"), ("csv", generic, "mm")]


class FormatRoundTrip(ImportTest):

    def test_event_files_through_each_layout(self):
        for n, (name, writer, units) in enumerate(LAYOUTS):
            with self.subTest(name + " " + writer.__name__):
                self.fresh_folder()
                rainy = storms(seed=n)
                expected = b"".join(event_line(S, d.isoformat(), rainy[d]) for d in sorted(rainy))
                self.write("record", writer(rainy))
                source_units = {cdo: ["--source-units", "in"], cdo_text: ["--source-units", "hi"],
                                generic: ["--interval", "15", "--stamp", "end", "--absent-rows", "zero"]}.get(writer, [])
                done = self.run_import("--station", str(S), "--format", name, "--units", units, *source_units,
                                       "record")
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                self.assertEqual(self.read("%04dF_2.TXT" % S), expected)
                # The layout told from the file gives the same.
                done = self.run_import("--station", str(S), "--force", "--units", units, *source_units, "record")
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                if name != "csv":
                    self.assertIn("record: read as --format " + name + "\n", done.stderr.decode())
                self.assertEqual(self.read("%04dF_2.TXT" % S), expected)


if __name__ == "__main__":
    unittest.main()
