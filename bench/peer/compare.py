#!/usr/bin/env python3
"""Runs the SciPy peer and `stormfit-batch --jobs 1` on the same events and
prints the ratio of events per second, the objective evaluations per event
of each, and the volume errors each reaches.

    compare.py [--events N] [--batch PATH] [EVENT_FILE...]

The first N events of the given files (in order) are fitted by both.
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

HERE = pathlib.Path(__file__).resolve().parent


def quantiles(values):
    values = sorted(values)
    pick = lambda q: values[min(len(values) - 1, int(q * len(values)))]
    return f"median {pick(0.5):.3g} %, 95th percentile {pick(0.95):.3g} %, worst {values[-1]:.3g} %"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--events", type=int, default=300)
    parser.add_argument("--batch", default=str(HERE.parent.parent / "build" / "stormfit-batch"))
    parser.add_argument("--repeat", type=int, default=5, help="timed runs of stormfit-batch (the median counts)")
    parser.add_argument("files", nargs="*", default=[str(HERE.parent.parent / "tests" / "data" / "golden" / "G500F_2.TXT")],
                        help="event files (default: the exactness corpus)")
    args = parser.parse_args()

    lines = []
    for name in args.files:
        lines += pathlib.Path(name).read_bytes().splitlines(keepends=True)
    lines = [line if line.endswith(b"\r\n") else line.rstrip(b"\n") + b"\r\n" for line in lines[:args.events]]

    with tempfile.TemporaryDirectory() as work:
        events_file = pathlib.Path(work, "PEERF_2.TXT")
        events_file.write_bytes(b"".join(lines))
        # stormfit-batch fits the same events repeated up to the record limit,
        # so that starting the process does not weigh in its rate.
        copies = max(1, 3650 // len(lines))
        timed_file = pathlib.Path(work, "TIMEF_2.TXT")
        timed_file.write_bytes(b"".join(lines) * copies)

        peer = subprocess.run([sys.executable, str(HERE / "peer_fit.py"), str(events_file)],
                              capture_output=True, text=True, check=True)
        peer_rows = list(csv.DictReader(io.StringIO(peer.stdout)))
        peer_summary = peer.stderr.strip().splitlines()[-1]
        peer_rate = float(peer_summary.split(" events/s")[0].split()[-1])

        walls = []
        for events_path in [events_file] + [timed_file] * args.repeat:
            out = pathlib.Path(work, "out")
            out.mkdir(exist_ok=True)
            started = time.perf_counter()
            batch = subprocess.run([args.batch, "--jobs", "1", "--quiet", "--overwrite", "--out", str(out),
                                    "--csv", str(pathlib.Path(work, "batch.csv")), str(events_path)],
                                   capture_output=True, text=True)
            if batch.returncode != 0:
                sys.exit(f"stormfit-batch failed: {batch.stderr}")
            if events_path == events_file:
                with open(pathlib.Path(work, "batch.csv"), newline="") as f:
                    batch_rows = list(csv.DictReader(f))
            else:
                walls.append(time.perf_counter() - started)

    events = len(batch_rows)
    batch_rate = events * copies / statistics.median(walls)
    print(f"events: {events} (peer {len(peer_rows)})")
    print(f"peer (NumPy + SciPy BFGS): {peer_rate:.1f} events/s, "
          f"{statistics.mean(int(r['evaluations']) for r in peer_rows):.1f} evaluations per event")
    print(f"stormfit-batch --jobs 1:   {batch_rate:.0f} events/s, "
          f"{statistics.mean(int(r['evaluations']) for r in batch_rows):.1f} evaluations per event "
          f"(the events {copies} times over in one file, median of {args.repeat} runs)")
    print(f"ratio of events per second: {batch_rate / peer_rate:.0f}")
    print("volume error, peer:     " + quantiles([float(r["volume_error"]) for r in peer_rows]))
    print("volume error, stormfit: " + quantiles([float(r["volume_error_percent"]) for r in batch_rows]))


if __name__ == "__main__":
    main()
