#!/usr/bin/env python3
"""Writes the exactness corpus G500F_2.TXT: 600 storm days of varied shapes.

Its result file G500F_3.TXT was produced by the straightforward build of the
fit and is checked in; every later change to the arithmetic must reproduce it
byte for byte. The generator is deterministic (fixed seed).
"""

import math
import pathlib
import random

rng = random.Random(500)


def pulse(centre, width, height):
    return [height * math.exp(-0.5 * ((15 * k - centre) / width) ** 2) for k in range(1, 97)]


def shape():
    kind = rng.randrange(9)
    if kind == 0:  # single storm anywhere, narrow to wide
        return pulse(rng.uniform(-100, 1540), rng.uniform(5, 250), rng.uniform(0.05, 30))
    if kind == 1:  # two or three storms
        curves = [pulse(rng.uniform(0, 1440), rng.uniform(10, 120), rng.uniform(0.1, 12))
                  for _ in range(rng.randrange(2, 4))]
        return [sum(v) for v in zip(*curves)]
    if kind == 2:  # burst of one to four quarter-hours
        s = [0.0] * 96
        start = rng.randrange(0, 96)
        for k in range(start, min(96, start + rng.randrange(1, 5))):
            s[k] = rng.uniform(0.01, 60)
        return s
    if kind == 3:  # drizzle all day
        return [max(0.0, rng.uniform(-0.1, 0.4)) for _ in range(96)]
    if kind == 4:  # sparse tips
        return [rng.choice([0, 0, 0, 0, 0.01, 0.02, 0.25]) for _ in range(96)]
    if kind == 5:  # block of steady rain
        s = [0.0] * 96
        a = rng.randrange(0, 90)
        b = rng.randrange(a + 1, 97)
        for k in range(a, b):
            s[k] = rng.uniform(0.5, 3)
        return s
    if kind == 6:  # heavy cell near the ends of the day
        return pulse(rng.choice([rng.uniform(-60, 90), rng.uniform(1350, 1500)]),
                     rng.uniform(10, 80), rng.uniform(1, 40))
    if kind == 7:  # noisy storm
        return [max(0.0, v + rng.uniform(-0.3, 0.3)) for v in
                pulse(rng.uniform(200, 1200), rng.uniform(30, 200), rng.uniform(1, 10))]
    # equal maxima and plateaus
    s = [0.0] * 96
    a = rng.randrange(0, 80)
    for k in range(a, a + rng.randrange(2, 16)):
        s[k] = rng.choice([1.0, 2.5, 2.5])
    return s


def main():
    lines = []
    for n in range(600):
        values = [min(99.99, round(v, 2)) if v >= 0.005 else 0.0 for v in shape()]
        if not any(values):
            values[rng.randrange(96)] = 0.01
        fields = "".join(" %5.2f" % v for v in values)
        lines.append("    0500    %5d%10s%s        \r\n" % (n + 1, "", fields))
    pathlib.Path(__file__).with_name("G500F_2.TXT").write_bytes("".join(lines).encode("ascii"))


if __name__ == "__main__":
    main()
