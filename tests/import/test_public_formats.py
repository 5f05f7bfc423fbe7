"""The layouts data centres publish, each read as published from a small
file made to its layout: quarter-hour values, flags, missing values, an
accumulation, a gap, a daylight-saving change; with the event lines each
must give and the days each must leave out."""

import datetime as dt
import os
import shutil
import unittest

from import_support import ImportTest, event_line

S = 4711
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import", "formats")


def hpd_slots(day_values):
    """96 (value, MF, QF) of one HPD day: `day_values` maps a quarter-hour
    (1 to 96) to (hundredths, MF, QF); the others are 0."""
    return [day_values.get(k, (0, "", "")) for k in range(1, 97)]


# One HPD 15-minute station: a rainy day with a trace, a day with an
# accumulation, a day with a missing value, an absent day, a rainy day, a
# day with a deleted value.
HPD_DAYS = [
    ("2014-03-01", {1: (5, "", ""), 2: (12, "", ""), 3: (0, "T", "")}),
    ("2014-03-02", {5: (0, "a", ""), 6: (0, ".", ""), 7: (30, "A", "A"), 20: (4, "", "")}),
    ("2014-03-03", {49: (-9999, "", "M"), 50: (7, "", "")}),
    ("2014-03-05", {96: (10, "", "")}),
    ("2014-03-06", {10: (3, "", "D"), 11: (4, "", "")}),  # a deleted value
]
HPD_WRITTEN = [("2014-03-01", {1: 5, 2: 12}), ("2014-03-05", {96: 10})]


def hpd_csv(days=HPD_DAYS, partial=()):
    """`partial`: the dates whose daily sum is flagged partial (DlySumQF P)."""
    groups = ["%02d%02d" % (k // 4, k % 4 * 15) for k in range(96)]
    head = ["STATION", "LATITUDE", "LONGITUDE", "ELEVATION", "DATE", "ELEMENT"]
    for g in groups:
        head += [g + "Val", g + "MF", g + "QF", g + "S1", g + "S2"]
    head += ["DlySum", "DlySumMF", "DlySumQF", "DlySumS1", "DlySumS2"]
    rows = [",".join(head)]
    for date, values in days:
        cells = ["USC00023009", "33.4", "-112.0", "337.1", date, "QPCP"]
        for v, mf, qf in hpd_slots(values):
            cells += [str(v), mf, qf, "", ""]
        cells += [str(sum(v for v, _, _ in values.values() if v > 0)), "", "P" if date in partial else "", "", ""]
        rows.append(",".join(cells))
    return "\n".join(rows) + "\n"


def hpd_fixed():
    lines = []
    for date, values in HPD_DAYS:
        line = "USC00023009" + date.replace("-", "") + "QPCP"
        for v, mf, qf in hpd_slots(values):
            line += "%5d%1s%1s  " % (v, mf or " ", qf or " ")
        lines.append(line)
    return "\n".join(lines) + "\n"


def dsi_line(element, units, date, groups):
    """One DSI station-day: groups are (HHMM, value, flag 1, flag 2)."""
    y, m, d = date.split("-")
    text = "15M%s%s%s%s%s%s00%s%03d" % ("023009", "01", element, units, y, m, d, len(groups))
    for hhmm, value, f1, f2 in groups:
        text += "%s%06d%1s%1s" % (hhmm, value, f1, f2)
    return text


# A rainy day (its 2500 group is the daily total), an accumulation, a
# missing period, a missing value, a trace beside rain, a deleted period.
DSI = "\n".join([
    dsi_line("QPCP", "HI", "2012-07-01", [("0015", 5, "", ""), ("0100", 10, "", ""), ("2400", 3, "", ""),
                                          ("2500", 18, "", "")]),
    dsi_line("QPCP", "HI", "2012-07-02", [("0300", 0, "a", ""), ("0500", 20, "A", ""), ("2500", 20, "", "")]),
    dsi_line("QPCP", "HI", "2012-07-03", [("1000", 0, "[", ""), ("1200", 0, "]", ""), ("1300", 2, "", "")]),
    dsi_line("QPCP", "HI", "2012-07-04", [("1215", 99999, "M", ""), ("1230", 4, "", "")]),
    dsi_line("QPCP", "HI", "2012-07-05", [("0615", 1, "T", ""), ("0630", 8, "", "")]),
    dsi_line("QPCP", "HI", "2012-07-06", [("0800", 0, "{", ""), ("0900", 0, "}", ""), ("1000", 6, "", "")]),
]) + "\n"
DSI_WRITTEN = [("2012-07-01", {1: 5, 4: 10, 96: 3}), ("2012-07-05", {26: 8})]

CDO_ROWS = [  # date and time (end of the quarter-hour), value, measurement flag, quality flag
    ("20100501 00:15", "0.05", "", ""),
    ("20100501 13:00", "0.12", "", ""),
    ("20100502 00:00", "0.02", "", ""),  # the last quarter-hour of May 1
    ("20100503 08:00", "99999", "M", ""),
    ("20100503 09:00", "0.03", "", ""),
    ("20100504 10:15", "0.00", "a", ""),
    ("20100504 11:00", "0.40", "A", ""),
    ("20100506 06:45", "0.00", "T", ""),
    ("20100506 07:00", "0.01", "", ""),
]
CDO_WRITTEN = [("2010-05-01", {1: 5, 52: 12, 96: 2}), ("2010-05-06", {28: 1})]


def cdo_csv(cdo_rows=CDO_ROWS):
    rows = ["STATION,STATION_NAME,ELEVATION,LATITUDE,LONGITUDE,DATE,QPCP,Measurement Flag,Quality Flag"]
    for date, value, mf, qf in cdo_rows:
        rows.append("COOP:310301,ASHEVILLE NC US,682.8,35.6,-82.5,%s,%s,%s,%s" % (date, value, mf, qf))
    return "\n".join(rows) + "\n"


def cdo_text():
    return cdo_text_of(CDO_ROWS)


def cdo_text_of(cdo_rows):
    rows = ["STATION           DATE           QPCP     Measurement Flag Quality Flag ",
            "----------------- -------------- -------- ---------------- ------------ "]
    for date, value, mf, qf in cdo_rows:
        rows.append("%17s %-14s %-8s %-16s %-12s " % ("COOP:310301", date, value, mf, qf))
    return "\r\n".join(rows) + "\r\n"


def dwd_ten_minutes():
    """Two UTC days of 10-minute rows with rain in two intervals and a
    two-hour outage (no rows) on the second day."""
    rows = ["STATIONS_ID;MESS_DATUM;  QN;RWS_DAU_10;RWS_10;RWS_IND_10;eor"]
    t = dt.datetime(2021, 6, 1, 0, 10)
    while t <= dt.datetime(2021, 6, 3):
        v = {dt.datetime(2021, 6, 1, 10, 10): 1.2, dt.datetime(2021, 6, 1, 10, 20): 0.3,
             dt.datetime(2021, 6, 2, 18, 0): 2.0}.get(t, 0.0)
        if not (dt.datetime(2021, 6, 2, 12) < t <= dt.datetime(2021, 6, 2, 14)):
            rows.append("       1684;%s;    3;   0;%6.2f;   1;eor" % (t.strftime("%Y%m%d%H%M"), v))
        t += dt.timedelta(minutes=10)
    return "\r\n".join(rows) + "\r\n"


def dwd_five_minutes_pre_2000():
    """5-minute rows of 1999, stamped in central European time: 00:05 of
    1999-07-02 is 23:05 UTC of 1999-07-01. A -999 is missing."""
    rows = ["STATIONS_ID;MESS_DATUM;QN_5min;RS_COUNT_05;RS_IND_05;RS_05;eor"]
    t = dt.datetime(1999, 7, 1, 1, 5)
    while t <= dt.datetime(1999, 7, 3, 1, 0):
        v = {dt.datetime(1999, 7, 2, 0, 5): "0.40", dt.datetime(1999, 7, 2, 12, 0): "-999"}.get(t, "0.00")
        rows.append("1684;%s;1;0;0;%s;eor" % (t.strftime("%Y%m%d%H%M"), v))
        t += dt.timedelta(minutes=5)
    return "\n".join(rows) + "\n"


def dwd_minute_runs():
    """Historical 1-minute runs, each minute stamped at its end: 0.01 mm in
    each minute from 10:00 to 10:20."""
    rows = ["STATIONS_ID;MESS_DATUM_BEGINN;MESS_DATUM_ENDE;QN;RS_01;RTH_01;RWH_01;RS_IND_01;eor",
            "1684;202106010001;202106011000;3;0.00;-999;-999;0;eor",
            "1684;202106011001;202106011020;3;0.01;-999;-999;1;eor",
            "1684;202106011021;202106020000;3;0.00;-999;-999;0;eor"]
    return "\n".join(rows) + "\n"


def dwd_minutes_recent():
    """Recent 1-minute rows of two UTC days: 0.10 mm in each of three
    minutes, a -999 on the second day."""
    rows = ["STATIONS_ID;MESS_DATUM;QN;RS_01;RS_IND_01;eor"]
    t = dt.datetime(2021, 6, 1, 0, 1)
    while t <= dt.datetime(2021, 6, 3):
        v = "0.10" if dt.datetime(2021, 6, 1, 10, 1) <= t <= dt.datetime(2021, 6, 1, 10, 3) else "0.00"
        if t == dt.datetime(2021, 6, 2, 5, 0):
            v = "-999"
        rows.append("   1684;%s;    3;%6s;   %d;eor" % (t.strftime("%Y%m%d%H%M"), v, v == "0.10"))
        t += dt.timedelta(minutes=1)
    return "\n".join(rows) + "\n"


def usgs_rdb():
    """15-minute rows on the day daylight saving ends (2010-11-07): the
    clock goes from 01:59 EDT back to 01:00 EST. Days are in EST."""
    lines = ["# U.S. Geological Survey", "# Data provided for site 354057080362545",
             "agency_cd\tsite_no\tdatetime\ttz_cd\t36152_00045\t36152_00045_cd", "5s\t15s\t20d\t6s\t14n\t10s"]
    utc = dt.datetime(2010, 11, 7, 5, 15)  # 00:15 EST
    while utc <= dt.datetime(2010, 11, 9, 5, 0):
        edt = utc < dt.datetime(2010, 11, 7, 6, 0)
        local = utc - dt.timedelta(hours=4 if edt else 5)
        value, code = "0.00", "A"
        if utc == dt.datetime(2010, 11, 7, 5, 30):
            value = "0.05"  # 01:30 EDT, the quarter-hour 00:15-00:30 EST
        if utc == dt.datetime(2010, 11, 7, 6, 30):
            value = "0.07"  # 01:30 EST
        if utc == dt.datetime(2010, 11, 8, 12, 0):
            value, code = "", "Eqp"
        lines.append("USGS\t354057080362545\t%s\t%s\t%s\t%s" % (local.strftime("%Y-%m-%d %H:%M"),
                                                                "EDT" if edt else "EST", value, code))
        utc += dt.timedelta(minutes=15)
    return "\n".join(lines) + "\n"


def usgs_rdb_spring():
    """15-minute rows on the day daylight saving begins (2015-03-08): the
    clock goes from 01:45 EST to 03:00 EDT, which is 02:00 EST."""
    lines = ["agency_cd\tsite_no\tdatetime\ttz_cd\t1_00045\t1_00045_cd", "5s\t15s\t20d\t6s\t14n\t10s"]
    utc = dt.datetime(2015, 3, 8, 5, 15)  # 00:15 EST
    while utc <= dt.datetime(2015, 3, 9, 5, 0):
        edt = utc > dt.datetime(2015, 3, 8, 7, 0)
        local = utc - dt.timedelta(hours=4 if edt else 5)
        value = {dt.datetime(2015, 3, 8, 7, 0): "0.03", dt.datetime(2015, 3, 8, 7, 15): "0.04"}.get(utc, "0.00")
        lines.append("USGS\t1\t%s\t%s\t%s\tA" % (local.strftime("%Y-%m-%d %H:%M"), "EDT" if edt else "EST", value))
        utc += dt.timedelta(minutes=15)
    return "\n".join(lines) + "\n"


def ea_readings():
    measure = ("http://environment.data.gov.uk/flood-monitoring/id/measures/"
               "E7050-rainfall-tipping_bucket_raingauge-t-15_min-mm")
    rows = ["dateTime,measure,value"]
    t = dt.datetime(2024, 1, 5, 0, 15)
    while t <= dt.datetime(2024, 1, 7):
        value = {dt.datetime(2024, 1, 5, 9, 15): "0.4", dt.datetime(2024, 1, 5, 9, 30): "3.40|3.41"}.get(t, "0")
        if t != dt.datetime(2024, 1, 6, 3, 0):
            rows.append("%sZ,%s,%s" % (t.strftime("%Y-%m-%dT%H:%M:%S"), measure, value))
        t += dt.timedelta(minutes=15)
    rows.append("2024-01-05T09:15:00Z,http://environment.data.gov.uk/flood-monitoring/id/measures/"
                "E7050-level-stage-i-15_min-m,0.52")
    return "\n".join(rows) + "\n"


# name, file name, content, options, expected lines, words in the summary
CASES = [
    ("HPD 15-minute CSV", "USC00023009.15m.csv", hpd_csv(), ["--units", "in"], HPD_WRITTEN,
     ["read as --format hpd15", "days left out        4: 0 dry, 0 trace only", "4 with missing values",
      "gaps                 1 without rows (longest 1 d 00:00), on 1 day",
      "note                 1 accumulated total (a span's rain without its course in time) on 1 day, counted "
      "with missing values"]),
    ("HPD 15-minute fixed width", "USC00023009.15m", hpd_fixed(), ["--units", "in"], HPD_WRITTEN,
     ["read as --format hpd15", "layout               NOAA NCEI HPD 15-minute fixed width, station USC00023009"]),
    ("DSI-3260", "3260dat.txt", DSI, ["--units", "in"], DSI_WRITTEN,
     ["read as --format dsi", "days read            6", "4 with missing values"]),
    ("CDO CSV", "cdo.csv", cdo_csv(), ["--units", "in"], CDO_WRITTEN,
     ["read as --format cdo", "amounts taken as inches", "2 with missing values"]),
    ("CDO text", "cdo.txt", cdo_text(), ["--units", "in"], CDO_WRITTEN,
     ["read as --format cdo", "2 with missing values"]),
    ("DWD 10-minute, a two-hour outage", "produkt_zehn_min_rr_20210601_20210602_01684.txt", dwd_ten_minutes(), [],
     [("2021-06-01", {41: 135, 42: 15})],
     ["gaps                 1 without rows (longest 02:00), on 1 day", "1 with missing values"]),
    ("DWD 10-minute, days from 06:00", "produkt_zehn_min_rr_20210601_20210602_01684.txt", dwd_ten_minutes(),
     ["--day-start", "06:00"], [("2021-06-01", {17: 135, 18: 15})], ["days at +00:00 from 06:00", "days read            3"]),
    ("DWD 5-minute, stamps of 1999 in central European time", "produkt_5min_rr_19990701_19990703_01684.txt",
     dwd_five_minutes_pre_2000(), [], [("1999-07-01", {93: 40})], ["days read            2", "1 with missing values"]),
    ("DWD recent 1-minute", "produkt_ein_min_rr_20210601_20210602_01684.txt", dwd_minutes_recent(), [],
     [("2021-06-01", {41: 30})], ["DWD 1-minute product file, station 1684", "days read            2",
                                  "1 with missing values"]),
    ("DWD historical 1-minute runs", "produkt_ein_min_rr_20210601_20210601_01684.txt", dwd_minute_runs(), [],
     [("2021-06-01", {41: 15, 42: 5})], ["DWD 1-minute product file (runs of minutes)"]),
    ("USGS RDB across the end of daylight saving", "usgs.rdb", usgs_rdb(), ["--units", "in"],
     [("2010-11-07", {2: 5, 6: 7})], ["days at -05:00", "days read            2", "1 with missing values"]),
    ("USGS RDB across the start of daylight saving", "usgs.rdb", usgs_rdb_spring(), ["--units", "in"],
     [("2015-03-08", {8: 3, 9: 4})], ["days at -05:00", "days read            1", "days left out        0"]),
    ("Environment Agency readings", "readings.csv", ea_readings(), [],
     [("2024-01-05", {37: 40, 38: 340})],
     ["1 row of another measure passed over", "1 row held two values", "gaps                 1"]),
]

# A span whose end mark comes no later than its begin mark: name, file name,
# content, the place and the span the message must name.
SPANS_OUT_OF_ORDER = [
    ("DSI: 0000 (the end of the day) before 0500 on one line", "3260dat.txt",
     dsi_line("QPCP", "HI", "2012-07-02", [("0000", 0, "a", ""), ("0500", 20, "A", "")]) + "\n",
     "3260dat.txt, line 1, column 53 (flag 1)", "flag \"A\" ends the accumulation begun on line 1"),
    ("DSI: a missing period ended on an earlier day", "3260dat.txt",
     dsi_line("QPCP", "HI", "2012-07-05", [("1000", 0, "[", "")]) + "\n" +
     dsi_line("QPCP", "HI", "2012-07-03", [("1200", 0, "]", "")]) + "\n",
     "3260dat.txt, line 2, column 41 (flag 1)", "flag \"]\" ends the deleted or missing period begun on line 1"),
    ("HPD CSV: an accumulation ended on an earlier day", "USC00023009.15m.csv",
     hpd_csv([("2014-03-05", {5: (0, "a", "")}), ("2014-03-02", {7: (30, "A", "")})]),
     "USC00023009.15m.csv, line 3, column 0130MF", "flag \"A\" ends the accumulation begun on line 2"),
    ("CDO CSV: an accumulation's rows out of time order", "cdo.csv",
     cdo_csv([("20100504 11:00", "0.00", "a", ""), ("20100504 10:15", "0.40", "A", "")]),
     "cdo.csv, line 3, field Measurement Flag", "flag \"A\" ends the accumulation begun on line 2"),
]

# A quarter-hour too large for the 5-column field: name, file name,
# content, options, the place and amount the message must name.
TOO_LARGE = [
    ("CDO text, 9999 read as inches (the order's other values have decimals)", "cdo.txt",
     cdo_text_of([("20100502 00:00", "0.02", "", ""), ("20100503 08:00", "9999", "", "")]), ["--units", "in"],
     "cdo.txt, line 4: the quarter-hour 07:45 to 08:00 of 2010-05-03 (days at +00:00) comes to 9999.00 in"),
    ("DSI in tenths of an inch, written in millimetres", "3260dat.txt",
     dsi_line("QPCP", "HT", "2012-07-02", [("0500", 40, "", "")]) + "\n", [],
     "3260dat.txt, line 1: the quarter-hour 04:45 to 05:00 of 2012-07-02 (days at +00:00) comes to 101.60 mm"),
]


class PublicFormats(ImportTest):

    def expect(self, done, expected, words):
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(self.read("%04dF_2.TXT" % S), b"".join(event_line(S, d, v) for d, v in expected))
        for w in words:
            self.assertIn(w, done.stderr.decode())

    def test_each_layout_read_as_published(self):
        for name, file_name, content, options, expected, words in CASES:
            with self.subTest(name):
                self.fresh_folder()
                self.write(file_name, content)
                done = self.run_import("--station", str(S), *options, file_name)
                self.expect(done, expected, words)

    def test_named_format_and_partial_days_kept(self):
        self.write("rec.txt", DSI)
        done = self.run_import("--station", str(S), "--format", "dsi", "--units", "in", "--keep-partial", "rec.txt")
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertNotIn(b"read as", done.stderr)
        lines = self.read("%04dF_2.TXT" % S).split(b"\r\n")[:-1]
        # The accumulation is spread over its span (02:45 to 05:00), never put in one quarter-hour;
        # rounding carries its remainder, so the day keeps its 0.20 in.
        self.assertEqual([line[17:27] for line in lines],
                         [b"2012-07-01", b"2012-07-02", b"2012-07-03", b"2012-07-04", b"2012-07-05",
                          b"2012-07-06"])
        self.assertEqual(lines[1] + b"\r\n", event_line(S, "2012-07-02", {12: 2, 13: 2, 14: 3, 15: 2, 16: 2, 17: 2, 18: 3, 19: 2, 20: 2}))

    def test_amounts_no_event_file_can_hold(self):
        cases = [
            ("a negative amount", dsi_line("QPCP", "HI", "2012-07-01", [("0015", -5, "", "")]), [],
             b"rec.txt, line 1: a negative amount"),
            ("a quarter-hour past the field", dsi_line("QPCP", "MM", "2012-07-01", [("0015", 120, "", "")]), [],
             b"rec.txt, line 1: the quarter-hour 00:00 to 00:15 of 2012-07-01 (days at +00:00) comes to "
             b"120.00 mm, which an event file cannot hold"),
        ]
        for name, line, options, words in cases:
            with self.subTest(name):
                self.fresh_folder()
                self.write("rec.txt", line + "\n")
                done = self.run_import("--station", str(S), *options, "rec.txt")
                self.assertEqual(done.returncode, 1, done.stderr.decode())
                self.assertIn(words, done.stderr)
                self.assertFalse(os.path.exists(self.path("%04dF_2.TXT" % S)))

    def test_a_file_of_several_stations_is_refused(self):
        two = DSI + dsi_line("QPCP", "HI", "2012-07-07", [("0015", 5, "", "")]).replace("023009", "023010") + "\n"
        self.write("rec.txt", two)
        done = self.run_import("--station", str(S), "rec.txt")
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"rec.txt, line 7, columns 4-9 (station): a second station \"023010\" after \"023009\"",
                      done.stderr)
        self.assertFalse(os.path.exists(self.path("%04dF_2.TXT" % S)))

    def test_an_hourly_station_in_the_quarter_hour_set_is_named(self):
        # Each hour's rain in its first quarter-hour, on twelve hours; one
        # more value at 00:30 and the record looks 15-minute again.
        groups = [("%02d15" % h, 3, "", "") for h in range(12)]
        note = "all 12 quarter-hours with rain end at a quarter past the hour: this looks like an hourly station"
        for extra, named in (([], True), ([("1230", 1, "", "")], False)):
            with self.subTest(named=named):
                self.fresh_folder()
                self.write("3260dat.txt", dsi_line("QPCP", "HI", "1988-07-01", groups + extra) + "\n")
                done = self.run_import("--station", str(S), "--units", "in", "3260dat.txt")
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                self.assertEqual(note in done.stderr.decode(), named, done.stderr.decode())

    def test_a_partial_daily_sum_leaves_its_day_out(self):
        days = HPD_DAYS + [("2014-03-07", {40: (6, "", "")})]
        self.write("USC00023009.15m.csv", hpd_csv(days, partial={"2014-03-07"}))
        done = self.run_import("--station", str(S), "--units", "in", "USC00023009.15m.csv")
        self.expect(done, HPD_WRITTEN, ["note                 1 day with a partial daily sum (DlySumQF P), counted "
                                        "with missing values", "5 with missing values"])

    def test_the_station_zone_of_the_noaa_layouts(self):
        # Local standard time by offset or by a zone's name; days formed in UTC
        # move the values by six hours.
        self.write("cdo.csv", cdo_csv())
        written = []
        for zone in ("-06:00", "America/Chicago"):
            with self.subTest(zone):
                done = self.run_import("--station", str(S), "--force", "--units", "in", "--stamp-zone", zone,
                                       "--day-zone", "+00:00", "cdo.csv")
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                written.append(self.read("%04dF_2.TXT" % S))
        self.assertEqual(written[0], written[1])
        self.assertEqual(written[0], b"".join(event_line(S, d, v) for d, v in [
            ("2010-05-01", {25: 5, 76: 12}), ("2010-05-02", {24: 2}), ("2010-05-06", {52: 1})]))

    def test_options_a_layout_brings_for_itself_are_refused(self):
        self.write("produkt_zehn_min_rr_01684.txt", dwd_ten_minutes())
        self.write("readings.csv", ea_readings())
        cases = [
            (["--format", "dwd", "--delimiter", ";"], "produkt_zehn_min_rr_01684.txt", 2,
             "--delimiter applies to a generic delimited record (--format csv); the dwd layout brings its own "
             "columns, units, missing marks and time convention: leave it out"),
            (["--time-column", "3"], "readings.csv", 2, "--time-column applies to a generic delimited record"),
            (["--stamp-zone", "+01:00"], "produkt_zehn_min_rr_01684.txt", 2,
             "--stamp-zone does not apply: the dwd layout's stamps are UTC (central European time before 2000); "
             "--day-zone forms days in another zone"),
            (["--format", "ea", "--stamp-zone", "Europe/London"], "readings.csv", 2,
             "--stamp-zone does not apply: the ea layout's stamps are UTC"),
            (["--format", "csv", "--interval", "10", "--stamp", "end"], "produkt_zehn_min_rr_01684.txt", 1,
             "give --delimiter ';'; the file looks like a dwd record: give --format dwd"),
        ]
        for options, name, status, words in cases:
            with self.subTest(" ".join(options)):
                done = self.run_import("--station", str(S), *options, name)
                self.assertEqual(done.returncode, status, done.stderr.decode())
                self.assertIn(words, done.stderr.decode())
                self.assertFalse(os.path.exists(self.path("%04dF_2.TXT" % S)))

    def test_hourly_records_are_refused(self):
        hourly = [("hourly DSI-3240", dsi_line("HPCP", "HI", "1968-07-01", [("0100", 0, "", "")]) + "\n")]
        for sample in ("sample_NCDC_data.NCD", "ncdc_format_new.dat", "ncdc_format_old.dat"):
            with open(os.path.join(DATA, sample), "rb") as f:
                hourly.append((sample, f.read()))
        for name, content in hourly:
            with self.subTest(name):
                self.fresh_folder()
                self.write("hourly", content)
                done = self.run_import("--station", str(S), "hourly")
                self.assertEqual(done.returncode, 1, done.stderr.decode())
                self.assertIn(b"HPCP is an hourly record, which holds no quarter-hours; stormfit needs the "
                              b"15-minute element QPCP", done.stderr)
                self.assertRegex(done.stderr, rb"hourly, line [0-9]+, ")
                self.assertFalse(os.path.exists(self.path("%04dF_2.TXT" % S)))

    def test_spans_out_of_time_order_are_refused(self):
        for name, file_name, content, place, span in SPANS_OUT_OF_ORDER:
            with self.subTest(name):
                self.fresh_folder()
                self.write(file_name, content)
                done = self.run_import("--station", str(S), "--units", "in", file_name)
                message = done.stderr.decode()
                self.assertEqual(done.returncode, 1, message)
                self.assertIn(place + ": " + span, message)
                self.assertIn("at a time no earlier than this interval's end: the record is out of time order",
                              message)
                self.assertFalse(os.path.exists(self.path("%04dF_2.TXT" % S)))

    def test_a_quarter_hour_too_large_for_its_field_is_refused_within_from_to(self):
        for name, file_name, content, options, place in TOO_LARGE:
            with self.subTest(name):
                self.fresh_folder()
                self.write(file_name, content)
                done = self.run_import("--station", str(S), *options, file_name)
                message = done.stderr.decode()
                self.assertEqual(done.returncode, 1, message)
                self.assertIn(place + ", which an event file cannot hold: its 5-column fields take at most 99.98 "
                              "with two decimals, 99.99 being the mark of a cut value; check --source-units and "
                              "--units\n", message)
                self.assertFalse(os.path.exists(self.path("%04dF_2.TXT" % S)))
        # A day outside --from/--to is not written, so its value is no fault.
        self.fresh_folder()
        self.write("cdo.txt", TOO_LARGE[0][2])
        done = self.run_import("--station", str(S), "--units", "in", "--to", "2010-05-01", "cdo.txt")
        self.expect(done, [("2010-05-01", {96: 2})], ["read as --format cdo"])

    def test_compressed_records_and_files_that_are_not_text(self):
        import gzip
        import zipfile
        self.write("produkt.txt.gz", gzip.compress(dwd_ten_minutes().encode()))
        with zipfile.ZipFile(self.path("stundenwerte.zip"), "w") as z:
            z.writestr("Metadaten_Geographie_01684.txt", "Stations_id;Stationshoehe\n1684;238\n")
            z.writestr("produkt_zehn_min_rr_20210601_20210602_01684.txt", dwd_ten_minutes())
        for name in ("produkt.txt.gz", "stundenwerte.zip"):
            with self.subTest(name):
                done = self.run_import("--station", str(S), "--force", name)
                self.expect(done, [("2021-06-01", {41: 135, 42: 15})], ["read as --format dwd"])
        self.write("scan.pdf", b"%PDF-1.4\n\x00\x01\x02binary")
        self.write("data.rda", gzip.compress(b"RDX3\nX\n\x00\x00\x00\x03"))
        with zipfile.ZipFile(self.path("rain.xlsx"), "w") as z:
            z.writestr("[Content_Types].xml", "<Types/>")
            z.writestr("xl/workbook.xml", "<workbook/>")
        for name, looks in (("scan.pdf", b"a PDF document"), ("data.rda", b"R data"),
                            ("rain.xlsx", b"a spreadsheet workbook: save it as CSV")):
            with self.subTest(name):
                done = self.run_import("--station", "0001", name)
                self.assertEqual(done.returncode, 1)
                self.assertIn(name.encode() + b": not a text record (looks like " + looks, done.stderr)
                self.assertNotIn(b"\x00", done.stderr)


if __name__ == "__main__":
    unittest.main()
