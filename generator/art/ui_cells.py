"""The list screens' art: the grey row bar, the disclosure buttons, the
rating stars (one to five), the nine achievement badges and the checkbox.
"""
import math
import os

import cairo

FONT = "DejaVu Sans"

STAR_CELL = 24  # each star's width in the star images; five fill 120 points
STAR_HEIGHT = 22
BADGE_SIDE = 57


def _png(out, name, width, height, paint):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    cr = cairo.Context(surface)
    paint(cr, width, height)
    surface.write_to_png(os.path.join(out, name))


def _star_path(cr, x, y, r, inner=0.45):
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * inner
        (cr.move_to if i == 0 else cr.line_to)(x + rr * math.cos(a), y + rr * math.sin(a))
    cr.close_path()


def _gradient(cr, y0, y1, top, bottom):
    g = cairo.LinearGradient(0, y0, 0, y1)
    g.add_color_stop_rgba(0, *top)
    g.add_color_stop_rgba(1, *bottom)
    return g


def _text(cr, string, cx, cy, size, rgb):
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(size)
    ext = cr.text_extents(string)
    cr.move_to(cx - ext.x_bearing - ext.width / 2, cy - ext.y_bearing - ext.height / 2)
    cr.set_source_rgb(*rgb)
    cr.show_text(string)


# ---------------------------------------------------------------- row bar and disclosure

def graybar(cr, w, h):
    """A dark slate bar with a light top edge and a dark bottom edge."""
    cr.rectangle(0, 0, w, h)
    cr.set_source(_gradient(cr, 0, h, (0.36, 0.38, 0.42, 1), (0.20, 0.21, 0.24, 1)))
    cr.fill()
    cr.rectangle(0, 0, w, 1)
    cr.set_source_rgba(1, 1, 1, 0.35)
    cr.fill()
    cr.rectangle(0, h - 1, w, 1)
    cr.set_source_rgba(0, 0, 0, 0.6)
    cr.fill()


def disclosure(highlighted):
    def paint(cr, w, h):
        cx, cy, r = w / 2, h / 2, w / 2 - 1
        cr.arc(cx, cy, r, 0, 2 * math.pi)
        top, bottom = ((0.45, 0.75, 1.0, 1), (0.10, 0.45, 0.95, 1)) if highlighted else \
            ((0.30, 0.52, 0.86, 1), (0.11, 0.27, 0.62, 1))
        cr.set_source(_gradient(cr, cy - r, cy + r, top, bottom))
        cr.fill_preserve()
        cr.set_source_rgba(1, 1, 1, 0.9)
        cr.set_line_width(1.5)
        cr.stroke()
        cr.set_line_width(2.6)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        cr.move_to(cx - 2.5, cy - 5)
        cr.line_to(cx + 3, cy)
        cr.line_to(cx - 2.5, cy + 5)
        cr.set_source_rgb(1, 1, 1)
        cr.stroke()
    return paint


# ---------------------------------------------------------------- stars

def stars(count):
    def paint(cr, w, h):
        for i in range(count):
            x, y, r = i * STAR_CELL + STAR_CELL / 2, h / 2 + 0.5, STAR_CELL / 2 - 1.5
            _star_path(cr, x, y, r)
            cr.set_source(_gradient(cr, y - r, y + r, (1.0, 0.93, 0.45, 1), (0.96, 0.62, 0.08, 1)))
            cr.fill_preserve()
            cr.set_source_rgba(0.45, 0.25, 0.0, 0.9)
            cr.set_line_width(1)
            cr.stroke()
    return paint


# ---------------------------------------------------------------- badges

def _medal(cr, s, rim, face):
    cr.arc(s / 2, s / 2, s / 2 - 1.5, 0, 2 * math.pi)
    cr.set_source(_gradient(cr, 0, s, rim[0], rim[1]))
    cr.fill()
    cr.arc(s / 2, s / 2, s / 2 - 6, 0, 2 * math.pi)
    cr.set_source(_gradient(cr, 0, s, face[0], face[1]))
    cr.fill()


def _note(cr, x, y, size, rgb):
    cr.set_source_rgb(*rgb)
    cr.save()
    cr.translate(x, y + size * 0.35)
    cr.scale(1.3, 1)
    cr.arc(0, 0, size * 0.18, 0, 2 * math.pi)
    cr.restore()
    cr.fill()
    cr.rectangle(x + size * 0.17, y - size * 0.45, size * 0.07, size * 0.8)
    cr.fill()
    cr.move_to(x + size * 0.2, y - size * 0.45)
    cr.curve_to(x + size * 0.45, y - size * 0.3, x + size * 0.5, y - size * 0.1, x + size * 0.35, y + size * 0.05)
    cr.set_line_width(size * 0.07)
    cr.stroke()


def _mic(cr, x, y, size, rgb):
    cr.set_source_rgb(*rgb)
    cr.arc(x, y - size * 0.18, size * 0.16, math.pi, 0)
    cr.line_to(x + size * 0.16, y + size * 0.05)
    cr.arc(x, y + size * 0.05, size * 0.16, 0, math.pi)
    cr.close_path()
    cr.fill()
    cr.set_line_width(size * 0.05)
    cr.arc(x, y + size * 0.02, size * 0.26, 0.15 * math.pi, 0.85 * math.pi)
    cr.stroke()
    cr.move_to(x, y + size * 0.28)
    cr.line_to(x, y + size * 0.42)
    cr.stroke()


def _gavel(cr, x, y, size, rgb):
    cr.set_source_rgb(*rgb)
    cr.save()
    cr.translate(x, y)
    cr.rotate(-math.pi / 4)
    cr.rectangle(-size * 0.3, -size * 0.32, size * 0.6, size * 0.24)
    cr.rectangle(-size * 0.05, -size * 0.08, size * 0.1, size * 0.5)
    cr.fill()
    cr.restore()


def _pen(cr, x, y, size, rgb):
    cr.set_source_rgb(*rgb)
    cr.save()
    cr.translate(x, y)
    cr.rotate(math.pi / 4)
    cr.rectangle(-size * 0.07, -size * 0.4, size * 0.14, size * 0.6)
    cr.fill()
    cr.move_to(-size * 0.07, size * 0.22)
    cr.line_to(size * 0.07, size * 0.22)
    cr.line_to(0, size * 0.4)
    cr.close_path()
    cr.fill()
    cr.restore()


GOLD = (((1.0, 0.88, 0.45, 1), (0.72, 0.50, 0.08, 1)), ((0.98, 0.78, 0.25, 1), (0.86, 0.58, 0.10, 1)))
SILVER = (((0.95, 0.96, 0.98, 1), (0.55, 0.57, 0.62, 1)), ((0.82, 0.84, 0.88, 1), (0.62, 0.65, 0.70, 1)))
BLUE = (((0.55, 0.78, 1.0, 1), (0.12, 0.32, 0.70, 1)), ((0.30, 0.56, 0.92, 1), (0.14, 0.34, 0.72, 1)))
GREEN = (((0.60, 0.92, 0.55, 1), (0.12, 0.50, 0.18, 1)), ((0.35, 0.75, 0.35, 1), (0.16, 0.52, 0.20, 1)))
PURPLE = (((0.85, 0.65, 1.0, 1), (0.42, 0.18, 0.62, 1)), ((0.62, 0.40, 0.85, 1), (0.44, 0.22, 0.66, 1)))

DARK = (0.14, 0.12, 0.10)


def badge(colours, icon, label):
    def paint(cr, w, h):
        _medal(cr, w, *colours)
        if icon:
            icon(cr, w / 2, h * 0.4 if label else h / 2, w * 0.5, DARK)
        if label:
            _text(cr, label, w / 2, h * 0.73, 13 if len(label) > 2 else 14, DARK)
    return paint


def _big_star(cr, x, y, size, rgb):
    _star_path(cr, x, y, size * 0.55)
    cr.set_source_rgb(1, 1, 1)
    cr.fill_preserve()
    cr.set_source_rgb(*rgb)
    cr.set_line_width(1.5)
    cr.stroke()


def _eight_up(cr, x, y, size, rgb):
    _text(cr, "8+", x, y, size * 0.75, rgb)


# Indexed by badge id.
BADGES = [
    ("prevprac_on.png", badge(GREEN, _note, "")),
    ("performed_10.png", badge(SILVER, _mic, "10")),
    ("performed_100.png", badge(GOLD, _mic, "100")),
    ("judged_10.png", badge(SILVER, _gavel, "10")),
    ("judged_100.png", badge(GOLD, _gavel, "100")),
    ("composedplayed_10.png", badge(BLUE, _pen, "10")),
    ("composedplayed_100.png", badge(PURPLE, _pen, "100")),
    ("above8_on.png", badge(BLUE, _eight_up, "")),
    ("perfect_on.png", badge(GOLD, _big_star, "")),
]


# ---------------------------------------------------------------- checkbox

CHECKBOX_BOX = 24  # the unchecked image's side


def checkbox(checked):
    """A white rounded box; checked, a green tick that rises over its top."""
    def paint(cr, w, h):
        top = h - CHECKBOX_BOX
        x, y, s, r = 1.5, top + 1.5, CHECKBOX_BOX - 3, 5
        cr.new_sub_path()
        cr.arc(x + s - r, y + r, r, -math.pi / 2, 0)
        cr.arc(x + s - r, y + s - r, r, 0, math.pi / 2)
        cr.arc(x + r, y + s - r, r, math.pi / 2, math.pi)
        cr.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
        cr.close_path()
        cr.set_source(_gradient(cr, y, y + s, (1, 1, 1, 1), (0.82, 0.84, 0.88, 1)))
        cr.fill_preserve()
        cr.set_source_rgb(0.30, 0.33, 0.40)
        cr.set_line_width(1.5)
        cr.stroke()
        if checked:
            cr.set_line_cap(cairo.LINE_CAP_ROUND)
            cr.set_line_join(cairo.LINE_JOIN_ROUND)
            cr.move_to(6, top + 12)
            cr.line_to(11, top + 18)
            cr.line_to(w - 3, 3)
            cr.set_source_rgb(0.08, 0.55, 0.18)
            cr.set_line_width(4)
            cr.stroke()
    return paint


def write_all(out):
    _png(out, "graybar.png", 320, 64, graybar)
    _png(out, "disclosure.png", 24, 24, disclosure(False))
    _png(out, "disclosure_highlighted.png", 24, 24, disclosure(True))
    for n in range(1, 6):
        _png(out, "newstars%d.png" % n, STAR_CELL * n, STAR_HEIGHT, stars(n))
    for name, paint in BADGES:
        _png(out, name, BADGE_SIDE, BADGE_SIDE, paint)
    _png(out, "checkbox_unchecked.png", CHECKBOX_BOX, CHECKBOX_BOX, checkbox(False))
    _png(out, "checkbox_checked.png", CHECKBOX_BOX + 4, CHECKBOX_BOX + 6, checkbox(True))
