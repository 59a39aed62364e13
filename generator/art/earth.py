"""The earth's textures: the real coastlines (coastlines.py) coloured as
seen from space, sea shading from deep to the shelves, land by latitude
from forest through steppe and desert to tundra and ice, with seeded noise
for texture. Two halves per size, as the earth sphere reads them: strip 0
("_01") longitudes 0 to 180 east, strip 1 ("_00") 180 to 360, north on top.
"""
import os

import numpy as np

import coastlines
import pvrtc

SEED = 20261215
SIDES = (1024, 2048)

DEEP = np.array([10, 30, 78], np.float32)
SHELF = np.array([36, 104, 158], np.float32)
FOREST = np.array([44, 96, 44], np.float32)
GRASS = np.array([104, 132, 64], np.float32)
DESERT = np.array([206, 180, 124], np.float32)
TUNDRA = np.array([118, 116, 92], np.float32)
ICE = np.array([236, 240, 246], np.float32)


def smooth(t):
    t = np.clip(t, 0.0, 1.0)
    return t * t * (3 - 2 * t)


def blur(field, radius, passes=3):
    """A box blur, wrapping east to west, clamped at the poles; three
    passes come close to a Gaussian."""
    for _ in range(passes):
        for axis, mode in ((1, "wrap"), (0, "edge")):
            padded = np.pad(field, [(radius, radius) if a == axis else (0, 0) for a in (0, 1)], mode=mode)
            total = np.cumsum(padded, axis=axis, dtype=np.float32)
            total = np.concatenate([np.zeros_like(np.take(total, [0], axis=axis)), total], axis=axis)
            n = field.shape[axis]
            field = (np.take(total, np.arange(2 * radius + 1, 2 * radius + 1 + n), axis=axis)
                     - np.take(total, np.arange(n), axis=axis)) / (2 * radius + 1)
    return field


def noise(rng, width, height, octaves=5):
    """Value noise in 0..1 over the map, wrapping east to west."""
    total = np.zeros((height, width), np.float32)
    amp, norm = 1.0, 0.0
    for o in range(octaves):
        cx, cy = 8 * 2 ** o, 4 * 2 ** o
        grid = rng.random((cy + 1, cx)).astype(np.float32)
        x = np.arange(width, dtype=np.float32) * cx / width
        y = np.arange(height, dtype=np.float32) * cy / height
        x0, y0 = x.astype(np.int64), y.astype(np.int64)
        fx, fy = smooth(x - x0), smooth(y - y0)
        x1 = (x0 + 1) % cx
        top = grid[y0][:, x0] * (1 - fx) + grid[y0][:, x1] * fx
        bottom = grid[y0 + 1][:, x0] * (1 - fx) + grid[y0 + 1][:, x1] * fx
        total += amp * (top * (1 - fy[:, None]) + bottom * fy[:, None])
        norm += amp
        amp *= 0.5
    return total / norm


def colours(land, width, height):
    """The sea's and the ground's colours over a map of the given size,
    each (height, width, 3)."""
    rng = np.random.default_rng(SEED)
    lat = (90.0 - (np.arange(height, dtype=np.float32) + 0.5) * 180.0 / height)[:, None]
    lon = ((np.arange(width, dtype=np.float32) + 0.5) * 360.0 / width)[None, :]
    wet = noise(rng, width, height)
    grain = noise(rng, width, height, octaves=3)

    shelf = blur(land.astype(np.float32), max(1, width // 512))
    sea = DEEP + (SHELF - DEEP) * (0.8 * smooth(shelf * 2))[..., None]

    band = np.abs(lat)
    dry = np.exp(-((band - 23) / 8) ** 2) * smooth((wet - 0.38) * 5)
    ground = FOREST + (GRASS - FOREST) * smooth((band - 38) / 14 + (wet - 0.5))[..., None]
    ground = ground + (DESERT - ground) * dry[..., None]
    ground = ground + (TUNDRA - ground) * smooth((band - 58) / 8)[..., None]
    greenland = smooth((lon - 298) / 4) * smooth((342 - lon) / 4) * smooth((lat - 60) / 3)
    frozen = np.maximum(smooth((band - 72 + (grain - 0.5) * 8) / 4), smooth((-lat - 60) / 2))
    frozen = np.maximum(frozen, greenland)
    ground = ground + (ICE - ground) * frozen[..., None]
    ground = ground * (0.88 + 0.24 * grain)[..., None]
    return sea, ground


def colour_maps(pieces):
    """The whole map at each size of SIDES (width twice the side): sea and
    ground coloured once at the smallest size, the coast at each size's own
    resolution, softened by a pixel."""
    base = SIDES[0]
    sea, ground = colours(coastlines.land_mask(2 * base, base, pieces), 2 * base, base)
    for side in SIDES:
        if side > len(sea):
            factor = side // len(sea)
            sea, ground = (np.repeat(np.repeat(a, factor, axis=0), factor, axis=1) for a in (sea, ground))
        coast = blur(coastlines.land_mask(2 * side, side, pieces).astype(np.float32), 1, passes=1)
        rgb = sea + (ground - sea) * coast[..., None]
        yield side, np.clip(rgb, 0, 255).astype(np.uint8)


def make_earth(out):
    for side, rgb in colour_maps(coastlines.read_shorelines()):
        for texture, suffix in zip(pvrtc.encode_halves(rgb), ("01", "00")):
            with open(os.path.join(out, f"land_shallow_topo_{side}_{suffix}.pvr"), "wb") as f:
                f.write(texture)


