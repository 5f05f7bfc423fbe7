#!/usr/bin/env python3
"""Writes the example station's event file 4711F_2.TXT.

Forty storm days of a made-up gauge, station number 4711: single and double
peaks, short bursts, day-long drizzle, storms at the start and at the end of
the day. Amounts are in millimetres per quarter-hour with two decimals. The
output is deterministic (a fixed seed), so the file can be regenerated.
"""

import datetime
import math
import pathlib
import random

STATION = 4711
rng = random.Random(4711)


def pulse(centre, width, height):
    """A bell-shaped burst over the 96 quarter-hours (interval k ends at 15 k)."""
    return [height * math.exp(-0.5 * ((15 * k - centre) / width) ** 2) for k in range(1, 97)]


def add(*curves):
    return [sum(values) for values in zip(*curves)]


def jitter(curve, amount=0.25):
    return [v * (1 + amount * (rng.random() - 0.5)) for v in curve]


def day_shapes():
    shapes = []
    for _ in range(10):  # single storms at varied times
        shapes.append(jitter(pulse(rng.uniform(200, 1250), rng.uniform(20, 90), rng.uniform(0.5, 8))))
    for _ in range(7):  # double peaks
        first = rng.uniform(150, 700)
        shapes.append(jitter(add(pulse(first, rng.uniform(20, 60), rng.uniform(1, 6)),
                                 pulse(first + rng.uniform(180, 500), rng.uniform(20, 60),
                                       rng.uniform(1, 6)))))
    for _ in range(6):  # short bursts: one to three quarter-hours
        start = rng.randrange(2, 90)
        burst = [0.0] * 96
        for k in range(start, start + rng.randrange(1, 4)):
            burst[k] = rng.uniform(1, 15)
        shapes.append(burst)
    for _ in range(5):  # day-long drizzle
        shapes.append([max(0.0, rng.uniform(-0.05, 0.3)) for _ in range(96)])
    for _ in range(4):  # storms at the start of the day
        shapes.append(jitter(pulse(rng.uniform(-30, 60), rng.uniform(20, 60), rng.uniform(1, 7))))
    for _ in range(4):  # storms at the end of the day
        shapes.append(jitter(pulse(rng.uniform(1380, 1470), rng.uniform(20, 60), rng.uniform(1, 7))))
    for _ in range(4):  # long steady rain with a burst in it
        shapes.append(jitter(add([0.4] * 96, pulse(rng.uniform(300, 1100), 40, rng.uniform(2, 5)))))
    rng.shuffle(shapes)
    return shapes


def main():
    lines = []
    day = datetime.date(2019, 4, 1)
    for shape in day_shapes():
        day += datetime.timedelta(days=rng.randrange(1, 9))
        values = [round(v, 2) if v >= 0.005 else 0.0 for v in shape]
        if not any(values):
            values[40] = 0.01
        fields = "".join(" %5.2f" % min(v, 99.99) for v in values)
        lines.append("    %4d         %s%s        \r\n" % (STATION, day.isoformat(), fields))
    path = pathlib.Path(__file__).with_name(f"{STATION}F_2.TXT")
    path.write_bytes("".join(lines).encode("ascii"))
    print(f"{path.name}: {len(lines)} events")


if __name__ == "__main__":
    main()
