"""Event records and result-file fields written independently of the
programs, for the end-to-end tests of every tool: the fixed columns of an
event record, two small storms, and the real-field rule of the result file."""

import struct
from decimal import ROUND_HALF_UP, Decimal

CRLF = b"\r\n"
INTERVALS = 96


def event_record(station, amounts=(), text="2019-07-14", value_fields=None):
    """One event record of 611 columns, without its line end: the station
    number in columns 5-8, `text` (str or Latin-1 bytes) in the text field,
    columns 18-27, and 96 value fields of 5 columns after a separator each,
    from column 29 on. `amounts` lists (interval, hundredths) pairs, written
    as whole hundredths; `value_fields` maps an interval to the raw text of
    its field."""
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    fields = ["    0"] * INTERVALS
    for interval, hundredths in amounts:
        fields[interval - 1] = "%5d" % hundredths
    for interval, field in (value_fields or {}).items():
        fields[interval - 1] = field
    line = "EV01%4d         %-10.10s" % (station, text) + "".join(" " + f for f in fields)
    return (line + " " * 8).encode("latin-1")


# Two small storms that the fit settles quickly (interval, hundredths).
STORM_A = [(11, 50), (12, 100), (13, 150), (14, 200), (15, 250), (16, 200),
           (17, 150), (18, 100), (19, 50), (20, 25)]
STORM_B = [(41, 300), (42, 600), (43, 300), (44, 100)]


def single(value):
    """`value` rounded to single precision, as the programs store it."""
    return struct.unpack("<f", struct.pack("<f", float(value)))[0]


def result_header(station, count):
    """The station, count and heading records of a result file."""
    return (b"   STN ID%9d\r\n" % station + b"  T_RAINS%9d\r\n" % count +
            b" RAIN_NUM RAIN_CTR RAIN_DSP RAIN_DRT  PK_RATE\r\n")


def result_field(value, decimals):
    """A value as the result file writes it: 9 columns, `decimals` places,
    rounded half up from its 17-significant-digit form, no zero before the
    point. Only for values that keep at most seven significant digits."""
    exact = Decimal("%.16e" % value)
    assert abs(exact) < Decimal(10) ** (7 - decimals), value
    rounded = exact.quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    if rounded == 0:
        rounded = abs(rounded)
    text = format(rounded, "f")
    if text.startswith("0."):
        text = text[1:]
    elif text.startswith("-0."):
        text = "-" + text[2:]
    return text.rjust(9).encode()


def result_records(data):
    """The result file's event records, each as its five 9-column fields."""
    lines = data.split(CRLF)
    assert lines[-1] == b"", "the file ends with CR LF"
    return [[line[i:i + 9] for i in range(0, 45, 9)] for line in lines[3:-1]]
