#!/usr/bin/python3
"""Cell-days per second of stormfit.grid against the number of Dask worker
processes, and the share of their time spent outside the fits.

    /usr/bin/python3 bench/grid.py [--build DIR] [--cells C (192)] [--days D (32)]
        [--storm-days S (180)] [--workers 1,2,4,ALL] [--repeat R] [--chunks Y,X,DAYS]

A synthetic C x C grid of D days of 5-minute amounts (one bell-shaped storm
in a share S / 365 of the cell-days, the rest dry) is written to a Zarr
store in chunks of one day; every run reads it, fits every cell-day with
fit_grid on a LocalCluster of N worker processes of one thread each (the
cluster started and warmed up before the clock starts), and writes the
fits to another Zarr store, as stormfit-grid does.

Before the runs, every wet cell-day is fitted once in this process with
stormfit.fit on one thread: F seconds of fitting. For a run of W seconds on
N workers, the share of the workers' time outside the fits is
1 - F / (N W): reading, summing to quarter-hours, rechunking, transport,
scheduling, writing and idle workers. It prints, per N, the min, median and
max cell-days per second (all cell-days, dry ones included), the fits per
second and that share at the median, and checks that every run wrote the
same fits. The last lines project one year of a 0.8-million-cell 1 km grid
of 5-minute steps at the best median rate, on this machine and on 100 like it,
with S storm days a year in every cell. The default of 180 is about the
number of days a year on which a German station records rain at all (0.1 mm
or more): a radar cell reaching 0.01 mm has at least as many, and a cell-day
costs far less dry than fitted, so a share of wet days other than S / 365
scales the projection by about the ratio of the shares.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
GERMAN_CELLS = 900 * 900  # a 1 km grid over Germany


def synthetic_store(path, cells, days, wet_share, seed=1):
    """Writes the grid; returns the quarter-hour amounts in hundredths on
    (day, quarter, y, x)."""
    import numpy as np
    import xarray as xr
    rng = np.random.default_rng(seed)
    shape = (days, 1, cells, cells)
    wet = rng.random(shape) < wet_share
    centre, width = rng.uniform(5, 90, shape), rng.uniform(1.5, 12, shape)
    height = np.where(wet, rng.uniform(5, 400, shape), 0.0)
    k = np.arange(1, 97).reshape(1, 96, 1, 1)
    hundredths = np.floor(height * np.exp(-0.5 * ((k - centre) / width) ** 2))
    steps = (np.repeat(hundredths, 3, axis=1) / 300.0).astype(np.float32).reshape(days * 288, cells, cells)
    times = np.datetime64("2021-06-01T00:00") + np.timedelta64(5, "m") * np.arange(days * 288)
    da = xr.DataArray(steps, dims=("time", "y", "x"), name="rain", attrs={"units": "mm"},
                      coords={"time": times, "y": np.arange(cells) * 1000.0, "x": np.arange(cells) * 1000.0})
    da.to_dataset().chunk({"time": 288, "y": 64, "x": 64}).to_zarr(path, mode="w")
    return hundredths


def fit_seconds(hundredths):
    """Seconds that stormfit.fit takes for every wet cell-day, on one thread
    in this process, and the number of those."""
    import numpy as np
    import stormfit
    flat = np.moveaxis(hundredths, 1, -1).reshape(-1, 96)
    amounts = (flat[flat.sum(axis=1) >= 1] / 100.0).astype(np.float32)
    start = time.perf_counter()
    stormfit.fit(amounts, threads=1)
    return time.perf_counter() - start, len(amounts)


def one_run(client, source, target, chunks):
    import xarray as xr
    import stormfit.grid
    y, x, days = chunks
    rain = xr.open_zarr(source)["rain"].chunk({"time": days * 288, "y": y, "x": x})
    job = stormfit.grid.fit_grid(rain).to_zarr(target, mode="w", compute=False)
    start = time.perf_counter()
    client.compute(job).result()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--cells", type=int, default=192)
    parser.add_argument("--days", type=int, default=32)
    parser.add_argument("--storm-days", type=float, default=180.0,
                        help="storm days a year in a cell: the grid's share of wet cell-days")
    parser.add_argument("--workers", default="1,2,4,ALL")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--chunks", default="32,32,16", help="cells along y and x, days per block")
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build) / "python"))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [str(pathlib.Path(args.build) / "python"),
                                                             os.environ.get("PYTHONPATH")]))
    import xarray as xr
    from distributed import Client, LocalCluster
    import stormfit

    cores = os.cpu_count() or 1
    counts = [cores if w.upper() == "ALL" else int(w) for w in args.workers.split(",")]
    chunks = tuple(int(c) for c in args.chunks.split(","))
    folder = pathlib.Path(tempfile.mkdtemp(prefix="stormfit-grid-bench-"))
    try:
        source = folder / "rain.zarr"
        hundredths = synthetic_store(source, args.cells, args.days, args.storm_days / 365)
        fitting, wet = fit_seconds(hundredths)
        del hundredths
        cell_days = args.cells * args.cells * args.days
        print(f"stormfit {stormfit.__version__}, {sys.executable}, {cores} cores, load {os.getloadavg()[0]:.1f}")
        print(f"grid: {args.cells} x {args.cells} cells, {args.days} days of 5-minute steps: "
              f"{cell_days} cell-days, {wet} fitted ({100 * wet / cell_days:.0f} %); "
              f"chunks {chunks[0]} x {chunks[1]} cells x {chunks[2]} days")
        print(f"the fits alone, one thread in one process: {fitting:.2f} s, {wet / fitting:.0f} fits/s")
        reference = None
        medians = {}
        for n in counts:
            with LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster, \
                    Client(cluster) as client:
                client.run(lambda: __import__("stormfit.grid"))
                seconds = []
                for r in range(args.repeat):
                    target = folder / f"fits-{n}-{r}.zarr"
                    seconds.append(one_run(client, source, target, chunks))
                    fits = xr.open_zarr(target).load().assign_attrs(history="")
                    assert int((fits["status"] == 0).sum()) == wet
                    if reference is None:
                        reference = fits
                    else:
                        xr.testing.assert_identical(fits, reference)
                    shutil.rmtree(target)
            rates = sorted(cell_days / s for s in seconds)
            median = statistics.median(seconds)
            medians[n] = median
            outside = 1 - fitting / (n * median)
            print(f"{n:3d} workers: {rates[0]:9.0f} / {statistics.median(rates):9.0f} / {rates[-1]:9.0f} "
                  f"cell-days/s (min / median / max of {args.repeat}), {wet / median:9.0f} fits/s, "
                  f"{100 * outside:4.1f} % of the workers' time outside the fits, "
                  f"{medians[counts[0]] * counts[0] / median:.2f} times one worker's rate")
        print("every run wrote the same fits")
        best = min(counts, key=lambda n: medians[n])
        rate = cell_days / medians[best]
        year = GERMAN_CELLS * 365
        print(f"one year of a {GERMAN_CELLS}-cell 1 km grid of 5-minute steps ({year:.3g} cell-days, "
              f"{args.storm_days:g} storm days a cell, {100 * wet / cell_days:.0f} % fitted as here): "
              f"{year / rate / 3600:.1f} h on this machine ({best} workers), "
              f"{year / rate / 100 / 60:.1f} min on 100 like it (if it scales)")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
