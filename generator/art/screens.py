"""The main screens' art: the start screen's petal emblem, the glow behind
the bottom bar's back button, and one still frame of each emoticon for the
help page. Drawn with cairo, so every run writes the same files."""
import math
import os

import cairo


def _save(surface, out, name):
    surface.write_to_png(os.path.join(out, name))


def make_home_logo(out, size=120):
    """Five petals round a golden centre, on a soft halo."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    cr = cairo.Context(s)
    c = size / 2
    halo = cairo.RadialGradient(c, c, size * 0.1, c, c, size * 0.5)
    halo.add_color_stop_rgba(0, 0.95, 0.55, 0.75, 0.35)
    halo.add_color_stop_rgba(1, 0.95, 0.55, 0.75, 0.0)
    cr.set_source(halo)
    cr.paint()
    for i in range(5):
        a = -math.pi / 2 + i * 2 * math.pi / 5
        cr.save()
        cr.translate(c, c)
        cr.rotate(a)
        cr.scale(1, 0.55)
        cr.arc(size * 0.24, 0, size * 0.21, 0, 2 * math.pi)
        cr.restore()
        g = cairo.RadialGradient(c, c, size * 0.05, c, c, size * 0.46)
        g.add_color_stop_rgb(0, 1.0, 0.86, 0.92)
        g.add_color_stop_rgb(1, 0.90, 0.38, 0.62)
        cr.set_source(g)
        cr.fill_preserve()
        cr.set_source_rgba(0.55, 0.12, 0.32, 0.8)
        cr.set_line_width(1.5)
        cr.stroke()
    cr.arc(c, c, size * 0.12, 0, 2 * math.pi)
    g = cairo.RadialGradient(c - 3, c - 3, 1, c, c, size * 0.12)
    g.add_color_stop_rgb(0, 1.0, 0.95, 0.6)
    g.add_color_stop_rgb(1, 0.85, 0.6, 0.1)
    cr.set_source(g)
    cr.fill()
    _save(s, out, "home_logo.png")


def make_menu_glow(out, w=110, h=44):
    """A warm glow, brightest in the middle, fading to the edges."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    cr = cairo.Context(s)
    cr.save()
    cr.translate(w / 2, h / 2)
    cr.scale(w / 2, h / 2)
    g = cairo.RadialGradient(0, 0, 0.05, 0, 0, 1)
    g.add_color_stop_rgba(0, 1.0, 0.85, 0.35, 0.55)
    g.add_color_stop_rgba(0.6, 1.0, 0.6, 0.2, 0.25)
    g.add_color_stop_rgba(1, 1.0, 0.5, 0.1, 0.0)
    cr.set_source(g)
    cr.arc(0, 0, 1, 0, 2 * math.pi)
    cr.fill()
    cr.restore()
    _save(s, out, "menu_glow.png")


def make_emoticon_stills(out, emoticons, draw, cell=64):
    """Frame 0 of each emoticon sheet on its own, named hlp_ + the sheet's name."""
    for name, kind in emoticons:
        s = cairo.ImageSurface(cairo.FORMAT_ARGB32, cell, cell)
        cr = cairo.Context(s)
        draw(kind, cr, cell, 0)
        _save(s, out, "hlp_" + name)


def make_all(out, emoticons, draw):
    make_home_logo(out)
    make_menu_glow(out)
    make_emoticon_stills(out, emoticons, draw)
