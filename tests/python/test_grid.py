"""Gridded rainfall: every cell-day fitted on a Dask cluster of worker
processes equals stormfit-batch on event files written from the same cells,
whatever the number of workers; a worker lost while tasks run changes
nothing; stormfit-grid writes the same fits from netCDF and Zarr, and the
README's Slurm job script runs it."""

import os
import pathlib
import re
import signal
import subprocess
import sys
import time

import numpy as np
import pytest
import xarray as xr
from distributed import Client, LocalCluster

import stormfit
import stormfit.grid
from conftest import CRLF, csv_field, event_record, run_batch

GRID = os.environ.get("STORMFIT_GRID", "")
README = pathlib.Path(__file__).resolve().parents[2] / "README.md"
STEP_MINUTES = 5
DAYS = 30
CELLS = 24
START = np.datetime64("2021-05-01T00:00")
STEPS_PER_DAY = 24 * 60 // STEP_MINUTES


def storm_hundredths(cells, days, seed):
    """Quarter-hour amounts in whole hundredths on (day, quarter, y, x):
    storms of one or two bell shapes, some cells always dry (a diagonal
    pattern) and dry days."""
    rng = np.random.default_rng(seed)
    hundredths = np.zeros((days, 96, cells, cells), dtype=np.int64)
    k = np.arange(1, 97)
    for d in range(days):
        for y in range(cells):
            for x in range(cells):
                if (y + x) % 7 == 0 or rng.random() < 0.3:
                    continue
                storm = np.zeros(96)
                for _ in range(rng.integers(1, 3)):
                    centre, width, height = rng.uniform(-5, 100), rng.uniform(1, 20), rng.uniform(2, 600)
                    storm += height * np.exp(-0.5 * ((k - centre) / width) ** 2)
                hundredths[d, :, y, x] = np.floor(storm).astype(np.int64)
    return hundredths


def amounts(hundredths, step_minutes=STEP_MINUTES, start=START):
    """The quarter-hours spread evenly over steps of `step_minutes`: a
    DataArray on (time, y, x) in mm."""
    per_quarter = 15 // step_minutes
    days, _, ny, nx = hundredths.shape
    steps = np.repeat(hundredths, per_quarter, axis=1) / (100.0 * per_quarter)
    steps = steps.reshape(days * 96 * per_quarter, ny, nx)
    times = start + np.timedelta64(step_minutes, "m") * np.arange(len(steps))
    return xr.DataArray(steps, dims=("time", "y", "x"), attrs={"units": "mm", "long_name": "rainfall"},
                        coords={"time": times, "y": 100.0 + np.arange(ny), "x": 200.0 + np.arange(nx)})


def synthetic_grid(cells=CELLS, days=DAYS, seed=15):
    """5-minute amounts with a NaN, a negative amount and a time step left
    out (that day misses a step in every cell), the hundredths they come
    from, and the status each cell-day should get."""
    hundredths = storm_hundredths(cells, days, seed)
    da = amounts(hundredths)
    da[3 * STEPS_PER_DAY + 100, 2, 3] = np.nan
    da[4 * STEPS_PER_DAY + 50, 5, 6] = -0.1
    da = da.drop_isel(time=7 * STEPS_PER_DAY + 10)
    status = np.where(hundredths.sum(axis=1) > 0, 0, 1).astype(np.int8)
    status[3, 2, 3] = stormfit.grid.STATUS["missing_steps"]
    status[4, 5, 6] = stormfit.grid.STATUS["negative_amounts"]
    status[7] = stormfit.grid.STATUS["missing_steps"]
    return da, hundredths, status


@pytest.fixture(scope="module")
def grid():
    return synthetic_grid()


def cluster(workers):
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)


def without_history(ds):
    return ds.assign_attrs(history="")


def test_every_cell_day_equals_batch_on_event_files(grid, tmp_path):
    da, hundredths, status = grid
    with cluster(2) as two, Client(two):
        fits = stormfit.grid.fit_grid(da.chunk({"time": STEPS_PER_DAY * 10, "y": 8, "x": 8})).compute()
    with cluster(1) as one, Client(one):
        one_worker = stormfit.grid.fit_grid(da.chunk({"time": STEPS_PER_DAY * 7, "y": 12, "x": 5})).compute()
    xr.testing.assert_identical(without_history(one_worker), without_history(fits))
    assert fits["status"].dims == ("day", "y", "x")
    np.testing.assert_array_equal(fits["status"].values, status)
    np.testing.assert_array_equal(fits["day"].values, START + np.timedelta64(1, "D") * np.arange(DAYS))
    assert np.isnan(fits["centre"].values[status != 0]).all()

    # One event file per cell holding its fitted days, written from the hundredths.
    stations = tmp_path / "stations"
    stations.mkdir()
    for y in range(CELLS):
        for x in range(CELLS):
            days = np.flatnonzero(status[:, y, x] == 0)
            records = [event_record(y * CELLS + x, [(q + 1, int(h)) for q, h in enumerate(hundredths[d, :, y, x])],
                                    text=str(START.astype("datetime64[D]") + d)) for d in days]
            if records:
                (stations / f"C{y:02d}{x:02d}F_2.TXT").write_bytes(CRLF.join(records) + CRLF)
    (tmp_path / "out").mkdir()
    done = run_batch("--quiet", "--out", tmp_path / "out", "--csv", "table.csv", stations, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    header, *rows = (tmp_path / "table.csv").read_bytes().decode("latin-1").splitlines()
    columns = header.split(",")
    compared = [name for name in fits.data_vars if name in columns]
    assert len(compared) >= 20 and {"centre", "peak", "volume_error_percent", "nse", "poor_shape"} <= set(compared)
    assert len(rows) == int((status == 0).sum())
    for row in rows:
        fields = dict(zip(columns, row.split(",")))
        cell = int(fields["station_number"])
        day = int((np.datetime64(fields["text_field"]) - START.astype("datetime64[D]")) / np.timedelta64(1, "D"))
        ours = {name: fits[name].values[day, cell // CELLS, cell % CELLS] for name in compared}
        # The table writes counts as integers and flags as 0 and 1.
        ours = {name: int(v) if fits[name].dtype.kind == "i" or name in ("passes", "evaluations") else v
                for name, v in ours.items()}
        assert {name: csv_field(v) for name, v in ours.items()} == {name: fields[name] for name in compared}


def test_numpy_and_dask_give_the_same_dataset_with_cf_attributes(grid):
    da, _, _ = grid
    small = da.isel(y=slice(0, 6), x=slice(0, 5), time=slice(0, STEPS_PER_DAY * 8))
    eager = stormfit.grid.fit_grid(small)
    lazy = stormfit.grid.fit_grid(small.chunk({"y": 4, "x": 2}))
    assert lazy["centre"].chunks is not None
    xr.testing.assert_identical(without_history(lazy.compute()), without_history(eager))
    total = eager["observed_total"].attrs
    assert (total["units"], total["standard_name"], total["cell_methods"]) == \
        ("mm", "thickness_of_rainfall_amount", "time: sum (interval: 1 day)")
    assert eager["centre"].attrs["units"] == "min" and eager["nse"].attrs["units"] == "1"
    assert eager["status"].attrs["flag_meanings"] == "fitted dry missing_steps negative_amounts too_large"
    assert list(eager["poor_shape"].attrs["flag_values"]) == [0, 1]
    assert re.match(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ stormfit \d+\.\d+\.\d+ fit_grid\(", eager.attrs["history"])
    assert eager.attrs["Conventions"] == "CF-1.8"


@pytest.mark.parametrize("step_minutes, shift, options", [
    (5, np.timedelta64(5, "m"), {"stamp": "end"}),             # stamps at the steps' ends
    (15, np.timedelta64(0, "m"), {}),                          # quarter-hour steps
    (1, np.timedelta64(0, "m"), {}),                           # minute steps: 15 thirds of a hundredth and more
    (5, np.timedelta64(6 * 60, "m"), {"day_start": "06:00"}),  # days from 06:00
])
def test_the_same_quarter_hours_give_the_same_fits(step_minutes, shift, options):
    hundredths = storm_hundredths(4, 3, seed=3)
    expected = stormfit.grid.fit_grid(amounts(hundredths))
    got = stormfit.grid.fit_grid(amounts(hundredths, step_minutes, START + shift), **options)
    np.testing.assert_array_equal(got["day"].values, expected["day"].values + shift.astype("timedelta64[h]"))
    xr.testing.assert_identical(without_history(got.assign_coords(day=expected["day"])), without_history(expected))


def test_a_worker_lost_while_tasks_run_changes_nothing():
    da, _, status = synthetic_grid(cells=32, days=20, seed=16)
    chunked = da.chunk({"time": STEPS_PER_DAY * 5, "y": 8, "x": 8})
    expected = stormfit.grid.fit_grid(da.isel(y=slice(0, 8), x=slice(0, 8)))
    with cluster(2) as two, Client(two) as client:
        pids = client.run(os.getpid)
        future = client.compute(stormfit.grid.fit_grid(chunked))
        deadline = time.monotonic() + 120
        while not any(client.processing().values()) and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.2)
        assert not future.done(), "the run ended before a worker could be lost"
        os.kill(next(iter(pids.values())), signal.SIGKILL)
        result = future.result(timeout=600)
        assert len(client.run(os.getpid)) == 2 and set(client.run(os.getpid).values()) != set(pids.values())
    np.testing.assert_array_equal(result["status"].values, status)
    xr.testing.assert_identical(without_history(result.isel(y=slice(0, 8), x=slice(0, 8))),
                                without_history(expected))


def test_rounding_to_hundredths_is_the_importers():
    """Nine decimals (ties to even on the exact binary value), then half up
    to two: written here with decimal arithmetic on values near every kind
    of half hundredth, sums of spread amounts and large ones."""
    from decimal import ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal
    rng = np.random.default_rng(5)
    halves = (rng.integers(-10**9, 10**9, 4000) + 0.5) / 100
    values = np.concatenate([
        halves, np.nextafter(halves, np.inf), np.nextafter(halves, -np.inf),
        halves + rng.uniform(-1e-9, 1e-9, 4000), halves * (1 + rng.uniform(-1e-15, 1e-15, 4000)),
        rng.uniform(-1e7, 1e7, 4000), rng.uniform(0, 1, 4000),
        rng.integers(0, 10**6, 4000) / 300 * 3, [0.015 + 0.015 + 0.015, 1e11 + 0.005, -0.0], ])
    expected = [int(Decimal(float(v)).quantize(Decimal("1e-9"), ROUND_HALF_EVEN)
                    .quantize(Decimal("0.01"), ROUND_HALF_UP).scaleb(2)) for v in values]
    np.testing.assert_array_equal(stormfit._core.hundredths(values), expected)


@pytest.mark.parametrize("value, status", [
    (np.nan, "missing_steps"),
    (np.inf, "missing_steps"),
    (-np.inf, "negative_amounts"),
    (-0.01, "negative_amounts"),
    (2e12, "too_large"),
])
def test_bad_amounts_leave_their_cell_day_unfitted_and_flagged(value, status):
    hundredths = storm_hundredths(3, 2, seed=4)
    hundredths[:, 40:44] += 100  # every cell-day wet
    da = amounts(hundredths)
    da[STEPS_PER_DAY + 7, 1, 2] = value
    ds = stormfit.grid.fit_grid(da)
    expected = np.zeros((2, 3, 3), dtype=np.int8)
    expected[1, 1, 2] = stormfit.grid.STATUS[status]
    np.testing.assert_array_equal(ds["status"].values, expected)
    assert np.isnan(ds["centre"].values[1, 1, 2]) and int(np.isnan(ds["centre"].values).sum()) == 1


@pytest.mark.parametrize("change, options, message", [
    (lambda da: da.isel(time=slice(None, None, 7)).assign_coords(
        time=START + np.timedelta64(7, "m") * np.arange(len(da.time[::7]))), {}, "does not divide 15 minutes"),
    (lambda da: da.assign_attrs(units=None), {}, "no units"),
    (lambda da: da.assign_coords(time=da.time + np.timedelta64(1, "m")), {}, "do not fall on the"),
    (lambda da: da.rename(time="t"), {}, "no dimension 'time'"),
    (lambda da: da.astype(str), {}, "must be numbers"),
    (lambda da: da.isel(time=slice(None, None, -1)), {}, "must increase"),
    (lambda da: da, {"day_start": "06:10"}, "quarter-hour of the day"),
    (lambda da: da, {"threshold": 0.001}, "threshold must be at least 0.01"),
    (lambda da: da, {"fit": "curve"}, "fit must be one of"),
])
def test_bad_grids(grid, change, options, message):
    da, _, _ = grid
    small = da.isel(y=slice(0, 2), x=slice(0, 2), time=slice(0, STEPS_PER_DAY * 2))
    with pytest.raises(ValueError, match=message):
        stormfit.grid.fit_grid(change(small), **options)


def test_units_given_for_a_grid_without_them(grid):
    da, _, _ = grid
    small = da.isel(y=slice(0, 2), x=slice(0, 2), time=slice(0, STEPS_PER_DAY * 2))
    ds = stormfit.grid.fit_grid(small.assign_attrs(units=None), units="in")
    assert ds["peak"].attrs["units"] == "in" and ds["status"].values.shape == (2, 2, 2)


# The command.

def run_grid(*args, cwd, env=None):
    if not GRID:
        pytest.skip("STORMFIT_GRID is not set")
    return subprocess.run([GRID, *map(str, args)], cwd=cwd, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=600, env=env)


@pytest.fixture(scope="module")
def small_grid(tmp_path_factory):
    """A 7 x 7 grid of 8 days in a netCDF file, with its fits."""
    folder = tmp_path_factory.mktemp("grid")
    da, _, _ = synthetic_grid(cells=7, days=8, seed=17)
    da.name = "rain"
    ds = da.to_dataset().assign(other=xr.DataArray(np.arange(7.0), dims="y"))
    ds.to_netcdf(folder / "radar.nc")
    return folder, stormfit.grid.fit_grid(da)


def test_command_netcdf_to_zarr_and_zarr_to_netcdf(small_grid):
    folder, expected = small_grid
    done = run_grid("--workers", "2", "--chunks", "y=4,x=2,days=3", "radar.nc", "fits.zarr", cwd=folder)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""  # no progress bar off a terminal
    from_zarr = xr.open_zarr(folder / "fits.zarr").load()
    xr.testing.assert_identical(without_history(from_zarr), without_history(expected))
    assert "from radar.nc variable rain" in from_zarr.attrs["history"]
    # The Zarr store of the rainfall in, netCDF out, on one worker.
    xr.open_dataset(folder / "radar.nc").to_zarr(folder / "radar.zarr")
    done = run_grid("--workers", "1", "--var", "rain", "radar.zarr", "fits.nc", cwd=folder)
    assert done.returncode == 0, done.stderr
    with xr.open_dataset(folder / "fits.nc") as from_netcdf:
        xr.testing.assert_identical(without_history(from_netcdf.load()), without_history(expected))
    assert sorted(p.name for p in folder.iterdir()) == ["fits.nc", "fits.zarr", "radar.nc", "radar.zarr"]


@pytest.mark.parametrize("args, status, message", [
    (["radar.nc", "out.nc", "--workers", "0"], 2, "--workers must be at least 1"),
    (["radar.nc", "out.nc", "--chunks", "y=two"], 2, "--chunks takes DIM=N"),
    (["radar.nc", "out.nc", "--fit", "curve"], 2, "fit must be one of"),
    (["radar.nc", "radar.nc"], 2, "radar.nc exists: give --overwrite"),
    (["missing.nc", "out.nc"], 1, "missing.nc: no such file"),
    (["radar.nc", "out.nc", "--var", "snow"], 1, "has no variable 'snow'"),
    (["radar.nc", "out.nc", "--var", "other"], 1, "has no dimension 'time'"),
    (["radar.nc", "out.nc", "--chunks", "time=3"], 1, "--chunks names time"),
    (["radar.nc", "out.nc", "--day-start", "25:00"], 2, "day_start must be a quarter-hour"),
    (["README.md", "out.nc"], 1, "cannot be read as netCDF or Zarr"),
])
def test_command_refuses_bad_input_and_bad_command_lines(small_grid, args, status, message):
    folder, _ = small_grid
    (folder / "README.md").write_text("not a grid\n")
    done = run_grid(*args, cwd=folder)
    assert (done.returncode, done.stdout) == (status, ""), done.stderr
    assert message in done.stderr and not (folder / "out.nc").exists()


def test_command_without_units_needs_them(small_grid, tmp_path):
    folder, expected = small_grid
    with xr.open_dataset(folder / "radar.nc") as ds:
        ds.load()
    del ds["rain"].attrs["units"]
    ds.to_netcdf(tmp_path / "bare.nc")
    done = run_grid("bare.nc", "fits.nc", cwd=tmp_path)
    assert done.returncode == 1 and "no units attribute" in done.stderr and not (tmp_path / "fits.nc").exists()
    done = run_grid("--workers", "2", "--units", "mm", "bare.nc", "fits.nc", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    with xr.open_dataset(tmp_path / "fits.nc") as fits:
        xr.testing.assert_identical(without_history(fits.load()), without_history(expected))


def readme_job_script():
    """The Slurm job script of the README: the indented block that starts
    with #!/bin/bash and names the stormfit-grid job."""
    text = README.read_text()
    block = re.search(r"\n((?:    #!/bin/bash\n    #SBATCH --job-name=stormfit-grid\n)(?:    .*\n|\n)+)", text)
    assert block, "the README has no stormfit-grid job script"
    return "\n".join(line[4:] for line in block.group(1).splitlines()) + "\n"


def test_readme_slurm_job_script(small_grid, tmp_path):
    """The README's job script, run as Slurm would on one node of two cores
    (srun starts its one task here)."""
    if not GRID:
        pytest.skip("STORMFIT_GRID is not set")
    folder, expected = small_grid
    script = readme_job_script()
    (tmp_path / "job.sh").write_text(script)
    bin_folder = tmp_path / "bin"
    bin_folder.mkdir()
    (bin_folder / "srun").write_text('#!/bin/sh\nexec "$@"\n')
    (bin_folder / "srun").chmod(0o755)
    os.symlink(GRID, bin_folder / "stormfit-grid")
    os.symlink(folder / "radar.nc", tmp_path / "radar.nc")
    # dask-scheduler and dask-worker: those beside the interpreter of the package.
    dask_folder = os.path.dirname(sys.executable)
    env = dict(os.environ, SLURM_JOB_ID="4711", SLURM_CPUS_PER_TASK="2", SLURM_NNODES="1",
               PATH=os.pathsep.join([str(bin_folder), dask_folder, os.environ.get("PATH", "")]))
    done = subprocess.run(["bash", "job.sh"], cwd=tmp_path, env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=600)
    assert done.returncode == 0, done.stderr
    fits = xr.open_zarr(tmp_path / "fits.zarr").load()
    xr.testing.assert_identical(without_history(fits), without_history(expected))
