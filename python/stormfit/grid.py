"""Fits of every storm day of every cell of a rainfall grid, lazily, with
xarray and Dask.

    import stormfit.grid
    result = stormfit.grid.fit_grid(da)   # da: amounts on (time, y, x)
    result.to_netcdf("fits.nc")           # computes, on the active Dask client if any

The amounts of each cell are summed to quarter-hours of local days, rounded
to hundredths of their unit as event files hold them, and every day whose
total reaches the threshold is fitted by the stormfit core: each cell-day
gets the numbers stormfit-batch gives for the same day in an event file.
"""

import datetime

import numpy as np
import pandas as pd
import xarray as xr

from . import _core
from . import fit as _fit_amounts

INTERVALS = _core.intervals
QUARTER_HOUR = np.timedelta64(15, "m")
DAY = np.timedelta64(1, "D")

# What a cell-day's status says (the variable `status`).
STATUS = {"fitted": 0, "dry": 1, "missing_steps": 2, "negative_amounts": 3}

# The variables of the result: name, dtype, attributes (units filled in).
_FLOAT_VARIABLES = [
    ("centre", {"long_name": "centre time of the fitted pulse", "units": "minutes",
                "comment": "minutes after the day's start"}),
    ("dispersion", {"long_name": "dispersion of the fitted pulse", "units": "1"}),
    ("duration", {"long_name": "duration of the fitted pulse", "units": "minutes"}),
    ("peak", {"long_name": "peak amount of the fitted pulse per quarter-hour", "units": "{units}",
              "cell_methods": "time: sum (interval: 15 minutes)"}),
    ("observed_total", {"long_name": "day's total of the quarter-hour amounts", "units": "{units}",
                        "cell_methods": "time: sum (interval: 1 day)"}),
    ("model_total", {"long_name": "day's total of the fitted model", "units": "{units}"}),
    ("volume_error_percent", {"long_name": "percentage volume error of the fit (its objective)",
                              "units": "percent"}),
    ("passes", {"long_name": "quasi-Newton passes of the fit", "units": "1"}),
    ("evaluations", {"long_name": "objective evaluations of the fit", "units": "1"}),
]
_FLAG_VARIABLES = [
    ("pass_limit", "the quasi-Newton passes ran out"),
    ("brent_pass_limit", "a line minimization used all its passes"),
    ("line_search_given_up", "a bracketing walk found no minimum"),
]

# Standard names of a day's total by the kind of its units.
_LENGTH_UNITS = {"mm", "cm", "m", "in", "inch", "inches", "millimetres", "millimeters"}


def _day_offset(day_start):
    try:
        hours, minutes = (int(part) for part in day_start.split(":"))
    except (AttributeError, ValueError):
        raise ValueError(f"day_start must be HH:MM, not {day_start!r}") from None
    if not (0 <= hours < 24 and 0 <= minutes < 60) or minutes % 15:
        raise ValueError(f"day_start must be a quarter-hour of the day (HH:MM), not {day_start!r}")
    return np.timedelta64(hours * 60 + minutes, "m")


def _fit_block(quarters, threshold):
    """The fits of a block of cell-days: `quarters` holds the 96 quarter-hour
    sums of each cell-day on its last axis (NaN where a step is missing).
    Returns the result variables, each of the block's shape without that axis."""
    shape = quarters.shape[:-1]
    flat = quarters.reshape(-1, INTERVALS)
    n = flat.shape[0]
    complete = np.isfinite(flat).all(axis=1)
    hundredths = _core.hundredths(np.where(complete[:, None], flat, 0.0))
    negative = complete & (hundredths < 0).any(axis=1)
    wet = complete & ~negative & (hundredths.sum(axis=1) >= threshold)
    status = np.full(n, STATUS["dry"], dtype=np.int8)
    status[~complete] = STATUS["missing_steps"]
    status[negative] = STATUS["negative_amounts"]
    status[wet] = STATUS["fitted"]
    floats = {name: np.full(n, np.nan, dtype=np.float32) for name, _ in _FLOAT_VARIABLES}
    flags = {name: np.zeros(n, dtype=np.int8) for name, _ in _FLAG_VARIABLES}
    if wet.any():
        # Amounts as the event file's reader gives them: hundredths / 100 in single.
        amounts = (hundredths[wet] / 100.0).astype(np.float32)
        table = _fit_amounts(amounts, threads=1)
        for name in floats:
            floats[name][wet] = table[name].to_numpy()
        for name in flags:
            flags[name][wet] = table[name].to_numpy()
    results = [floats[name] for name, _ in _FLOAT_VARIABLES] + \
              [flags[name] for name, _ in _FLAG_VARIABLES] + [status]
    return tuple(r.reshape(shape) for r in results)


def quarter_hours(da, *, time="time", day_start="00:00", stamp="start"):
    """The amounts of `da` summed to quarter-hours of local days: a lazy
    DataArray on (day, quarter, ...) where quarter k-1 is the quarter-hour
    that ends 15 k minutes after the day's start, NaN where a step is
    missing. Raises ValueError for a time step that does not divide 15
    minutes or stamps off the step's grid."""
    if time not in da.dims:
        raise ValueError(f"the amounts have no dimension {time!r} (dimensions: {', '.join(da.dims)})")
    if stamp not in ("start", "end"):
        raise ValueError(f"stamp must be 'start' or 'end', not {stamp!r}")
    stamps = np.asarray(da[time].values)
    if not np.issubdtype(stamps.dtype, np.datetime64):
        raise ValueError(f"the {time!r} coordinate must hold times, not {stamps.dtype}")
    if len(stamps) < 2:
        raise ValueError("the amounts need at least two time steps")
    stamps = stamps.astype("datetime64[s]")
    gaps = np.diff(stamps)
    if (gaps <= np.timedelta64(0, "s")).any():
        raise ValueError(f"the {time!r} coordinate must increase")
    step = gaps.min()
    seconds = int(step / np.timedelta64(1, "s"))
    if 900 % seconds:
        raise ValueError(f"the time step of {seconds} s does not divide 15 minutes")
    starts = stamps - step if stamp == "end" else stamps
    offset = _day_offset(day_start)
    first_day = (starts[0] - offset).astype("datetime64[D]") + offset
    last_day = (starts[-1] - offset).astype("datetime64[D]") + offset
    if ((starts - first_day) % step != np.timedelta64(0, "s")).any():
        raise ValueError(f"the time stamps do not fall on the {seconds} s steps of the day")
    days = int((last_day - first_day) / DAY) + 1
    per_quarter = 900 // seconds
    timeline = first_day + step * np.arange(days * INTERVALS * per_quarter)
    regular = da.assign_coords({time: starts}).reindex({time: timeline})
    if regular.chunks is not None:
        # Whole days in a chunk of the time dimension.
        steps_per_day = INTERVALS * per_quarter
        time_axis = regular.get_axis_num(time)
        per_chunk = max(1, max(regular.chunks[time_axis]) // steps_per_day) * steps_per_day
        regular = regular.chunk({time: per_chunk})
    summed = regular.coarsen({time: per_quarter}).sum(skipna=False) if per_quarter > 1 else regular
    daily = summed.coarsen({time: INTERVALS}).construct({time: ("day", "quarter")})
    day_starts = first_day + DAY * np.arange(days)
    return daily.assign_coords(day=("day", day_starts.astype("datetime64[ns]"))).drop_vars(time, errors="ignore")


def fit_grid(da, *, fit="volume", time="time", day_start="00:00", stamp="start", threshold=0.01,
             units=None):
    """Fits every storm day of every cell of `da`, an xarray DataArray of
    precipitation amounts on (time, ...) (NumPy or Dask backed), at a
    regular step that divides 15 minutes. Each time stamp marks the start
    (stamp="start") or the end of its step; days run from `day_start`
    (HH:MM) in the clock of the stamps. Gaps in the time coordinate are
    missing steps.

    Each cell-day's quarter-hour sums are rounded to hundredths of the
    unit, as an event file holds them; a day whose total is below
    `threshold`, that misses a step or holds a negative amount is not
    fitted (NaN; see its `status`). Returns a lazy xarray Dataset on (day,
    ...) with the fit's parameters and figures, its flags and the status,
    with CF attributes; computing it (``.compute()``, ``to_netcdf``,
    ``to_zarr``) runs on the active dask.distributed client when one
    exists. `units` is needed when `da` has no units attribute.
    """
    if fit != "volume":
        raise ValueError(f"fit must be 'volume', not {fit!r}")
    units = units or da.attrs.get("units")
    if not units:
        raise ValueError("the amounts have no units attribute: give units=")
    if not np.issubdtype(da.dtype, np.number) or np.issubdtype(da.dtype, np.complexfloating):
        raise ValueError(f"the amounts must be numbers, not {da.dtype}")
    daily = quarter_hours(da.astype(np.float64), time=time, day_start=day_start, stamp=stamp)
    if daily.chunks is not None:
        daily = daily.chunk({"quarter": -1})
    threshold_hundredths = int(_core.hundredths(np.array([float(threshold)]))[0])
    if threshold_hundredths < 1:
        raise ValueError(f"threshold must be at least 0.01 after rounding, not {threshold!r}")
    names = [name for name, _ in _FLOAT_VARIABLES] + [name for name, _ in _FLAG_VARIABLES] + ["status"]
    dtypes = [np.float32] * len(_FLOAT_VARIABLES) + [np.int8] * (len(_FLAG_VARIABLES) + 1)
    results = xr.apply_ufunc(
        _fit_block, daily, kwargs={"threshold": threshold_hundredths},
        input_core_dims=[["quarter"]], output_core_dims=[[] for _ in names],
        dask="parallelized", output_dtypes=dtypes)
    out = xr.Dataset({name: result for name, result in zip(names, results)})
    for name, attrs in _FLOAT_VARIABLES:
        out[name].attrs = {k: v.format(units=units) for k, v in attrs.items()}
    for name, meaning in _FLAG_VARIABLES:
        out[name].attrs = {"long_name": meaning, "flag_values": np.array([0, 1], dtype=np.int8),
                           "flag_meanings": f"no {name}"}
    out["status"].attrs = {"long_name": "whether the cell-day was fitted, or why not",
                           "flag_values": np.array(list(STATUS.values()), dtype=np.int8),
                           "flag_meanings": " ".join(STATUS)}
    if str(units).strip().lower() in _LENGTH_UNITS:
        out["observed_total"].attrs["standard_name"] = "thickness_of_rainfall_amount"
    elif str(units).replace(" ", "") in ("kgm-2", "kgm^-2"):
        out["observed_total"].attrs["standard_name"] = "rainfall_amount"
    out["day"].attrs = {"long_name": "start of the day", "comment": f"days start at {day_start}"}
    stamp_now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    out.attrs = {
        "Conventions": "CF-1.8",
        "title": "stormfit fits of every storm day",
        "history": f"{stamp_now} stormfit {_core.version} fit_grid(fit={fit!r}, day_start={day_start!r}, "
                   f"stamp={stamp!r}, threshold={threshold!r})",
    }
    return out
