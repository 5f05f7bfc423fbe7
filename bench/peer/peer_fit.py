#!/usr/bin/env python3
"""The peer: the same volume-error objective and first estimates, written
with NumPy and fitted with SciPy's BFGS and its own finite-difference
gradient. Reads event files, fits every event and prints one CSV row per
event (event file, event number, centre, dispersion, duration, peak,
volume error in percent, objective evaluations), then a summary line on
standard error.

    peer_fit.py [--limit N] EVENT_FILE...
"""

import argparse
import csv
import sys
import time

import numpy as np
from scipy.optimize import minimize

A = np.array([0.070523076, 0.04228202, 0.009270527, 0.0001520143, 0.0002765672, 0.0000430638])
T = 15.0 * np.arange(1, 97)
LOW = np.array([15.0, 0.01, 15.0, 0.001])
HIGH = np.array([1440.0, 1.0, 1440.0, np.inf])


def erfc_approx(x):
    ax = np.minimum(np.abs(x), 4.0)
    p = 1.0 + ax * (A[0] + ax * (A[1] + ax * (A[2] + ax * (A[3] + ax * (A[4] + ax * A[5])))))
    value = np.where(ax >= 4.0, 0.0, 1.0 / p ** 16)
    return np.where(x < 0, 2.0 - value, value)


def step_response(p, tau):
    p1, p2, _, p4 = p
    tau = np.maximum(tau, 1e-12)
    d = 2.0 * np.sqrt(p2 * tau)
    e = np.exp(min(p1 / p2, 85.0))
    return (p4 * 0.5) * (erfc_approx((p1 - tau) / d) - e * erfc_approx((p1 + tau) / d))


def model_volume(p):
    a = step_response(p, T)
    shifted = T - p[2]
    b = np.where(shifted > 0, step_response(p, shifted), 0.0)
    return np.maximum(a - b, 1e-15).sum()


def objective(x, observed_volume, counter):
    counter[0] += 1
    p = np.clip(x, LOW, HIGH)
    volume = model_volume(p)
    return abs(volume - observed_volume) / volume * 100.0


def first_estimates(values):
    p4 = 0.0
    p1 = 0.0
    for k, v in enumerate(values, start=1):
        if v > p4:
            p4, p1 = v, 15.0 * k
    nonzero = np.flatnonzero(values != 0)
    first, last = (nonzero[0] + 1, nonzero[-1] + 1) if len(nonzero) else (0, 0)
    p3 = (last - first) * 15.0 / 2.0 if last - first > 1 else 15.0
    p1 = p1 - p3 / 2.0 if p1 - p3 / 2.0 > 0 else 15.0
    return np.array([p1, 0.01, p3, p4])


def read_value(field):
    text = field.replace(" ", "").replace("\t", "")
    if not text:
        return 0.0
    value = float(text.replace("D", "E").replace("d", "e"))
    return value if "." in text else value / 100.0



def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limit", type=int, default=0, help="fit at most N events")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["file", "event", "centre", "dispersion", "duration", "peak", "volume_error", "evaluations"])
    events = evaluations = 0
    started = time.perf_counter()
    for path in args.files:
        with open(path, "rb") as f:
            lines = f.read().decode("latin-1").split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        for number, line in enumerate(lines, start=1):
            if args.limit and events >= args.limit:
                break
            line = line.rstrip("\r")
            values = np.array([read_value(line[28 + 6 * k:33 + 6 * k]) for k in range(96)]) * 100.0
            observed = values.sum()
            start = first_estimates(values)
            counter = [0]
            if observed > 0:
                fit = minimize(objective, np.clip(start, LOW, HIGH), args=(observed, counter),
                               method="BFGS", options={"gtol": 1e-5})
                p = np.clip(fit.x, LOW, HIGH)
            else:
                p = np.clip(start, LOW, HIGH)
            error = abs(model_volume(p) - observed) / model_volume(p) * 100.0
            out.writerow([path, number, "%.6g" % p[0], "%.6g" % p[1], "%.6g" % p[2], "%.6g" % (p[3] / 100),
                          "%.6g" % error, counter[0]])
            events += 1
            evaluations += counter[0]
    elapsed = time.perf_counter() - started
    print(f"peer: {events} events in {elapsed:.2f} s, {events / elapsed:.1f} events/s, "
          f"{evaluations / max(events, 1):.1f} evaluations per event", file=sys.stderr)


if __name__ == "__main__":
    main()
