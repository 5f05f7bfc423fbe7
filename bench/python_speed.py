#!/usr/bin/python3
"""Events per second from Python against stormfit-batch, in one run.

    /usr/bin/python3 bench/python_speed.py [--build DIR] [--events DIR]
        [--count N] [--threads T] [--repeat R] [--fit volume|shape|both]

N events (default 100,000) are the events of the given folder's event
files <code>F_2.TXT (default: the reference stations of tests/data and
the example station) repeated in order, written as stations of at most
3650 events. Every repeat times, back to back on the same files:
- fit: stormfit.fit of all N events in one call (amounts read before);
- station: read_events, fit and write_results for every station, from
  Python, one station after another, each fit on T threads;
- stations: fit_stations of all stations in one call on T threads, then
  write_results for each;
- batch: stormfit-batch --jobs T --out DIR on the folder (reading, fitting,
  writing every result file), the whole process.
It prints min, median and max events per second of each, and min, median
and max of each repeat's ratio to batch (with the ratio of the medians);
the result files of the Python ways are compared with batch's byte for
byte.
With --fit shape or both, every way also makes the shape fit of every
event (stormfit.fit(..., fit=F), stormfit-batch --fit F).
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
MOST_EVENTS = 3650


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--events", help="folder of event files (default: the test stations)")
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--fit", choices=("volume", "shape", "both"), default="volume")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import numpy as np
    import stormfit

    if args.events:
        sources = sorted(pathlib.Path(args.events).glob("*F_2.TXT"))
    else:
        sources = sorted((ROOT / "tests" / "data").glob("*/*F_2.TXT")) + [ROOT / "examples" / "4711F_2.TXT"]
    lines = []
    for source in sources:
        lines += source.read_bytes().splitlines(keepends=True)[:MOST_EVENTS]
    with tempfile.TemporaryDirectory(prefix="stormfit-python-speed-") as work:
        work = pathlib.Path(work)
        stations = work / "stations"
        stations.mkdir()
        for number, begin in enumerate(range(0, args.count, MOST_EVENTS)):
            count = min(MOST_EVENTS, args.count - begin)
            records = [lines[(begin + i) % len(lines)] for i in range(count)]
            (stations / f"S{number:03d}F_2.TXT").write_bytes(b"".join(records))
        files = sorted(stations.iterdir())
        amounts = np.concatenate([stormfit.read_events(f)[stormfit.AMOUNT_COLUMNS].to_numpy() for f in files])
        assert len(amounts) == args.count
        rates = {"fit": [], "station": [], "stations": [], "batch": []}
        for _ in range(args.repeat):
            start = time.perf_counter()
            stormfit.fit(amounts, fit=args.fit, threads=args.threads)
            rates["fit"].append(args.count / (time.perf_counter() - start))

            ours = work / "python"
            shutil.rmtree(ours, ignore_errors=True)
            ours.mkdir()
            start = time.perf_counter()
            for f in files:
                table = stormfit.fit_station(f, fit=args.fit, threads=args.threads)
                stormfit.write_results(ours / f.name.replace("F_2", "F_3"), table["station_number"].iloc[0], table)
            rates["station"].append(args.count / (time.perf_counter() - start))

            together = work / "together"
            shutil.rmtree(together, ignore_errors=True)
            together.mkdir()
            start = time.perf_counter()
            tables = stormfit.fit_stations(files, fit=args.fit, threads=args.threads)
            for f, table in zip(files, tables):
                stormfit.write_results(together / f.name.replace("F_2", "F_3"), table["station_number"].iloc[0],
                                       table)
            rates["stations"].append(args.count / (time.perf_counter() - start))
            del tables

            theirs = work / "batch"
            shutil.rmtree(theirs, ignore_errors=True)
            theirs.mkdir()
            start = time.perf_counter()
            subprocess.run([str(build / "stormfit-batch"), "--quiet", "--fit", args.fit,
                            "--jobs", str(args.threads), "--out", str(theirs), str(stations)],
                           check=True, stdin=subprocess.DEVNULL)
            rates["batch"].append(args.count / (time.perf_counter() - start))

            for way in (ours, together):
                for f in way.iterdir():
                    if f.read_bytes() != (theirs / f.name).read_bytes():
                        sys.exit(f"python_speed: {f.name} differs between Python ({way.name}) and stormfit-batch")

    print(f"{args.count} events in {len(files)} stations, {args.fit} fit, {args.threads} threads, "
          f"{args.repeat} repeats "
          f"(events per second: min / median / max)")
    for name, values in rates.items():
        print(f"  {name:8s} {min(values):10.0f} {statistics.median(values):10.0f} {max(values):10.0f}")
    # Each repeat's ratio, its two runs back to back: steadier than the
    # ratio of medians on a machine that others share.
    for name in ("fit", "station", "stations"):
        ratios = [ours / theirs for ours, theirs in zip(rates[name], rates["batch"])]
        print(f"  {name + ' / batch':15s} {min(ratios):.3f} / {statistics.median(ratios):.3f} / "
              f"{max(ratios):.3f} (each repeat's; ratio of medians "
              f"{statistics.median(rates[name]) / statistics.median(rates['batch']):.3f})")
    print("  result files identical")


if __name__ == "__main__":
    main()
