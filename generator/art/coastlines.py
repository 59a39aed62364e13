"""The world's land and water on a longitude-latitude grid, from the GSHHG
shorelines that Debian's gmt-gshhg-low package ships (binned netCDF-4 files,
read with h5py).

The binned file cuts every shoreline at the edges of 10-degree bins; the
pieces of all bins together are the whole closed shorelines again. A cell is
land when a meridian ray from the north pole (open sea) down to the cell's
centre crosses the shorelines an odd number of times: every crossing steps
one level in the hierarchy land, lake, island in a lake, pond in it.
"""

import h5py
import numpy as np

SHORELINES = "/usr/share/gmt-gshhg/binned_GSHHS_l.nc"
UNITS_PER_BIN = 65535.0
# A segment's packed word: point count, then level, entry side, exit side.
NPTS_SHIFT, LEVEL_SHIFT, LEVEL_MASK = 9, 6, 7
# Antarctica comes twice: by its ice front and by its grounding line. The
# segments flagged here are the grounding line, left out so that the ice
# shelves show as land, as they do from space.
ANTARCTIC_GROUNDING_LINE = 1


def read_shorelines(path=SHORELINES):
    """Every shoreline piece as an (n, 2) array of longitude (0..360 east)
    and latitude, in degrees."""
    with h5py.File(path, "r") as f:
        value = lambda name: f[name][()]
        bin_degrees = int(value("Bin_size_in_minutes")[0]) / 60.0
        bins_across = int(value("N_bins_in_360_longitude_range")[0])
        point_count = int(value("N_points_in_file")[0])
        first_segment = value("Id_of_first_segment_in_a_bin")
        segments_in_bin = value("N_segments_in_a_bin")
        packed = value("Embedded_npts_levels_exit_entry_for_a_segment")
        antarctic = value("Embedded_ANT_flag")
        first_point = value("Id_of_first_point_in_a_segment")
        dx = value("Relative_longitude_from_SW_corner_of_bin").astype(np.int64) & 0xFFFF
        dy = value("Relative_latitude_from_SW_corner_of_bin").astype(np.int64) & 0xFFFF
    pieces = []
    for b, (first, count) in enumerate(zip(first_segment, segments_in_bin)):
        west = (b % bins_across) * bin_degrees
        south = 90.0 - (b // bins_across + 1) * bin_degrees
        for s in range(first, first + count):
            if antarctic[s] == ANTARCTIC_GROUNDING_LINE:
                continue
            start, n = first_point[s], packed[s] >> NPTS_SHIFT
            assert start + n <= point_count
            lon = west + dx[start:start + n] * (bin_degrees / UNITS_PER_BIN)
            lat = south + dy[start:start + n] * (bin_degrees / UNITS_PER_BIN)
            pieces.append(np.stack([lon, lat], axis=-1))
    return pieces


def land_mask(width, height, pieces=None):
    """A (height, width) boolean grid, north row first, columns from
    longitude 0 eastwards; cell centres at half steps."""
    pieces = read_shorelines() if pieces is None else pieces
    starts = np.concatenate([p[:-1] for p in pieces if len(p) > 1])
    ends = np.concatenate([p[1:] for p in pieces if len(p) > 1])
    # Columns and rows in cell units, a cell's centre at i + 0.5.
    x0, x1 = starts[:, 0] * width / 360.0, ends[:, 0] * width / 360.0
    y0, y1 = (90.0 - starts[:, 1]) * height / 180.0, (90.0 - ends[:, 1]) * height / 180.0
    # An edge crosses the centre line of column i when it spans i + 0.5,
    # half-open so that a shared end point counts once.
    lo, hi = np.minimum(x0, x1), np.maximum(x0, x1)
    first = np.ceil(lo - 0.5).astype(np.int64)
    last = np.ceil(hi - 0.5).astype(np.int64)  # exclusive
    count = np.maximum(last - first, 0)
    edge = np.repeat(np.arange(len(count)), count)
    offset = np.arange(count.sum()) - np.repeat(np.cumsum(count) - count, count)
    column = first[edge] + offset
    t = (column + 0.5 - x0[edge]) / (x1[edge] - x0[edge])
    y = y0[edge] + t * (y1[edge] - y0[edge])
    # The crossing lies north of every cell centre below it.
    row = np.clip(np.ceil(y - 0.5).astype(np.int64), 0, height)
    toggles = np.zeros((height + 1, width), np.int32)
    np.add.at(toggles, (row, column % width), 1)
    return (np.cumsum(toggles[:height], axis=0) & 1).astype(bool)


