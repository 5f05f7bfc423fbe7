"""Gridded rainfall: every cell-day fitted on a Dask cluster of worker
processes equals stormfit-batch on event files written from the same cells,
whatever the number of workers, and a worker lost while tasks run changes
nothing."""

import os
import signal
import time

import numpy as np
import pytest
import xarray as xr
from distributed import Client, LocalCluster

import stormfit.grid
from conftest import CRLF, event_record, run_batch

STEPS_PER_QUARTER = 3  # 5-minute steps
DAYS = 30
CELLS = 24
START = np.datetime64("2021-05-01T00:00")


def synthetic_grid(cells=CELLS, days=DAYS, seed=15):
    """5-minute amounts on (time, y, x) made from quarter-hour amounts in
    whole hundredths (each spread evenly over its three steps), with the
    hundredths themselves: storms of bell shapes, dry cells and dry days,
    one cell-day with a missing step, one with a negative amount, and one
    time stamp left out (that day misses a step in every cell)."""
    rng = np.random.default_rng(seed)
    hundredths = np.zeros((days, 96, cells, cells), dtype=np.int64)
    k = np.arange(1, 97)
    for d in range(days):
        for y in range(cells):
            for x in range(cells):
                if (y + x) % 7 == 0 or rng.random() < 0.3:
                    continue  # dry
                storm = np.zeros(96)
                for _ in range(rng.integers(1, 3)):
                    centre, width, height = rng.uniform(-5, 100), rng.uniform(1, 20), rng.uniform(2, 600)
                    storm += height * np.exp(-0.5 * ((k - centre) / width) ** 2)
                hundredths[d, :, y, x] = np.floor(storm).astype(np.int64)
    steps = np.repeat(hundredths, STEPS_PER_QUARTER, axis=1) / (100.0 * STEPS_PER_QUARTER)
    steps = steps.reshape(days * 96 * STEPS_PER_QUARTER, cells, cells)
    times = START + np.timedelta64(5, "m") * np.arange(len(steps))
    steps[3 * 288 + 100, 2, 3] = np.nan
    steps[4 * 288 + 50, 5, 6] = -0.1
    keep = np.ones(len(times), dtype=bool)
    keep[7 * 288 + 10] = False
    da = xr.DataArray(steps[keep], dims=("time", "y", "x"),
                      coords={"time": times[keep], "y": 100.0 + np.arange(cells), "x": 200.0 + np.arange(cells)},
                      attrs={"units": "mm"})
    status = np.where(hundredths.sum(axis=1) > 0, 0, 1).astype(np.int8)
    status[3, 2, 3] = 2
    status[4, 5, 6] = 3
    status[7] = 2
    return da, hundredths, status


@pytest.fixture(scope="module")
def grid():
    return synthetic_grid()


def without_history(ds):
    return ds.assign_attrs(history="")


def test_every_cell_day_equals_batch_on_event_files(grid, tmp_path):
    da, hundredths, status = grid
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster):
        fits = stormfit.grid.fit_grid(da.chunk({"time": 288 * 10, "y": 8, "x": 8})).compute()
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster):
        one_worker = stormfit.grid.fit_grid(da.chunk({"time": 288 * 7, "y": 12, "x": 5})).compute()
    xr.testing.assert_identical(without_history(one_worker), without_history(fits))
    assert fits["status"].dims == ("day", "y", "x")
    np.testing.assert_array_equal(fits["status"].values, status)
    assert (fits["day"].values == START + np.timedelta64(1, "D") * np.arange(DAYS)).all()

    # One event file per cell holding its fitted days, written from the hundredths.
    stations = tmp_path / "stations"
    stations.mkdir()
    for y in range(CELLS):
        for x in range(CELLS):
            days = np.flatnonzero(status[:, y, x] == 0)
            if len(days) == 0:
                continue
            records = [event_record(y * CELLS + x, [(q + 1, int(h)) for q, h in enumerate(hundredths[d, :, y, x])],
                                    text=str(START.astype("datetime64[D]") + d)) for d in days]
            (stations / f"C{y:02d}{x:02d}F_2.TXT").write_bytes(CRLF.join(records) + CRLF)
    (tmp_path / "out").mkdir()
    done = run_batch("--quiet", "--out", tmp_path / "out", "--csv", "table.csv", stations, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    header, *rows = (tmp_path / "table.csv").read_text().splitlines()
    columns = header.split(",")
    compared = ["centre", "dispersion", "duration", "peak", "observed_total", "model_total",
                "volume_error_percent", "passes", "evaluations", "pass_limit", "brent_pass_limit",
                "line_search_given_up"]
    compared = [c for c in compared if c in columns]
    assert len(rows) == int((status == 0).sum())
    for row in rows:
        fields = dict(zip(columns, row.split(",")))
        cell = int(fields["station_number"])
        day = int((np.datetime64(fields["text_field"]) - START.astype("datetime64[D]")) / np.timedelta64(1, "D"))
        for name in compared:
            ours = fits[name].values[day, cell // CELLS, cell % CELLS]
            assert np.float32(fields[name]) == ours, (name, fields)


def test_numpy_and_dask_give_the_same_dataset(grid):
    da, _, _ = grid
    small = da.isel(y=slice(0, 6), x=slice(0, 5), time=slice(0, 288 * 8))
    eager = stormfit.grid.fit_grid(small)
    lazy = stormfit.grid.fit_grid(small.chunk({"y": 4, "x": 2}))
    assert lazy["centre"].chunks is not None
    xr.testing.assert_identical(without_history(lazy.compute()), without_history(eager))
    attrs = eager["observed_total"].attrs
    assert (attrs["units"], attrs["standard_name"]) == ("mm", "thickness_of_rainfall_amount")
    assert eager["status"].attrs["flag_meanings"] == "fitted dry missing_steps negative_amounts"
    assert "stormfit" in eager.attrs["history"] and eager.attrs["Conventions"].startswith("CF")


def test_a_worker_lost_while_tasks_run_changes_nothing():
    da, _, status = synthetic_grid(cells=32, days=20, seed=16)
    chunked = da.chunk({"time": 288 * 5, "y": 8, "x": 8})
    expected = stormfit.grid.fit_grid(da.isel(y=slice(0, 8), x=slice(0, 8)))
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        pids = client.run(os.getpid)
        future = client.compute(stormfit.grid.fit_grid(chunked))
        deadline = time.monotonic() + 120
        while not any(client.processing().values()) and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.2)
        assert not future.done(), "the run ended before a worker could be lost"
        os.kill(next(iter(pids.values())), signal.SIGKILL)
        result = future.result(timeout=600)
    np.testing.assert_array_equal(result["status"].values, status)
    xr.testing.assert_identical(without_history(result.isel(y=slice(0, 8), x=slice(0, 8))),
                                without_history(expected))


@pytest.mark.parametrize("change, message", [
    (lambda da: da.isel(time=slice(None, None, 7)).assign_coords(
        time=START + np.timedelta64(7, "m") * np.arange(len(da.time[::7]))), "does not divide 15 minutes"),
    (lambda da: da.assign_attrs(units=None), "no units"),
    (lambda da: da.assign_coords(time=da.time + np.timedelta64(1, "m")), "do not fall on the"),
    (lambda da: da.rename(time="t"), "no dimension 'time'"),
    (lambda da: da.astype(str), "must be numbers"),
])
def test_bad_grids(grid, change, message):
    da, _, _ = grid
    small = da.isel(y=slice(0, 2), x=slice(0, 2), time=slice(0, 288 * 2))
    with pytest.raises(ValueError, match=message):
        stormfit.grid.fit_grid(change(small))


def test_units_given_for_a_grid_without_them(grid):
    da, _, _ = grid
    small = da.isel(y=slice(0, 2), x=slice(0, 2), time=slice(0, 288 * 2))
    ds = stormfit.grid.fit_grid(small.assign_attrs(units=None), units="in")
    assert ds["peak"].attrs["units"] == "in" and ds["status"].values.shape == (2, 2, 2)
