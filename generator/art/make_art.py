#!/usr/bin/env python3
"""Makes the application's art: earth maps (the real coastlines), play-mode
textures, particle sprites, emoticon sheets and meshes. Everything is
procedural and seeded, so every run writes the same files.

    make_art.py OUTPUT_DIR
"""
import math
import os
import sys

import cairo
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import earth  # noqa: E402
import globe  # noqa: E402
import meshes  # noqa: E402
import pvrtc  # noqa: E402
from shapes import rounded_rect  # noqa: E402
import ui_widgets  # noqa: E402
import screens  # noqa: E402
import flags  # noqa: E402
import ui_cells  # noqa: E402

SEED = 20261215


# ---------------------------------------------------------------- helpers

def surface_to_rgba(surface):
    """A cairo ARGB32 surface as straight-alpha RGBA uint8 (h, w, 4)."""
    surface.flush()
    h, w = surface.get_height(), surface.get_width()
    buf = np.frombuffer(surface.get_data(), np.uint8).reshape(h, surface.get_stride() // 4, 4)[:, :w]
    b, g, r, a = (buf[..., i].astype(np.float32) for i in range(4))
    safe = np.maximum(a, 1) / 255.0
    rgb = np.stack([r / safe, g / safe, b / safe], axis=-1)
    rgb = np.where(a[..., None] > 0, rgb, 0)
    return np.concatenate([np.clip(rgb, 0, 255), a[..., None]], axis=-1).astype(np.uint8)


def write_pvr(path, rgb):
    with open(path, "wb") as f:
        f.write(pvrtc.encode(np.ascontiguousarray(rgb[..., :3]).astype(np.uint8)))


def lerp(a, b, t):
    return a + (b - a) * t


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


# ---------------------------------------------------------------- play-mode textures

def periodic_noise(rng, side, cells_x, cells_y=None, octaves=1):
    """Smooth value noise over a side x side picture that tiles in both
    directions (the play view's textures repeat), in 0..1."""
    cells_y = cells_y or cells_x
    total = np.zeros((side, side), np.float32)
    amp, norm = 1.0, 0.0
    for o in range(octaves):
        cx, cy = cells_x * 2 ** o, cells_y * 2 ** o
        grid = rng.random((cy, cx)).astype(np.float32)

        def axis(cells):
            p = np.arange(side, dtype=np.float32) * cells / side
            i0 = np.floor(p).astype(np.int64)
            f = p - i0
            return i0 % cells, (i0 + 1) % cells, f * f * (3 - 2 * f)

        y0, y1, fy = axis(cy)
        x0, x1, fx = axis(cx)
        top = lerp(grid[y0][:, x0], grid[y0][:, x1], fx[None, :])
        bottom = lerp(grid[y1][:, x0], grid[y1][:, x1], fx[None, :])
        total += amp * lerp(top, bottom, fy[:, None])
        norm += amp
        amp *= 0.5
    return total / norm


def make_wood(out, side=256):
    """Varnished honey-coloured wood for the music box: long grain along u
    with darker growth lines, fine streaks and pores; it tiles both ways."""
    rng = np.random.default_rng(SEED + 1)
    y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
    warp = periodic_noise(rng, side, 2, 4, octaves=3)
    phase = y * 11 + warp * 1.3 + 0.12 * np.sin(x * 2 * math.pi * 2)
    f = phase - np.floor(phase)
    # Early wood pale, late wood darker, a crisp line where a year ends.
    early = smoothstep(0.0, 0.7, f)
    line = np.exp(-((f - 0.93) / 0.05) ** 2)
    streaks = periodic_noise(rng, side, 3, 48, octaves=2)
    pores = periodic_noise(rng, side, 24, 128)
    pores = smoothstep(0.78, 0.95, pores)
    figure = periodic_noise(rng, side, 8, 4, octaves=2)
    pale = np.array([236, 170, 96], np.float32)
    deep = np.array([204, 128, 62], np.float32)
    dark = np.array([150, 82, 36], np.float32)
    t = early[..., None]
    rgb = lerp(pale, deep, t)
    rgb = lerp(rgb, dark, (line * 0.75)[..., None])
    rgb *= (0.9 + 0.16 * streaks + 0.06 * (figure - 0.5))[..., None]
    rgb *= (1 - 0.28 * pores)[..., None]
    write_pvr(os.path.join(out, "wooden.pvr"), np.clip(rgb, 0, 255).astype(np.uint8))


def radial(side, inner, outer):
    y, x = np.mgrid[0:side, 0:side].astype(np.float32)
    c = (side - 1) / 2
    r = np.hypot(x - c, y - c) / (side / 2)
    return 1 - smoothstep(inner, outer, r)


def make_glow(out, side=128):
    g = radial(side, 0.0, 1.0) ** 1.6
    rgb = np.stack([g * 255, g * 236, g * 180], axis=-1)
    write_pvr(os.path.join(out, "circle_glow.pvr"), rgb.astype(np.uint8))


def make_background(out, side=256):
    """The Petal's horn (the pitch indicator's texture): polished brass
    that blushes into rose-gold petals at the bell. Columns go round the
    horn (u), rows along it as meshes.HORN_V lays them out: the outside
    from the mouthpiece to the rim, the rolled rim, the inside back down.
    The brass carries a baked reflection for the side the viewer sees."""
    rng = np.random.default_rng(SEED + 3)
    v, u = (np.mgrid[0:side, 0:side].astype(np.float32) + 0.5) / side
    v0, v1, v2, v3 = meshes.HORN_V
    flare = meshes.horn_outside_v(meshes.HORN_FLARE)
    lobe_v = meshes.horn_outside_v(meshes.HORN_RIM - 4.0)

    brass = np.array([255, 236, 186], np.float32)
    rose = np.array([255, 150, 172], np.float32)
    # A studio reflection: bright where the front half faces the light and
    # the viewer, darker bands toward its silhouettes.
    around = u * 2 * math.pi
    window = np.exp(-((np.angle(np.exp(1j * (around - 2 * math.pi * 0.20)))) / 0.22) ** 2)
    horizon = np.exp(-((np.angle(np.exp(1j * (around - 2 * math.pi * 0.33)))) / 0.12) ** 2)
    sheen = 0.80 + 0.20 * window - 0.16 * horizon + 0.04 * np.cos(around * 2)
    brushed = periodic_noise(rng, side, 64, 4) - 0.5

    outside = (v >= v0 - 0.02) & (v < v1)
    rgb = np.empty((side, side, 3), np.float32)
    col = brass * (sheen + 0.05 * brushed)[..., None]
    # The ferrules: brighter rings between fine dark grooves.
    for c in meshes.HORN_FERRULES:
        fv = meshes.horn_outside_v(c)
        d = np.abs(v - fv)
        col = col * (1 + 0.12 * (d < 0.012)[..., None])
        col = col * (1 - 0.45 * np.exp(-((d - 0.016) / 0.004) ** 2))[..., None]
    # Petals on the bell: a rose-gold blush rising to the rim, veins along
    # each petal's middle and branching out, and a pale edge.
    petal_w = smoothstep(lobe_v - 0.06, v1 - 0.02, v)
    lobe = np.cos(around * meshes.HORN_LOBES)  # 1 in a petal's middle, -1 at the notches
    col = lerp(col, rose * (0.86 + 0.14 * window)[..., None], (petal_w * 0.9)[..., None])
    offset = np.angle(np.exp(1j * around * meshes.HORN_LOBES)) / meshes.HORN_LOBES  # angle from the middle
    midrib = np.exp(-(offset / 0.018) ** 2)
    side_veins = np.exp(-((np.abs(offset) - 0.12 * smoothstep(flare, v1, v)) / 0.012) ** 2)
    veins = (midrib * 0.55 + side_veins * 0.35) * smoothstep(flare, lobe_v, v)
    col = col * (1 - 0.28 * veins)[..., None]
    notch = smoothstep(0.3, 1.0, -lobe) * petal_w
    col = col * (1 - 0.18 * notch)[..., None]
    col = lerp(col, np.array([255, 244, 236], np.float32), (smoothstep(v1 - 0.03, v1, v) * 0.7)[..., None])
    # The mouthpiece's lip, a touch darker where it turns in.
    col = col * (1 - 0.25 * smoothstep(v0 + 0.01, v0 - 0.02, v))[..., None]
    rgb[outside] = col[outside]

    # The rolled rim: a bright bead.
    rim = (v >= v1) & (v < v2)
    rgb[rim] = np.array([255, 248, 228], np.float32) * (0.9 + 0.1 * window[rim])[..., None]

    # The inside, from the rim down the throat: rose petals at the mouth,
    # warm brass deeper in, darkening into the pipe.
    inside = v >= v2
    b = np.clip((v - v2) / (v3 - v2), 0, 1)  # 0 at the rim, 1 at the mouthpiece
    depth_shade = 1 - 0.8 * smoothstep(0.35, 0.8, b)
    inner = lerp(rose, np.array([240, 196, 130], np.float32), smoothstep(0.22, 0.5, b)[..., None])
    inner_veins = np.exp(-(offset / 0.02) ** 2) * (1 - smoothstep(0.2, 0.45, b))
    inner = inner * (1 - 0.25 * inner_veins)[..., None] * depth_shade[..., None]
    rgb[inside] = inner[inside]
    write_pvr(os.path.join(out, "Icon1b-Tri_BG.pvr"), np.clip(rgb, 0, 255).astype(np.uint8))


def petal_path(cr, cx, cy, length, width, angle, notch=0.0):
    """A petal along its axis: pointed at its base (+y), round at its tip,
    with a little notch in the tip when notch > 0."""
    cr.save()
    cr.translate(cx, cy)
    cr.rotate(angle)
    cr.move_to(0, length / 2)
    cr.curve_to(width * 0.9, length * 0.3, width * 1.05, -length * 0.3, width * 0.35, -length / 2)
    if notch:
        cr.curve_to(width * 0.2, -length / 2, width * 0.08, -length / 2 + notch, 0, -length / 2 + notch)
        cr.curve_to(-width * 0.08, -length / 2 + notch, -width * 0.2, -length / 2, -width * 0.35, -length / 2)
    else:
        cr.curve_to(width * 0.2, -length / 2 - width * 0.2, -width * 0.2, -length / 2 - width * 0.2,
                    -width * 0.35, -length / 2)
    cr.curve_to(-width * 1.05, -length * 0.3, -width * 0.9, length * 0.3, 0, length / 2)
    cr.close_path()
    cr.restore()


def make_petal_atlas(out, side=256):
    """A 2 x 2 atlas of blossom petals on black, for additive particles:
    each with a soft halo, a pale heart at its base, veins and a bright
    edge."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, side, side)
    cr = cairo.Context(surface)
    cr.set_source_rgb(0, 0, 0)
    cr.paint()
    cell = side / 2
    colours = [(1.0, 0.78, 0.35), (1.0, 0.55, 0.66), (0.62, 0.80, 1.0), (0.78, 1.0, 0.58)]
    for i, (r, g, b) in enumerate(colours):
        cx = (i % 2 + 0.5) * cell
        cy = (i // 2 + 0.5) * cell
        length, width, angle = cell * 0.74, cell * 0.27, (i - 1.5) * 0.35
        notch = cell * 0.07 if i % 2 == 0 else 0.0
        # Halo.
        halo = cairo.RadialGradient(cx, cy, 0, cx, cy, cell * 0.5)
        halo.add_color_stop_rgba(0, r, g, b, 0.35)
        halo.add_color_stop_rgba(1, r, g, b, 0)
        cr.set_source(halo)
        cr.arc(cx, cy, cell * 0.5, 0, 2 * math.pi)
        cr.fill()
        # Body: pale at the base, full colour toward the tip; a bright rim.
        cr.save()
        cr.translate(cx, cy)
        cr.rotate(angle)
        body = cairo.LinearGradient(0, length / 2, 0, -length / 2)
        body.add_color_stop_rgb(0, 1, 0.97, 0.9)
        body.add_color_stop_rgb(0.35, min(1, r * 1.05 + 0.1), min(1, g * 1.05 + 0.1), min(1, b * 1.05 + 0.1))
        body.add_color_stop_rgb(1, r * 0.8, g * 0.8, b * 0.8)
        petal_path(cr, 0, 0, length, width, 0, notch)
        cr.set_source(body)
        cr.fill_preserve()
        cr.set_source_rgba(1, 1, 1, 0.55)
        cr.set_line_width(cell * 0.025)
        cr.stroke()
        # Veins fanning from the base.
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        for k, spread in enumerate((-0.55, -0.25, 0.0, 0.25, 0.55)):
            cr.move_to(0, length * 0.42)
            cr.curve_to(spread * width * 0.3, length * 0.1, spread * width * 0.9, -length * 0.15,
                        spread * width * 0.85, -length * 0.36)
            cr.set_source_rgba(r * 0.55, g * 0.55, b * 0.55, 0.6 if k == 2 else 0.4)
            cr.set_line_width(cell * (0.018 if k == 2 else 0.011))
            cr.stroke()
        # A glint.
        glint = cairo.RadialGradient(-width * 0.3, -length * 0.05, 0, -width * 0.3, -length * 0.05, width * 0.5)
        glint.add_color_stop_rgba(0, 1, 1, 1, 0.55)
        glint.add_color_stop_rgba(1, 1, 1, 1, 0)
        cr.set_source(glint)
        cr.arc(-width * 0.3, -length * 0.05, width * 0.5, 0, 2 * math.pi)
        cr.fill()
        cr.restore()
    write_pvr(os.path.join(out, "Petalmap.pvr"), surface_to_rgba(surface))


# ---------------------------------------------------------------- note markers

# The octave colours of the melody guide: -1 orange, 0 green, +1 blue.
OCTAVE_COLOURS = {-1: (1.0, 0.55, 0.15), 0: (0.35, 0.95, 0.35), 1: (0.30, 0.60, 1.0)}


def soft_capsule(width, height, length, thickness):
    """Brightness (height, width) of a capsule along x, soft at its edges,
    brightest on its axis."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    cx, cy = (width - 1) / 2, (height - 1) / 2
    half = max(length / 2 - thickness, 0)
    dx = np.maximum(np.abs(x - cx) - half, 0)
    d = np.hypot(dx, y - cy) / thickness
    return 1 - smoothstep(0.35, 1.0, d)


def capsule_distance(width, height, length, thickness):
    """Distance from a capsule's axis segment in units of its radius, and
    the height within it (-1 top .. 1 bottom)."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32) + 0.5
    cx, cy = width / 2, height / 2
    half = max(length / 2 - thickness, 0)
    dx = np.maximum(np.abs(x - cx) - half, 0)
    return np.hypot(dx, y - cy) / thickness, (y - cy) / thickness


def jewel(width, height, length, thickness, colour, halo_reach=1.6):
    """A glassy capsule on black for additive drawing: a soft halo, a body
    in the colour, a darker rim under a bright edge, a gloss across its
    upper half and a white glint."""
    d, h = capsule_distance(width, height, length, thickness)
    colour = np.array(colour, np.float32)
    halo = (1 - smoothstep(0.9, halo_reach, d)) ** 2 * 0.4
    body = 1 - smoothstep(0.86, 1.0, d)
    shade = 0.55 + 0.45 * (1 - smoothstep(0.0, 1.0, d)) + 0.15 * np.clip(h, 0, 1)
    rgb = halo[..., None] * colour * 255
    rgb = np.maximum(rgb, body[..., None] * colour * 255 * shade[..., None])
    edge = np.exp(-((d - 0.86) / 0.07) ** 2)
    rgb += edge[..., None] * (colour * 0.5 + 0.5) * 120
    gloss = body * smoothstep(-0.15, -0.75, h) * (1 - smoothstep(0.55, 0.8, d)) * 0.55
    rgb += gloss[..., None] * 255
    return np.clip(rgb, 0, 255)


def make_pegs(out, side=64):
    """The pegs beside the slide: a glassy bar in each octave colour, on
    black (they are drawn additively; the quad is stretched to the right
    as a finger nears)."""
    for name, octave in (("peg_org.pvr", -1), ("peg_gr.pvr", 0), ("peg_bl.pvr", 1)):
        rgb = jewel(side, side, side * 0.86, side * 0.30, OCTAVE_COLOURS[octave])
        write_pvr(os.path.join(out, name), rgb.astype(np.uint8))


def make_note_atlas(out, side=256):
    """The melody notes' bars: a 2 x 2 atlas on black, octave 0 upper left,
    -1 upper right, +1 lower left (the fourth cell stays empty). Along u a
    bar runs from its far end to its near end, which is the brighter."""
    cell = side // 2
    atlas = np.zeros((side, side, 3), np.float32)
    ramp = np.linspace(0.5, 1.0, cell, dtype=np.float32)[None, :, None]
    for octave, (row, col) in ((0, (0, 0)), (-1, (0, 1)), (1, (1, 0))):
        bar = jewel(cell, cell, cell * 0.94, cell * 0.25, OCTAVE_COLOURS[octave], 1.15) * ramp
        atlas[row * cell:(row + 1) * cell, col * cell:(col + 1) * cell] = bar
    write_pvr(os.path.join(out, "note_petalall.pvr"), np.clip(atlas, 0, 255).astype(np.uint8))


def make_slide(out, side=256):
    """The Petal's slide: a long petal, deep rose at its root (the last
    rows, t = 1) and blush pale toward the curled tip (the first rows),
    with a midrib, veins that gather toward the root, a satin sheen and
    rolled, darker edges (s = 0 and 1)."""
    rng = np.random.default_rng(SEED + 2)
    y, x = (np.mgrid[0:side, 0:side].astype(np.float32) + 0.5) / side
    root = np.array([246, 112, 152], np.float32)
    middle = np.array([255, 172, 198], np.float32)
    tip = np.array([255, 232, 240], np.float32)
    rgb = np.where((y < 0.5)[..., None], lerp(tip, middle, (y / 0.5)[..., None]),
                   lerp(middle, root, ((y - 0.5) / 0.5)[..., None]))
    c = x - 0.5
    # Veins: lines whose spacing narrows toward the root.
    spread = 1.0 - 0.35 * y
    wobble = (periodic_noise(rng, side, 2, 6) - 0.5) * 0.02
    lanes = (c + wobble) / spread * 9
    vein = np.exp(-((lanes - np.round(lanes)) / 0.09) ** 2) * (np.abs(c) < 0.42 * spread)
    midrib = np.exp(-(c / 0.012) ** 2)
    rgb *= (1 - 0.16 * vein - 0.22 * midrib)[..., None]
    rgb += (np.exp(-((c - 0.022) / 0.01) ** 2) * 40)[..., None]  # the midrib's lit side
    # Cells of the petal's skin and a satin sheen across it.
    cells = periodic_noise(rng, side, 24, 12, octaves=2)
    rgb *= (0.93 + 0.1 * cells)[..., None]
    sheen = np.exp(-((c + 0.16) / 0.14) ** 2) * 0.18
    rgb = rgb * (1 + sheen)[..., None]
    # Rolled edges: darker, with a thin bright lip.
    edge = np.minimum(x, 1 - x)
    rgb *= (0.62 + 0.38 * smoothstep(0.0, 0.16, edge))[..., None]
    rgb += (np.exp(-((edge - 0.03) / 0.012) ** 2) * 50)[..., None]
    write_pvr(os.path.join(out, "PSF_petal1.pvr"), np.clip(rgb, 0, 255).astype(np.uint8))


def make_valve_icons(out, side=128):
    """The octave valves' faces: polished brass with a bevelled rim, an
    engraved ring and a raised plus or minus at the centre of the
    triangular button. The button's caps map the triangle's bounding box
    onto the picture with its base on the first row; both signs read the
    same either way up. The upper (minus) button shows its picture upside
    down, the lower (plus) one, turned half a turn, mirrored; each is lit
    so that on screen the light comes from the upper right, as the scene's
    does."""
    centre_y = side * (10 / 3) / 10  # the triangle's centroid, a third up from the base
    corners = [(0, 0), (side, 0), (side / 2, side)]

    def triangle(cr, inset):
        # The outline moved inward by inset along each side's normal.
        cx, cy = side / 2, centre_y
        cr.new_path()
        for k, (x, y) in enumerate(corners):
            # Corners scale toward the centroid (the incircle's centre here
            # is close enough for a bevel of a few pixels).
            f = 1 - inset / (side * 0.29)
            (cr.move_to if k == 0 else cr.line_to)(cx + (x - cx) * f, cy + (y - cy) * f)
        cr.close_path()

    for name, vertical, lit_down in (("icon_oct_plus.pvr", True, False), ("icon_oct_minus.pvr", False, True)):
        # Where the light comes from in the picture: its lower right for
        # the minus, its upper left for the plus.
        lx, ly = (side, side) if lit_down else (0, 0)
        up = 1 if lit_down else -1  # picture rows toward the light
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, side, side)
        cr = cairo.Context(surface)
        cr.set_source_rgb(0.42, 0.26, 0.10)
        cr.paint()
        # The bevel: light from the upper left, shade to the lower right.
        bevel = cairo.LinearGradient(lx, ly, side - lx, side - ly)
        bevel.add_color_stop_rgb(0, 1.0, 0.93, 0.68)
        bevel.add_color_stop_rgb(1, 0.55, 0.35, 0.14)
        triangle(cr, side * 0.02)
        cr.set_source(bevel)
        cr.fill()
        # The face: brass brightest at the centre.
        hx, hy = side / 2 + (side * 0.06 if lit_down else -side * 0.06), centre_y * (1.15 if lit_down else 0.85)
        face = cairo.RadialGradient(hx, hy, 2, side / 2, centre_y, side * 0.7)
        face.add_color_stop_rgb(0, 1.0, 0.92, 0.64)
        face.add_color_stop_rgb(0.6, 0.86, 0.66, 0.32)
        face.add_color_stop_rgb(1, 0.62, 0.42, 0.18)
        triangle(cr, side * 0.085)
        cr.set_source(face)
        cr.fill()
        # An engraved ring round the sign, its lower lip catching the light.
        ring = side * 0.2
        cr.set_line_width(side * 0.018)
        cr.arc(side / 2, centre_y - up * side * 0.008, ring, 0, 2 * math.pi)
        cr.set_source_rgba(1, 0.95, 0.78, 0.7)
        cr.stroke()
        cr.arc(side / 2, centre_y, ring, 0, 2 * math.pi)
        cr.set_source_rgb(0.38, 0.22, 0.08)
        cr.stroke()
        # The raised sign: a light edge above, a shadow below, dark enamel.
        arm, bar = side * 0.13, side * 0.065
        for dy, colour in ((up * side * 0.012, (0.98, 0.90, 0.66)), (-up * side * 0.012, (0.30, 0.17, 0.06)),
                           (0, (0.20, 0.10, 0.04))):
            cr.set_source_rgb(*colour)
            cr.rectangle(side / 2 - arm, centre_y - bar / 2 + dy, 2 * arm, bar)
            if vertical:
                cr.rectangle(side / 2 - bar / 2, centre_y - arm + dy, bar, 2 * arm)
            cr.fill()
        write_pvr(os.path.join(out, name), surface_to_rgba(surface))


# ---------------------------------------------------------------- countdown

def make_countdown(out, side=256):
    """The countdown sheet: the frame at the top left (155 x 134), then the
    digits 3, 2, 1 side by side (72 x 84 each) from row 143."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, side, side)
    cr = cairo.Context(surface)
    rounded_rect(cr, 2, 2, 151, 130, 18)
    cr.set_source_rgba(0.06, 0.05, 0.12, 0.78)
    cr.fill_preserve()
    cr.set_source_rgba(1.0, 0.85, 0.5, 0.9)
    cr.set_line_width(3)
    cr.stroke()
    cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(72)
    for i, digit in enumerate("321"):
        x0, y0 = i * 72, 143
        ext = cr.text_extents(digit)
        cr.move_to(x0 + (72 - ext.width) / 2 - ext.x_bearing, y0 + (84 - ext.height) / 2 - ext.y_bearing)
        cr.set_source_rgb(1.0, 0.93, 0.78)
        cr.show_text(digit)
    surface.write_to_png(os.path.join(out, "Countdown.png"))


# ---------------------------------------------------------------- emoticons

def face(cr, s, frame, eyes, mouth, tint=(1.0, 0.83, 0.25)):
    bob = math.sin(frame * math.pi / 2) * s * 0.03
    cx, cy, r = s / 2, s / 2 + bob, s * 0.40
    grad = cairo.RadialGradient(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r)
    grad.add_color_stop_rgb(0, min(1, tint[0] + 0.15), min(1, tint[1] + 0.15), min(1, tint[2] + 0.3))
    grad.add_color_stop_rgb(1, tint[0] * 0.85, tint[1] * 0.75, tint[2] * 0.6)
    cr.arc(cx, cy, r, 0, 2 * math.pi)
    cr.set_source(grad)
    cr.fill_preserve()
    cr.set_source_rgb(0.45, 0.28, 0.05)
    cr.set_line_width(s * 0.025)
    cr.stroke()
    cr.set_source_rgb(0.22, 0.13, 0.04)
    cr.set_line_width(s * 0.035)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    ex, ey, er = r * 0.38, cy - r * 0.22, r * 0.11
    for side in (-1, 1):
        x = cx + side * ex
        if eyes == "dots":
            cr.arc(x, ey, er, 0, 2 * math.pi)
            cr.fill()
        elif eyes == "wide":
            cr.arc(x, ey, er * 1.5, 0, 2 * math.pi)
            cr.stroke()
            cr.arc(x, ey, er * 0.6, 0, 2 * math.pi)
            cr.fill()
        elif eyes == "closed":
            cr.arc(x, ey + er * 0.5, er, math.pi * 1.1, math.pi * 1.9)
            cr.stroke()
        elif eyes == "happy":
            cr.arc(x, ey + er, er * 1.1, math.pi * 1.15, math.pi * 1.85)
            cr.stroke()
        elif eyes == "sleepy":
            cr.move_to(x - er, ey)
            cr.line_to(x + er, ey)
            cr.stroke()
        elif eyes == "hearts":
            cr.save()
            cr.set_source_rgb(0.86, 0.12, 0.24)
            hs = er * (1.6 + 0.2 * math.sin(frame * math.pi / 2))
            cr.move_to(x, ey + hs * 0.8)
            cr.curve_to(x - hs * 1.4, ey - hs * 0.2, x - hs * 0.6, ey - hs * 1.2, x, ey - hs * 0.3)
            cr.curve_to(x + hs * 0.6, ey - hs * 1.2, x + hs * 1.4, ey - hs * 0.2, x, ey + hs * 0.8)
            cr.fill()
            cr.restore()
        elif eyes == "swirl":
            cr.arc(x, ey, er * (1.2 if side < 0 else 0.8), 0, 2 * math.pi)
            cr.stroke()
    my = cy + r * 0.35
    w = r * 0.5
    if mouth == "smile":
        cr.arc(cx, my - r * 0.2, w, math.pi * 0.2, math.pi * 0.8)
        cr.stroke()
    elif mouth == "grin":
        cr.arc(cx, my - r * 0.15, w, 0, math.pi)
        cr.close_path()
        cr.fill()
    elif mouth == "frown":
        cr.arc(cx, my + r * 0.3, w * 0.8, math.pi * 1.2, math.pi * 1.8)
        cr.stroke()
    elif mouth == "flat":
        cr.move_to(cx - w * 0.7, my)
        cr.line_to(cx + w * 0.7, my)
        cr.stroke()
    elif mouth == "o":
        cr.arc(cx, my, r * (0.12 + 0.03 * (frame % 2)), 0, 2 * math.pi)
        cr.fill()
    elif mouth == "side":
        cr.move_to(cx - w * 0.2, my + r * 0.05)
        cr.line_to(cx + w * 0.7, my - r * 0.05)
        cr.stroke()
    elif mouth == "wavy":
        cr.move_to(cx - w * 0.8, my)
        for i in range(4):
            x0 = cx - w * 0.8 + (i + 0.5) * w * 0.4
            cr.curve_to(x0, my + (-1) ** i * r * 0.12, x0, my + (-1) ** i * r * 0.12,
                        cx - w * 0.8 + (i + 1) * w * 0.4, my)
        cr.stroke()
    return cx, cy, r


def thumb(cr, s, frame, up):
    """A white thumb on a round badge, green and raised, or red and lowered."""
    cr.arc(s / 2, s / 2, s * 0.42, 0, 2 * math.pi)
    cr.set_source_rgb(0.25, 0.68, 0.32) if up else cr.set_source_rgb(0.82, 0.25, 0.22)
    cr.fill()
    cr.save()
    lift = math.sin(frame * math.pi / 2) * s * 0.04
    cr.translate(s / 2, s / 2 - lift if up else s / 2 + lift)
    if not up:
        cr.scale(1, -1)
    cr.set_source_rgb(1, 0.97, 0.9)
    rounded_rect(cr, -s * 0.17, -s * 0.04, s * 0.30, s * 0.24, s * 0.05)
    cr.fill()
    rounded_rect(cr, -s * 0.13, -s * 0.27, s * 0.11, s * 0.28, s * 0.05)
    cr.fill()
    cr.set_source_rgb(0.55, 0.5, 0.45)
    cr.set_line_width(s * 0.015)
    for i in range(1, 4):
        cr.move_to(-s * 0.02, -s * 0.04 + i * s * 0.06)
        cr.line_to(s * 0.12, -s * 0.04 + i * s * 0.06)
        cr.stroke()
    cr.restore()


def text(cr, s, string, x, y, size, rgb=(1, 1, 1)):
    cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(size * s)
    cr.set_source_rgb(*rgb)
    cr.move_to(x * s, y * s)
    cr.show_text(string)


def draw_emoticon(kind, cr, s, frame):
    phase = frame * math.pi / 2
    if kind == "thumbsup":
        thumb(cr, s, frame, True)
    elif kind == "thumbsdown":
        thumb(cr, s, frame, False)
    elif kind == "start":
        cr.arc(s / 2, s / 2, s * 0.40, 0, 2 * math.pi)
        cr.set_source_rgb(0.25, 0.45, 0.75)
        cr.fill()
        for i in range(3):
            on = i <= frame % 4 - 1 or frame == 3
            cr.arc(s * (0.32 + 0.18 * i), s / 2, s * 0.06, 0, 2 * math.pi)
            cr.set_source_rgb(1, 1, 1) if on else cr.set_source_rgb(0.55, 0.7, 0.9)
            cr.fill()
    elif kind == "final":
        cr.save()
        cr.translate(s / 2, s / 2)
        cr.rotate(phase * 0.1)
        for i in range(10):
            a = -math.pi / 2 + i * math.pi / 5
            rr = s * (0.42 if i % 2 == 0 else 0.18)
            (cr.move_to if i == 0 else cr.line_to)(math.cos(a) * rr, math.sin(a) * rr)
        cr.close_path()
        cr.set_source_rgb(1.0, 0.78 + 0.05 * math.sin(phase), 0.2)
        cr.fill_preserve()
        cr.set_source_rgb(0.6, 0.4, 0.05)
        cr.set_line_width(s * 0.02)
        cr.stroke()
        cr.restore()
    elif kind == "surprised":
        face(cr, s, frame, "wide", "grin")
    elif kind == "feeling":
        face(cr, s, frame, "closed", "smile")
        text(cr, s, "\u266a", 0.70 + 0.03 * math.sin(phase), 0.30, 0.22, (0.3, 0.2, 0.6))
    elif kind == "snooze":
        face(cr, s, frame, "sleepy", "o", (0.85, 0.80, 0.55))
        text(cr, s, "z" * (1 + frame % 3), 0.62, 0.26 - 0.03 * frame, 0.16, (0.3, 0.4, 0.9))
    elif kind == "turnitoff":
        face(cr, s, frame, "sleepy", "frown", (0.85, 0.55, 0.35))
        cr.set_source_rgb(0.75, 0.1, 0.1)
        cr.set_line_width(s * 0.05)
        cr.arc(s * 0.80, s * 0.22, s * 0.10, -math.pi * 0.3, math.pi * 1.3)
        cr.stroke()
        cr.move_to(s * 0.80, s * 0.10)
        cr.line_to(s * 0.80, s * 0.22)
        cr.stroke()
    elif kind == "laughing":
        face(cr, s, frame, "happy", "grin")
        cr.set_source_rgb(0.45, 0.75, 1.0)
        cr.arc(s * 0.20, s * (0.45 + 0.03 * frame), s * 0.04, 0, 2 * math.pi)
        cr.fill()
    elif kind == "love":
        face(cr, s, frame, "hearts", "grin")
    elif kind == "soso":
        face(cr, s, frame, "dots", "flat")
    elif kind == "thinking":
        face(cr, s, frame, "dots", "side")
        for i in range(1 + frame % 3):
            cr.arc(s * (0.70 + 0.08 * i), s * (0.18 - 0.04 * i), s * 0.03, 0, 2 * math.pi)
            cr.set_source_rgb(0.9, 0.9, 1.0)
            cr.fill()
    elif kind == "confused":
        face(cr, s, frame, "swirl", "wavy")
        text(cr, s, "?", 0.74, 0.30 + 0.02 * math.sin(phase), 0.26, (0.9, 0.3, 0.9))
    elif kind == "stopit":
        cr.save()
        cr.translate(s / 2, s / 2)
        cr.scale(1 + 0.04 * math.sin(phase), 1 + 0.04 * math.sin(phase))
        for i in range(8):
            a = math.pi / 8 + i * math.pi / 4
            (cr.move_to if i == 0 else cr.line_to)(math.cos(a) * s * 0.42, math.sin(a) * s * 0.42)
        cr.close_path()
        cr.set_source_rgb(0.82, 0.12, 0.12)
        cr.fill_preserve()
        cr.set_source_rgb(1, 1, 1)
        cr.set_line_width(s * 0.03)
        cr.stroke()
        cr.restore()
        text(cr, s, "STOP", 0.22, 0.57, 0.17)


EMOTICONS = [
    ("emoticon_Starting.png", "start"),
    ("emoticon_FinalScore.png", "final"),
    ("emoticon-thumbsup.png", "thumbsup"),
    ("emoticon_SurprisinglyGood.png", "surprised"),
    ("emoticon_FeelingIt.png", "feeling"),
    ("emoticon_thumbsdown.png", "thumbsdown"),
    ("emoticon_snooze.png", "snooze"),
    ("emoticon_turnitoff.png", "turnitoff"),
    ("emoticon_laughing.png", "laughing"),
    ("emoticon_LoveIt-Rockin.png", "love"),
    ("emoticon_so-so.png", "soso"),
    ("emoticon_thinking.png", "thinking"),
    ("emoticon_confused.png", "confused"),
    ("emoticon_stopit.png", "stopit"),
]


def make_emoticons(out, cell=64):
    """Each a 2 x 2 sheet of four frames: 0 top left, 1 top right, 2 bottom left, 3 bottom right."""
    for name, kind in EMOTICONS:
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, cell * 2, cell * 2)
        cr = cairo.Context(surface)
        for frame in range(4):
            cr.save()
            cr.translate((frame % 2) * cell, (frame // 2) * cell)
            cr.rectangle(0, 0, cell, cell)
            cr.clip()
            draw_emoticon(kind, cr, cell, frame)
            cr.restore()
        surface.write_to_png(os.path.join(out, name))


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    make_emoticons(out)
    make_wood(out)
    make_glow(out)
    make_background(out)
    make_petal_atlas(out)
    make_pegs(out)
    make_note_atlas(out)
    make_slide(out)
    make_valve_icons(out)
    make_countdown(out)
    ui_widgets.make_all(out)
    screens.make_all(out, EMOTICONS, draw_emoticon)
    meshes.write_all(out)
    globe.make_globe_art(out)
    earth.make_earth(out)
    flags.write_all(out)
    ui_cells.write_all(out)
    with open(os.path.join(out, "art.stamp"), "w") as f:
        f.write("made by generator/art/make_art.py\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
