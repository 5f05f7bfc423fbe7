"""Shared pieces of the Python package's tests: the reference stations, the
stormfit-batch program, event records and the batch table's text of a data
frame."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

DATA = pathlib.Path(os.environ.get("STORMFIT_TEST_DATA", pathlib.Path(__file__).parents[1] / "data"))
EXAMPLES = pathlib.Path(os.environ.get("STORMFIT_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples"))
BATCH = os.environ.get("STORMFIT_BATCH", "")
CRLF = b"\r\n"

# Event files with their reference result files.
REFERENCE_STATIONS = [DATA / "acceptance" / f"A20{i}F_2.TXT" for i in range(1, 5)] + \
                     [DATA / "golden" / "G500F_2.TXT"]
EXAMPLE_STATION = EXAMPLES / "4711F_2.TXT"
EXAMPLE_RESULT = DATA / "example" / "4711F_3.TXT"

STORM = [(11, 50), (12, 100), (13, 150), (14, 200), (15, 250), (16, 200), (17, 150), (18, 100)]


def event_record(station, amounts=(), text="2019-07-14", value_fields=None):
    """One event record: the station number in columns 5-8, `text` in
    columns 18-27, then 96 value fields of 5 columns after a separator each.
    `amounts` lists (interval, hundredths) pairs; `value_fields` maps an
    interval to the raw text of its field."""
    fields = ["    0"] * 96
    for interval, hundredths in amounts:
        fields[interval - 1] = "%5d" % hundredths
    for interval, field in (value_fields or {}).items():
        fields[interval - 1] = field
    line = "EV01%4d         %-10.10s" % (station, text) + "".join(" " + f for f in fields)
    return (line + " " * 8).encode("latin-1")


def run_batch(*args, cwd):
    if not BATCH:
        pytest.skip("STORMFIT_BATCH is not set")
    return subprocess.run([BATCH, *map(str, args)], cwd=cwd, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=600)


def csv_field(value):
    """One value as stormfit-batch's table writes it: reals with nine
    significant digits, flags as 0 and 1, text quoted when it must be."""
    if isinstance(value, (bool, np.bool_)):
        return "1" if value else "0"
    if isinstance(value, np.floating):
        return "%.9g" % float(value)
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    text = str(value)
    if any(c in text for c in ',"\r\n'):
        text = '"' + text.replace('"', '""') + '"'
    return text


def csv_rows(table, header):
    """The table's rows as stormfit-batch writes them, for the columns of its
    header (a column it lacks fails with KeyError)."""
    columns = [table[name].to_numpy() for name in header]
    return [(",".join(csv_field(column[i]) for column in columns)).encode("latin-1") + CRLF
            for i in range(len(table))]
