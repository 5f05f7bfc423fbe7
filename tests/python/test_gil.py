"""The fits run without the interpreter lock: other Python threads go on
while the core fits, and fits from several Python threads at once give the
same tables as one after another."""

import sys
import threading

import numpy as np
import pandas as pd

import stormfit
from conftest import REFERENCE_STATIONS
from stormfit import _core


def amounts(copies):
    events = stormfit.read_events(REFERENCE_STATIONS[4])[stormfit.AMOUNT_COLUMNS].to_numpy()
    return np.concatenate([events] * copies)


def ticks_inside(function, call):
    """Runs `call` in a thread of its own while this thread counts; gives the
    counts this thread made during each call of the C function `function`
    there. A call that holds the lock throughout leaves at most the counts of
    the switch intervals around its start and end, when the lock may change
    hands in the profiler."""
    ticks = 0
    inside = []

    def profile(frame, event, arg):
        if event.startswith("c_") and arg is function:
            if event == "c_call":
                inside.append([ticks, None])
            else:
                inside[-1][1] = ticks

    def run():
        sys.setprofile(profile)
        try:
            call()
        finally:
            sys.setprofile(None)

    worker = threading.Thread(target=run)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.001)
    try:
        worker.start()
        while worker.is_alive():
            ticks += 1
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    return [end - start for start, end in inside]


def test_other_threads_run_while_the_core_fits():
    # A call that holds the lock leaves only the counts of the switch
    # intervals at its ends, a few thousand; the fits here, of a second or
    # more, leave millions when the lock is let go.
    (held,) = ticks_inside(sum, lambda: sum(range(30_000_000)))
    assert held < 500_000
    for threads, copies in ((1, 8), (8, 32)):
        events = amounts(copies)
        (during,) = ticks_inside(_core.fit, lambda: stormfit.fit(events, fit="both", threads=threads))
        assert during > 500_000, (threads, during, held)
    stations = [REFERENCE_STATIONS[4]] * 32
    (during,) = ticks_inside(_core.fit_stations, lambda: stormfit.fit_stations(stations, fit="both", threads=8))
    assert during > 500_000, ("fit_stations", during, held)


def test_fits_from_several_python_threads_at_once():
    events = amounts(3)
    alone = {threads: stormfit.fit(events, fit="both", threads=threads) for threads in (1, 3)}
    tables = {}

    def run(name, threads):
        tables[name] = stormfit.fit(events, fit="both", threads=threads)

    workers = [threading.Thread(target=run, args=(i, (1, 3)[i % 2])) for i in range(6)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert sorted(tables) == list(range(6))
    pd.testing.assert_frame_equal(alone[3], alone[1], check_exact=True)
    for table in tables.values():
        pd.testing.assert_frame_equal(table, alone[1], check_exact=True)
