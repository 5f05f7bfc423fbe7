"""A worker process killed while tasks run changes nothing: Dask computes
the lost tasks again and the Dataset is complete and the same."""

import os
import signal
import time

import numpy as np
import xarray as xr
from distributed import Client

import stormfit.grid
from test_grid import STEPS_PER_DAY, cluster, synthetic_grid, without_history


def test_a_worker_lost_while_tasks_run_changes_nothing():
    da, _, status = synthetic_grid(cells=32, days=20, seed=16)
    chunked = da.chunk({"time": STEPS_PER_DAY * 5, "y": 8, "x": 8})
    expected = stormfit.grid.fit_grid(da.isel(y=slice(0, 8), x=slice(0, 8)))
    with cluster(2) as two, Client(two) as client:
        pids = client.run(os.getpid)
        future = client.compute(stormfit.grid.fit_grid(chunked))
        # The worker killed is one that holds tasks at that moment, so that
        # some are lost however fast the machine is.
        deadline = time.monotonic() + 120
        busy = []
        while not busy and time.monotonic() < deadline:
            busy = [address for address, keys in client.processing().items() if keys]
            time.sleep(0.005)
        assert busy and not future.done(), "the run ended before a worker could be lost"
        os.kill(pids[busy[0]], signal.SIGKILL)
        result = future.result(timeout=600)
        assert len(client.run(os.getpid)) == 2 and set(client.run(os.getpid).values()) != set(pids.values())
    np.testing.assert_array_equal(result["status"].values, status)
    xr.testing.assert_identical(without_history(result.isel(y=slice(0, 8), x=slice(0, 8))),
                                without_history(expected))
