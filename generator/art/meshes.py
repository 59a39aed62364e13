"""The application's meshes, written as mesh files ("v", "vt", "vn" and
triangle "f" lines of position/texture/normal indices)."""
import math
import os

import numpy as np


def write_obj(path, positions, uvs, normals, triangles, comment):
    """triangles: index triples (0-based) into all three lists alike."""
    with open(path, "w") as f:
        f.write(f"# {comment}\n")
        f.write("g mesh\n")
        for p in positions:
            f.write("v %.4f %.4f %.4f\n" % tuple(p))
        for t in uvs:
            f.write("vt %.4f %.4f\n" % tuple(t))
        for n in normals:
            f.write("vn %.4f %.4f %.4f\n" % tuple(n))
        f.write("usemtl default\n")
        for a, b, c in triangles:
            f.write(f"f {a+1}/{a+1}/{a+1} {b+1}/{b+1}/{b+1} {c+1}/{c+1}/{c+1}\n")


def lathe(rings, segments):
    """rings: per ring a function of the angle giving (x, y, z) and the
    ring's texture v. Returns positions, uvs, normals and triangles of a
    grid of segments + 1 columns (u wraps at the seam). The triangles wind
    counter-clockwise seen from the side the profile has on its left, and
    the normals point to that same side, so that lighting and face culling
    agree."""
    cols = segments + 1
    positions, uvs = [], []
    for point, v in rings:
        for i in range(cols):
            a = 2 * math.pi * i / segments
            positions.append(point(a))
            uvs.append((i / segments, v))
    positions = np.array(positions, np.float64)
    triangles = []
    for j in range(len(rings) - 1):
        for i in range(segments):
            a, b = j * cols + i, j * cols + i + 1
            c, d = (j + 1) * cols + i, (j + 1) * cols + i + 1
            triangles += [(a, c, b), (b, c, d)]
    tri = np.array(triangles)
    p0, p1, p2 = positions[tri[:, 0]], positions[tri[:, 1]], positions[tri[:, 2]]
    face = np.cross(p1 - p0, p2 - p0)
    normals = np.zeros_like(positions)
    for k in range(3):
        np.add.at(normals, tri[:, k], face)
    # The seam's two columns share their normals.
    for j in range(len(rings)):
        s = normals[j * cols] + normals[j * cols + segments]
        normals[j * cols] = normals[j * cols + segments] = s
    lengths = np.linalg.norm(normals, axis=1, keepdims=True)
    normals = np.where(lengths > 1e-9, normals / np.maximum(lengths, 1e-9), np.array([0.0, 1.0, 0.0]))
    return positions, uvs, normals, triangles


def merge(*parts):
    positions, uvs, normals, triangles = [], [], [], []
    for p, uv, n, t in parts:
        base = len(positions)
        positions += [tuple(q) for q in p]
        uvs += list(uv)
        normals += [tuple(q) for q in n]
        triangles += [(a + base, b + base, c + base) for a, b, c in t]
    return positions, uvs, normals, triangles


# ---------------------------------------------------------------- the Petal

# The horn's outline along its axis (+y): a mouthpiece cup at the bottom,
# a straight mouthpipe with two raised ferrules, then a bell that flares
# into six petals. The texture's rows follow it: the outside from HORN_V
# [0] (the mouthpiece) to HORN_V[1] (the rim), the rolled rim up to
# HORN_V[2], the inside down to HORN_V[3].
HORN_V = (0.02, 0.47, 0.53, 0.98)
HORN_BOTTOM, HORN_FLARE, HORN_RIM = -21.6, -6.0, 6.0
HORN_FERRULES = (-16.5, -9.5)
HORN_PIPE, HORN_MOUTH, HORN_BELL = 1.35, 2.0, 10.0
HORN_WALL = 0.3
HORN_LOBES, HORN_LOBE_DEPTH = 6, 0.45
HORN_TILT, HORN_PIVOT, HORN_OFFSET = math.radians(30), -14.0, np.array([0.0, 0.0, 17.0])


def horn_radius(y):
    """The outside radius at height y."""
    if y < HORN_BOTTOM + 2.0:  # the mouthpiece: a cup narrowing into the pipe
        s = (y - HORN_BOTTOM) / 2.0
        r = HORN_PIPE + (HORN_MOUTH - HORN_PIPE) * (0.5 + 0.5 * math.cos(math.pi * s))
    elif y < HORN_FLARE:
        r = HORN_PIPE
    else:  # a tulip's flare, widening faster toward the rim
        s = (y - HORN_FLARE) / (HORN_RIM - HORN_FLARE)
        r = HORN_PIPE + (HORN_BELL - HORN_PIPE) * s ** 2.1
    for c in HORN_FERRULES:
        r += 0.38 * math.exp(-((y - c) / 0.42) ** 4)
    return r


def horn_heights():
    """Heights of the outside's rings: dense where the outline turns."""
    ys = list(np.linspace(HORN_BOTTOM, HORN_BOTTOM + 2.0, 4))
    ys += [HORN_FERRULES[0] - 1.0]
    for k, c in enumerate(HORN_FERRULES):
        ys += list(np.linspace(c - 0.6, c + 0.6, 5))
        ys += [c + 1.0]
        if k + 1 < len(HORN_FERRULES):
            ys += [HORN_FERRULES[k + 1] - 1.0]
    t = np.linspace(0, 1, 15)
    ys += list(HORN_FLARE + (HORN_RIM - HORN_FLARE) * (1 - (1 - t) ** 1.8))
    return ys


def horn_profile():
    """(r, y, v) along the whole sheet: round the mouthpiece's lip, up the
    outside, over the rolled rim and down the inside."""
    ys = horn_heights()
    outer = [(horn_radius(y), y) for y in ys]
    # Normals of the outline (pointing away from the axis side of the wall).
    pts = np.array(outer)
    tangent = np.gradient(pts, axis=0)
    tangent /= np.linalg.norm(tangent, axis=1, keepdims=True)
    out_n = np.stack([tangent[:, 1], -tangent[:, 0]], axis=1)
    inner = pts - HORN_WALL * out_n
    # The inside needs no ferrules: the pipe's two ends and the flare.
    keep = [0] + [k for k, y in enumerate(ys) if y >= HORN_FLARE - 1e-6]
    inner = inner[keep]

    def bead(p_from, n_out, along, steps):
        """Half a circle from the outside point round to the inside one."""
        centre = p_from - HORN_WALL / 2 * n_out
        return [centre + HORN_WALL / 2 * (math.cos(f) * n_out + math.sin(f) * along)
                for f in np.linspace(0, math.pi, steps)]

    lip = bead(pts[0], out_n[0], -tangent[0], 4)[::-1][:-1]  # inside to outside, below the mouthpiece
    rim = bead(pts[-1], out_n[-1], tangent[-1], 6)[1:-1]
    parts = [(lip, HORN_V[0] - 0.015, HORN_V[0]), (list(pts), HORN_V[0], HORN_V[1]),
             (rim, HORN_V[1], HORN_V[2]), (list(inner[::-1]), HORN_V[2], HORN_V[3])]
    profile = []
    for points, v0, v1 in parts:
        pts_ = np.array(points)
        seg = np.r_[0, np.cumsum(np.linalg.norm(np.diff(pts_, axis=0), axis=1))]
        span = seg[-1] if seg[-1] > 0 else 1
        profile += [(p[0], p[1], v0 + (v1 - v0) * s / span) for p, s in zip(pts_, seg)]
    return profile


def horn_outside_v(y):
    """The texture v of the outside at height y (for painting bands)."""
    prof = [(r, yy, v) for r, yy, v in horn_profile() if HORN_V[0] <= v <= HORN_V[1]]
    ys = [p[1] for p in prof]
    vs = [p[2] for p in prof]
    return float(np.interp(y, ys, vs))


def petal_horn():
    """The Petal: a brass mouthpipe flaring into a bell whose rim opens in
    six rounded petals, like a flower, rising along +y and leaning toward
    the viewer; one closed sheet with a wall, so that its inside shows in
    the bell."""
    rings = []
    for r, y, v in horn_profile():
        w = min(max((y - HORN_FLARE) / (HORN_RIM - HORN_FLARE), 0), 1) ** 3

        def point(a, r=r, y=y, w=w):
            # Rounded petals with narrow notches between them, tips curling down.
            petal = math.sqrt(0.5 + 0.5 * math.cos(HORN_LOBES * a))
            rr = r * (1 + HORN_LOBE_DEPTH * w * (petal - 0.5))
            lift = HORN_LOBE_DEPTH * w * r * 0.3 * petal
            return (rr * math.cos(a), y - lift, rr * math.sin(a))
        rings.append((point, v))
    positions, uvs, normals, triangles = lathe(rings, 42)
    # Stand it in front of the slide's curl, leaning toward the viewer so
    # that the bell shows its face.
    c, s = math.cos(HORN_TILT), math.sin(HORN_TILT)
    turn = np.array([[1, 0, 0], [0, c, -s], [0, s, c]])
    positions = (positions - [0, HORN_PIVOT, 0]) @ turn.T + [0, HORN_PIVOT, 0] + HORN_OFFSET
    normals = normals @ turn.T
    return positions, uvs, normals, triangles


# ---------------------------------------------------------------- the music box

def banded_lathe(profile, segments, cap_radius):
    """A solid of revolution with a hard edge at every profile point: each
    band is its own strip with its own normals. Flat bands (the faces) get
    the texture laid flat across them, the others around them."""
    parts = []
    for (r0, y0), (r1, y1) in zip(profile, profile[1:]):
        rings = []
        for r, y in ((r0, y0), (r1, y1)):
            rings.append((lambda a, r=r, y=y: (r * math.cos(a), y, r * math.sin(a)), (y + 5) / 10))
        p, uv, n, t = lathe(rings, segments)
        if abs(y1 - y0) < 1e-9:
            uv = [(0.5 + q[0] / (2 * cap_radius), 0.5 + q[2] / (2 * cap_radius)) for q in p]
        parts.append((p, uv, n, t))
    return merge(*parts)


def music_box_wheel():
    """The music box's cylinder, axis along y (the scene turns it to face
    the viewer): a wide drum with bevelled edges, a turned groove near the
    rim and a raised hub with a cap on both faces. Scaled by 1.3 in the
    scene its rim lies at radius 18, where the pins stand."""
    half = [(0.0, 4.6), (1.6, 4.6), (2.4, 4.4), (3.0, 4.0), (3.0, 3.5), (11.6, 3.5), (11.9, 3.25),
            (12.3, 3.25), (12.6, 3.5), (13.1, 3.5), (13.8, 2.8)]
    profile = [(r, -y) for r, y in half] + [(r, y) for r, y in reversed(half)]
    return banded_lathe(profile, 48, 14.0)


def prism(outline, depth):
    """An outline (counter-clockwise in x, y) extruded along z, capped."""
    k = len(outline)
    positions, uvs, normals, triangles = [], [], [], []

    def add(p, uv, nrm):
        positions.append(p)
        uvs.append(uv)
        normals.append(nrm)
        return len(positions) - 1

    xs = [p[0] for p in outline]
    ys = [p[1] for p in outline]
    span_x, span_y = max(xs) - min(xs), max(ys) - min(ys)
    for z, nz in ((depth / 2, 1.0), (-depth / 2, -1.0)):
        idx = [add((x, y, z), ((x - min(xs)) / span_x, (y - min(ys)) / span_y), (0, 0, nz)) for x, y in outline]
        for i in range(1, k - 1):
            triangles.append((idx[0], idx[i], idx[i + 1]) if nz > 0 else (idx[0], idx[i + 1], idx[i]))
    for i in range(k):
        (x0, y0), (x1, y1) = outline[i], outline[(i + 1) % k]
        nx, ny = y1 - y0, -(x1 - x0)
        ln = math.hypot(nx, ny)
        nrm = (nx / ln, ny / ln, 0)
        a = add((x0, y0, depth / 2), (0, 0), nrm)
        b = add((x1, y1, depth / 2), (1, 0), nrm)
        c = add((x0, y0, -depth / 2), (0, 1), nrm)
        d = add((x1, y1, -depth / 2), (1, 1), nrm)
        triangles += [(a, c, b), (b, c, d)]
    return positions, uvs, normals, triangles


def write_all(out):
    meshes = {
        "pitch_indicator4.obj": (petal_horn(), "the Petal: a flower-bell horn"),
        "mbw1.obj": (music_box_wheel(), "the music box cylinder"),
        # A comb tooth pointing at the cylinder, just below the pins' path at
        # the pluck: from radius 26 to 35 when placed 31 units right of the centre.
        "mb_plectrum.obj": (prism([(-5, -1.3), (4, -2.2), (4, 0.2), (-5, -0.5)], 1.5), "a music box plectrum"),
        "octave_button_tri.obj": (prism([(-6, -4), (6, -4), (0, 6)], 2), "an octave valve button"),
    }
    for name, ((p, uv, n, t), comment) in meshes.items():
        write_obj(os.path.join(out, name), p, uv, n, t, comment)
