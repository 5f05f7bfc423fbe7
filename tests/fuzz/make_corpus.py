#!/usr/bin/env python3
"""Writes the seed corpora corpus/NAME of the fuzz targets from the test
fixtures in tests/data: event records for the reader and the fit, result
records for the writer, and rain records made from event records and the importer's
test samples of the published layouts for the importer's readers. Deterministic; run it again after a fixture changes."""

import base64
import datetime
import gzip
import io
import pathlib
import shutil
import struct
import sys
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent / "data"
CORPUS = HERE / "corpus"

EVENT_FILES = ["acceptance/A201F_2.TXT", "acceptance/A203F_2.TXT", "acceptance/A204F_2.TXT", "golden/G500F_2.TXT"]
RESULT_FILES = ["acceptance/A201F_3.TXT", "golden/G500F_3.TXT"]
# Further records of the fit's seeds: event file, record number, what it shows.
FIT_RECORDS = [
    # The last step of a converged fit leaves the duration at 14.998681,
    # below its lower bound: only the dispersion is clamped after a step.
    ("golden/G500F_2.TXT", 247, "duration-below-bound"),
    # Likewise the duration at 6.80.
    ("golden/G500F_2.TXT", 493, "duration-far-below-bound"),
]

# Inputs that once broke a target, kept as seeds so that every run tries
# them again: target, entry name, the input in base64.
FOUND = [
    # Value fields of 1+20 and 1+13 (10^20 and 10^13 hundredths): the scaled
    # amounts overflow, and the model's interval bounds turned NaN into int.
    *[(target, "found-nan-interval-bounds",
       base64.b64encode(b"    0001         2020-01-01  1+20  1+13\r\n").decode("ascii"))
      for target in ("event_file", "fit")],
    # A row of quoted empty fields, returned as a row though every field is
    # empty.
    ("csv_reader", "found-quoted-empty-row", base64.b64encode(b'\x00time,mm\n"",\n2021-06-01,0.2\n').decode("ascii")),
    # A DSI day whose 0000 group (the end of the day) opens an accumulation
    # that a later group of the same day closes: a span that ended before it
    # began.
    ("public_record", "found-dsi-span-out-of-order",
     "AAAAMTVNMDIzMDA5MDFRUENQSEkyMDEyMDcwMDAxMDA0MDAxNTAwMDAwNSAgMDEwMDAwMDAxMCAgMjQwMDAwMDAwMyAgMjUwMDAwMDAx"
     "OCAgCjE1TTAyMzAwOTAxUVBDUEhJMjAxMjA3MDAwMjAwMzAwMDAzMDAwMDBhIDA1MDAwMDAwMjBBIDI1MDAwMDAwMjAxMjA3MDAwNDAw"
     "MjEyMTUwAQAALDk5OTk5TSAxMjMwMDUwMDAwMDFUIDA3MDAyMDAwMzAgIAo="),
    # Breakpoints from the year 848, several rows at its first stamp, to
    # 2021: the span's first day already held rain, so its 428000 days were
    # spread one by one (a timeout) instead of kept as a run.
    ("import_record", "found-long-span-over-held-day",
     "AQAA9QABAAAAAAAALwAAAAAwAAAAAADsRkZGRkahoaGhoaGhoaGhoaGhoKGhoaGhbWU7bW0KMDg0OC0wNi0wMSAwMDowMDowMDswOzAu"
     "OTgyMDIxLTA2OzAxIDAyODIwMjEtMDYtMDEgMDIxoW1lO21tCjA4NDgtMDYtMDEgMDA6MDA6MDA7MDswLjk4MjAyMS0wNjswMSAwMjgy"
     "MDIxLTA2LTAxIDAyMS09MDYtMDIgMDChoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoWChIaFtZTttbQowODQ4LTA2LTAxIDAwOjAw"
     "OjAwOzsAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAChoaGhoaGhoaGhoaGhoaGhoTEtMDYtMDEgMDI4MjAyMS0wNi0wMSAwMjEtOjAt"
     "MDYtMDIgMDChoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhIaFtZTttbQowODQ4LTA2LTAxIDAwOjAwOjAwOzA7MC45oaGhoaGh"
     "oaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhbWU7bW0KMDg0OC0wNi0wMSAwMDowMDowMDswOzAuOTgyMDKhoaGhoaGhoaGhoaGh"
     "IaFtZTttbQowODQ4LTA2LTAxIDAwOjAwOjAwOzIuOTQwOzAuOaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhoaGhMS0wMDow"
     "MDswCjIwMjEtMDItMDEgMDA6MTU6MDA7MC4xNQoyMDIxLTA2LTAxIDAwOjQ1OjAwOzAwLjA2CjIwMjEtMDYtMDEgMDg6MDA6MDA7MC4w"
     "MDswLjYgMjM6MzA6MDA7MC4zMwoyMDIyLTA2LTAxIDIzOjQ1OjAwOzAuMjYKMzAyMS0wNi0wMiAwMDowMDowMDswLjUzCg=="),
    # A CDO text order whose other values have decimals, so 9999 is read as
    # inches: a quarter-hour too large for the event file's field.
    ("public_record", "found-cdo-quarter-hour-too-large",
     "AAAAU1RBVElPTiAgICAgICAgICAgREFURSAgICAgICAgICAgUVBDUCAgICAgTZuejIhyZW1lbnQgRmxhZyBRdWFsaXR5IEZsYWcgDQot"
     "LS0tLS0tLS0tLS0tLS0tLSAtLS0tLS0tLS0tLS0tLSAtLS0tLS0tIA0KICAgICAgQ09PUDozMTAzMDEgMjAxMDA1MDIgMDA6MDAgMC4w"
     "MiAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgDQogICAgICBDT09QOjMxMDMwMSAyMDEwMDUwMyAwODowMCA5OTk5ICAg"
     "ICAgDQo="),
    # A number beyond the range of a double in a metadata file: the library
    # says so with another kind of exception than a syntax error.
    ("station_metadata", "found-number-overflow",
     "eyJmb3JtYXRfdmVyc2lvbiI6IDEsICJzdGF0aW9uX2NvZGUiOiAiRjAwMSIsICJ1bml0cyI6ICJpbiIsICJkYXlfem9uZSI6IFtbWzU1NTVlNTU1XV1dfQ=="),
]


def records(name):
    return (DATA / name).read_bytes().splitlines(keepends=True)


def values(record):
    """The 96 values of an event record, in hundredths."""
    text = record.decode("ascii").rstrip("\r\n")
    return [round(float(text[6 * k + 22:6 * k + 27] or 0) * 100) for k in range(1, 97)]


def rain_record(record, kind, delimiter=","):
    """One event day as a rain record of quarter-hour totals (interval),
    breakpoints (depth since the row before) or tips of 0.2."""
    lines = ["time%smm" % delimiter]
    stamp = lambda k: "2021-06-01 %02d:%02d:00" % divmod(15 * k, 60) if k < 96 else "2021-06-02 00:00:00"
    hundredths = values(record)
    if kind == "tips":
        for k, v in enumerate(hundredths, 1):
            for t in range(v // 20):
                lines.append("2021-06-01 %02d:%02d:%02d%s0.2" % (*divmod(15 * (k - 1) + t % 15, 60), t // 15 % 60, delimiter))
    else:
        if kind == "breakpoints":
            lines.append(stamp(0) + delimiter + "0")
        for k, v in enumerate(hundredths, 1):
            if v or kind == "interval":
                lines.append("%s%s%d.%02d" % (stamp(k), delimiter, v // 100, v % 100))
    return ("\n".join(lines) + "\n").encode("ascii")


def import_header(kind, delimiter, **more):
    """The importer target's 24 option bytes and 4 station bytes; `more`
    sets further choices by their byte's number (b9=4: ISO stamps)."""
    choice = bytearray(24)
    choice[0] = {"interval": 0, "breakpoints": 1, "tips": 2}[kind]
    choice[1] = 1 if kind == "tips" else 0  # 15 minutes, or tips of 0.2
    choice[3] = ",;\t|".index(delimiter)
    choice[5] = 1  # one heading row
    # Bytes of 0 give the time in column 1 and the amounts in column 2.
    for byte, value in more.items():
        choice[int(byte[1:])] = value
    return bytes(choice) + struct.pack("<I", 4711)


def restamped(csv, form):
    """A rain record with its stamps "YYYY-MM-DD HH:MM:SS" written in another form."""
    lines = csv.decode("ascii").split("\n")
    for i, line in enumerate(lines[1:], 1):
        if line:
            stamp, rest = line[:19], line[19:]
            lines[i] = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S").strftime(form) + rest
    return "\n".join(lines).encode("ascii")


def write(target, name, data):
    (CORPUS / target).mkdir(parents=True, exist_ok=True)
    (CORPUS / target / name).write_bytes(data)


def public_records():
    """The published layouts the importer's tests read: their file names and texts."""
    sys.path.insert(0, str(HERE.parent / "import"))
    import test_public_formats  # noqa: E402 (the module's samples, not its tests)
    records = [(case[1], case[2]) for case in test_public_formats.CASES]
    for path in sorted((DATA / "import" / "formats").glob("*")):
        if path.suffix != ".md":
            records.append((path.name, path.read_text(encoding="latin-1")[:4000]))
    return records


def main():
    for folder in CORPUS.iterdir() if CORPUS.is_dir() else []:
        if folder.is_dir():  # SOURCES.md stays
            shutil.rmtree(folder)
    for name in EVENT_FILES:
        stem = pathlib.Path(name).stem
        lines = records(name)
        write("event_file", stem, b"".join(lines[:3]))
        for i in (0, len(lines) // 2):
            write("fit", "%s-%d" % (stem, i + 1), lines[i])
    for name, number, shows in FIT_RECORDS:
        write("fit", "%s-%d-%s" % (pathlib.Path(name).stem, number, shows), records(name)[number - 1])
    for name in RESULT_FILES:
        stem = pathlib.Path(name).stem
        lines = [line.decode("ascii") for line in records(name)]
        station, count = int(lines[0][9:18]), int(lines[1][9:18])
        for line in lines[3:6]:
            fields = [line[9 * i:9 * i + 9] for i in range(5)]
            write("result_file", "%s-%d" % (stem, int(fields[0])),
                  struct.pack("<iii4f", station, count, int(fields[0]), *map(float, fields[1:])))
    record = records("golden/G500F_2.TXT")[0]
    for kind in ("interval", "breakpoints", "tips"):
        for delimiter in (",", ";"):
            csv = rain_record(record, kind, delimiter)
            label = "%s-%s" % (kind, "comma" if delimiter == "," else "semicolon")
            write("import_record", label, import_header(kind, delimiter) + csv)
            write("csv_reader", label, bytes([",;\t|".index(delimiter)]) + csv[:2000])
    # Stamps in other forms: ISO 8601 in a named zone with days from 09:30
    # within a period; their own offsets with days at a fixed offset; a
    # 12-hour clock.
    csv = rain_record(record, "interval")
    write("import_record", "interval-iso-berlin", import_header("interval", ",", b9=4, b17=1, b19=2, b21=1, b22=3) + csv)
    write("import_record", "interval-own-offset",
          import_header("interval", ",", b9=3, b18=1, b12=1) + restamped(csv, "%Y-%m-%dT%H:%M:%S+02:00"))
    write("import_record", "breakpoints-twelve-hour",
          import_header("breakpoints", ",", b9=6) + restamped(rain_record(record, "breakpoints"), "%m/%d/%Y %I:%M %p"))
    for index, (name, text) in enumerate(public_records()):
        data = text.encode("latin-1")[:6000]
        write("public_record", "%02d-%s" % (index, name), bytes(3) + data)
        if index < 3:
            write("import_input", "%02d-%s" % (index, name), data[:2000])
    write("import_input", "record.csv.gz", gzip.compress(rain_record(record, "interval"), mtime=0))
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        info = zipfile.ZipInfo("produkt_zehn_min_rr_01684.txt", date_time=(2021, 6, 2, 0, 0, 0))
        z.writestr(info, rain_record(record, "interval", ";"), compress_type=zipfile.ZIP_DEFLATED)
    write("import_input", "record.zip", archive.getvalue())
    write("csv_reader", "quoted", b'\x00time,"mm ""tipped"""\n"2021-06-01\n00:15:00" , 0.2\r\n,,\n')
    # Station metadata files as stormfit-import writes them, and one cut short.
    full = ('{\n  "format_version": 1,\n  "station_code": "F001",\n  "units": "in",\n  "day_zone": "-05:00",\n'
            '  "day_zone_name": "America/New_York",\n  "day_start": "09:00",\n  "source": {\n'
            '    "file": "cdo.csv",\n    "format": "cdo",\n    "layout": "NCEI Climate Data Online export",\n'
            '    "station_id": "COOP:310301",\n    "name": "ASHEVILLE NC US",\n    "latitude": 35.6,\n'
            '    "longitude": -82.5\n  }\n}\n').encode()
    write("station_metadata", "full", full)
    write("station_metadata", "least", b'{"format_version":1,"station_code":"F001","units":"mm"}')
    write("station_metadata", "cut", full[:120])
    for target, name, data in FOUND:
        write(target, name, base64.b64decode(data))


if __name__ == "__main__":
    main()
