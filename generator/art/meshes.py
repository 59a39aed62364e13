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
            f.write("v %.5f %.5f %.5f\n" % tuple(p))
        for t in uvs:
            f.write("vt %.5f %.5f\n" % tuple(t))
        for n in normals:
            f.write("vn %.5f %.5f %.5f\n" % tuple(n))
        f.write("usemtl default\n")
        for a, b, c in triangles:
            f.write(f"f {a+1}/{a+1}/{a+1} {b+1}/{b+1}/{b+1} {c+1}/{c+1}/{c+1}\n")


def surface_of_revolution(profile, segments, lobes=0, lobe_depth=0.0):
    """profile: (radius, y) pairs along the axis. The radius of the last
    rings swells into petals when lobes > 0. Returns positions, uvs,
    normals and triangles of a grid (segments + 1 columns so u wraps)."""
    rings = len(profile)
    positions, uvs = [], []
    for j, (radius, y) in enumerate(profile):
        petal_weight = (j / (rings - 1)) ** 3
        for i in range(segments + 1):
            a = 2 * math.pi * i / segments
            # Rounded petals with narrow notches between them, tips curling down.
            petal = math.sqrt(0.5 + 0.5 * math.cos(lobes * a)) if lobes else 0
            r = radius * (1 + lobe_depth * petal_weight * (petal - 0.5))
            lift = lobe_depth * petal_weight * radius * 0.3 * petal
            positions.append((r * math.cos(a), y - lift, r * math.sin(a)))
            uvs.append((i / segments, j / (rings - 1)))
    positions = np.array(positions)
    normals = np.zeros_like(positions)
    triangles = []
    cols = segments + 1
    for j in range(rings - 1):
        for i in range(segments):
            a, b = j * cols + i, j * cols + i + 1
            c, d = (j + 1) * cols + i, (j + 1) * cols + i + 1
            triangles += [(a, c, b), (b, c, d)]
    for a, b, c in triangles:
        n = np.cross(positions[b] - positions[a], positions[c] - positions[a])
        for k in (a, b, c):
            normals[k] += n
    # The seam's two columns share their normals.
    for j in range(rings):
        s = normals[j * cols] + normals[j * cols + segments]
        normals[j * cols] = normals[j * cols + segments] = s
    lengths = np.linalg.norm(normals, axis=1, keepdims=True)
    normals = normals / np.maximum(lengths, 1e-9)
    return positions, uvs, normals, triangles


def double_sided(outer, inset):
    """The surface and, just inside it, its inner side facing the other way."""
    p, uv, n, t = outer
    inner_p = p - n * inset
    count = len(p)
    positions = np.concatenate([p, inner_p])
    normals = np.concatenate([n, -n])
    uvs = list(uv) + list(uv)
    triangles = list(t) + [(a + count, c + count, b + count) for a, b, c in t]
    return positions, uvs, normals, triangles


def petal_horn():
    """The Petal: a brass mouthpipe flaring into a bell whose rim opens in
    six rounded petals, like a flower, along +y."""
    profile = [(1.4, -22.0), (1.5, -14.0), (1.7, -8.0), (2.2, -4.0), (3.2, -1.0),
               (4.8, 1.5), (7.0, 3.5), (9.5, 5.0), (12.0, 6.0), (14.0, 6.4)]
    return double_sided(surface_of_revolution(profile, 72, lobes=6, lobe_depth=0.45), 0.15)


def music_box_wheel():
    """The music box's cylinder, axis along y (the scene turns it to face
    the viewer): a wide drum with a raised hub on both faces. Scaled by 1.3
    in the scene its rim lies at radius 18, where the pins stand."""
    profile = [(0.0, -4.5), (3.0, -4.5), (3.0, -3.5), (13.8, -3.5), (13.8, 3.5), (3.0, 3.5),
               (3.0, 4.5), (0.0, 4.5)]
    return surface_of_revolution(profile, 48)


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
