#!/usr/bin/env python3
"""The shape fit beside SciPy's least_squares (trust-region reflective, with
the same bounds, the model in NumPy, the same start as the shape fit) on the same events in one run: events per
second on one core, and the distribution of nse and rain_in_pulse_percent
for SciPy, the shape fit and the volume fit.

    compare.py [--events N] [--bench PATH] EVENT_FILE...

N events are taken evenly across all the files' events (0: all of them).
SciPy is given the shape fit's start as shape_bench prints it; the shape
fit's time includes choosing it, SciPy's does not. Run it with
OPENBLAS_NUM_THREADS=1 for one core.
Needs NumPy and SciPy (Debian: python3-numpy, python3-scipy).
"""

import argparse
import csv
import io
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.optimize import least_squares

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "peer"))
import peer_fit  # noqa: E402  the model in NumPy

LOW, HIGH, T = peer_fit.LOW, peer_fit.HIGH, peer_fit.T
MOST_EVENTS = 3650


def model_values(p):
    a = peer_fit.step_response(p, T)
    shifted = T - p[2]
    b = np.where(shifted > 0, peer_fit.step_response(p, np.maximum(shifted, 1e-12)), 0.0)
    return np.maximum(a - b, 1e-15)


def diagnostics(model, observed):
    """nse and rain_in_pulse_percent as the core defines them (file units)."""
    total = observed.sum()
    nse = None
    if np.any(observed != observed[0]):
        nse = 1.0 - ((model - observed) ** 2).sum() / ((observed - observed.mean()) ** 2).sum()
    rip = None
    if total > 0:
        rip = 100.0 * observed[model >= 0.5 * model.max()].sum() / total
    return nse, rip


def scipy_fit(observed_scaled, starts):
    best = None
    for start in starts:
        x0 = np.clip(start, LOW, HIGH)
        result = least_squares(lambda p: model_values(p) - observed_scaled, x0, bounds=(LOW, HIGH), method="trf")
        if best is None or result.cost < best.cost:
            best = result
    return best.x


def read_events(files):
    lines = []
    for name in files:
        lines += [line for line in pathlib.Path(name).read_bytes().splitlines() if line.strip()]
    return lines


def amounts_of(line):
    text = line.decode("latin-1")
    return np.array([peer_fit.read_value(text[28 + 6 * k:33 + 6 * k]) for k in range(96)])


def summary(values):
    values = sorted(v for v in values if v is not None)
    pick = lambda q: values[min(len(values) - 1, int(q * len(values)))]
    return f"{pick(0.1):8.4f} {pick(0.25):8.4f} {pick(0.5):8.4f} {pick(0.75):8.4f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--events", type=int, default=600)
    parser.add_argument("--bench", default=str(HERE.parent.parent / "build" / "bench" / "shape_bench"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    lines = read_events(args.files)
    if args.events and args.events < len(lines):
        step = len(lines) / args.events
        lines = [lines[int(i * step)] for i in range(args.events)]
    with tempfile.TemporaryDirectory() as work:
        # Event files hold at most 3650 events: as many as it takes.
        names = []
        for first in range(0, len(lines), MOST_EVENTS):
            names.append(pathlib.Path(work, f"S{len(names):03d}F_2.TXT"))
            names[-1].write_bytes(b"".join(line + b"\r\n" for line in lines[first:first + MOST_EVENTS]))
        done = subprocess.run([args.bench] + [str(name) for name in names], capture_output=True, check=True)
    rows = list(csv.DictReader(io.StringIO(done.stdout.decode())))
    ours_rate = float(done.stderr.decode().split(": ")[-1].split()[0])
    print(done.stderr.decode().strip())

    numbers = lambda text: np.array([float(v) for v in text.split()])
    scipy_nse, scipy_rip = [], []
    started = time.process_time()
    fitted = 0
    for row, line in zip(rows, lines):
        observed = amounts_of(line)
        if row["shape_termination"] == "not_fitted":
            continue
        fitted += 1
        x = scipy_fit(np.float32(observed * 100.0).astype(float), [numbers(row["start"])])
        nse, rip = diagnostics(model_values(x) / 100.0, observed)
        scipy_nse.append(nse)
        scipy_rip.append(rip)
    scipy_seconds = time.process_time() - started
    scipy_rate = fitted / scipy_seconds
    print(f"SciPy least_squares (trf): {fitted} events in {scipy_seconds:.1f} s of CPU: {scipy_rate:.1f} events per second")
    print(f"events per second, shape fit / SciPy: {ours_rate / scipy_rate:.0f}")
    fitted_rows = [r for r in rows if r["shape_termination"] != "not_fitted"]
    value = lambda r, name: float(r[name]) if r[name] else None
    print(f"{'':28s} {'p10':>8s} {'p25':>8s} {'median':>8s} {'p75':>8s}")
    print(f"{'nse, volume fit':28s} {summary(value(r, 'nse') for r in fitted_rows)}")
    print(f"{'nse, shape fit':28s} {summary(value(r, 'shape_nse') for r in fitted_rows)}")
    print(f"{'nse, SciPy':28s} {summary(scipy_nse)}")
    ours_nse = [value(r, "shape_nse") for r in rows if r["shape_termination"] != "not_fitted"]
    pairs = [(o, t) for o, t in zip(ours_nse, scipy_nse) if o is not None and t is not None]
    median = lambda values: statistics.median(v for v in values if v is not None)
    print(f"median nse, shape fit - SciPy: {median(ours_nse) - median(scipy_nse):+.6f}; "
          f"nse better by more than 0.005: shape fit on {sum(o - t > 0.005 for o, t in pairs)} events, "
          f"SciPy on {sum(t - o > 0.005 for o, t in pairs)} of {len(pairs)}")
    print(f"{'rain in pulse %, volume':28s} {summary(value(r, 'rain_in_pulse_percent') for r in fitted_rows)}")
    print(f"{'rain in pulse %, shape fit':28s} {summary(value(r, 'shape_rain_in_pulse_percent') for r in fitted_rows)}")
    print(f"{'rain in pulse %, SciPy':28s} {summary(scipy_rip)}")


if __name__ == "__main__":
    main()
