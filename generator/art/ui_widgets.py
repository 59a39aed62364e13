"""The widget library's art: the main toolbar's bar, button icons and menu
button, and the help pages help0.png to help2.png. Drawn with cairo in the
pinned font, so every run writes the same files."""
import math
import os

import cairo
from shapes import rounded_rect

FONT = "DejaVu Sans"
ICON = 44
BAR_W, BAR_H = 320, 52


def _surface(w, h):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    return s, cairo.Context(s)


def _save(surface, out, name):
    surface.write_to_png(os.path.join(out, name))


def _text(cr, string, x, y, size, bold=False, rgba=(1, 1, 1, 1), centre=False):
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                        cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    if centre:
        x -= cr.text_extents(string).x_advance / 2
    cr.set_source_rgba(*rgba)
    cr.move_to(x, y)
    cr.show_text(string)


# ---------------------------------------------------------------- toolbar

def make_bar(out):
    """A dark glassy bar with rounded top corners and a lit upper edge."""
    s, cr = _surface(BAR_W, BAR_H)
    rounded_rect(cr, 1, 1, BAR_W - 2, BAR_H + 12, 10)
    g = cairo.LinearGradient(0, 0, 0, BAR_H)
    g.add_color_stop_rgba(0, 0.24, 0.27, 0.36, 0.94)
    g.add_color_stop_rgba(0.5, 0.10, 0.12, 0.18, 0.94)
    g.add_color_stop_rgba(1, 0.04, 0.05, 0.08, 0.96)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_source_rgba(1, 1, 1, 0.35)
    cr.set_line_width(1.5)
    cr.stroke()
    _save(s, out, "tb_bar.png")


def _icon_base(cr, hue):
    """A round, softly lit badge behind each glyph."""
    cx = cy = ICON / 2
    cr.arc(cx, cy + 1, 19, 0, 2 * math.pi)
    cr.set_source_rgba(0, 0, 0, 0.35)
    cr.fill()
    cr.arc(cx, cy, 19, 0, 2 * math.pi)
    g = cairo.RadialGradient(cx - 6, cy - 8, 2, cx, cy, 20)
    g.add_color_stop_rgb(0, *(min(1, c + 0.35) for c in hue))
    g.add_color_stop_rgb(1, *(c * 0.55 for c in hue))
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_source_rgba(1, 1, 1, 0.55)
    cr.set_line_width(1.2)
    cr.stroke()


def _glyph_play(cr):
    cr.move_to(17, 13)
    cr.line_to(32, 22)
    cr.line_to(17, 31)
    cr.close_path()
    cr.fill()


def _glyph_arena(cr):
    cr.set_line_width(1.8)
    cr.arc(22, 22, 11, 0, 2 * math.pi)
    cr.stroke()
    cr.save()
    cr.translate(22, 22)
    cr.scale(0.45, 1)
    cr.arc(0, 0, 11, 0, 2 * math.pi)
    cr.restore()
    cr.stroke()
    for y in (17, 27):
        cr.move_to(12.5, y)
        cr.line_to(31.5, y)
    cr.move_to(11, 22)
    cr.line_to(33, 22)
    cr.stroke()


def _glyph_info(cr):
    cr.arc(22, 13.5, 2.6, 0, 2 * math.pi)
    cr.fill()
    rounded_rect(cr, 19.8, 18, 4.4, 14, 1.5)
    cr.fill()


def _glyph_help(cr):
    _text(cr, "?", 22, 30, 21, bold=True, centre=True)


def _glyph_settings(cr):
    cr.save()
    cr.translate(22, 22)
    for i in range(8):
        cr.rotate(math.pi / 4)
        cr.rectangle(-2.2, -12, 4.4, 5)
    cr.fill()
    cr.arc(0, 0, 8, 0, 2 * math.pi)
    cr.set_line_width(4)
    cr.stroke()
    cr.restore()


def _glyph_collapse(cr):
    cr.set_line_width(3.4)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.move_to(14, 18)
    cr.line_to(22, 26)
    cr.line_to(30, 18)
    cr.stroke()


ICONS = [
    ("tb_play.png", (0.20, 0.62, 0.30), _glyph_play),
    ("tb_arena.png", (0.18, 0.42, 0.78), _glyph_arena),
    ("tb_info.png", (0.15, 0.55, 0.70), _glyph_info),
    ("tb_help.png", (0.62, 0.38, 0.72), _glyph_help),
    ("tb_settings.png", (0.45, 0.47, 0.52), _glyph_settings),
    ("tb_collapse.png", (0.70, 0.34, 0.22), _glyph_collapse),
]


def make_icons(out):
    for name, hue, glyph in ICONS:
        s, cr = _surface(ICON, ICON)
        _icon_base(cr, hue)
        cr.set_source_rgb(1, 1, 1)
        glyph(cr)
        _save(s, out, name)


def make_menu_button(out):
    """The collapsed toolbar: a small tab with an upward chevron."""
    w, h = 56, 30
    s, cr = _surface(w, h)
    rounded_rect(cr, 1, 1, w - 2, h + 10, 9)
    g = cairo.LinearGradient(0, 0, 0, h)
    g.add_color_stop_rgba(0, 0.26, 0.29, 0.38, 0.95)
    g.add_color_stop_rgba(1, 0.06, 0.07, 0.11, 0.95)
    cr.set_source(g)
    cr.fill_preserve()
    cr.set_source_rgba(1, 1, 1, 0.45)
    cr.set_line_width(1.5)
    cr.stroke()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(3)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.move_to(20, 19)
    cr.line_to(28, 11)
    cr.line_to(36, 19)
    cr.stroke()
    _save(s, out, "tb_menu.png")


# ---------------------------------------------------------------- help pages

HELP_PAGES = [
    ("Playing the Slidehorn",
     ["Slide a finger along the strip on", "the right: further down plays",
      "higher notes. Hold the upper valve", "for an octave down, the lower", "valve for an octave up."],
     "slide"),
    ("Blow or touch",
     ["Blow into the microphone to sound", "the horn: the harder you blow,",
      "the louder it gets. In touch mode", "a finger on the slide sounds it", "by itself (see Settings)."],
     "breath"),
    ("Songs and the Arena",
     ["Pick a song to preview, practise", "or perform it. On the Arena three",
      "judges around the world react", "while you play and score you", "from 1 to 10."],
     "globe"),
]


def _help_picture(cr, kind, cx, cy):
    cr.new_path()  # the title's text leaves a current point behind
    cr.set_source_rgba(1, 1, 1, 0.9)
    cr.set_line_width(3)
    if kind == "slide":
        rounded_rect(cr, cx + 30, cy - 70, 36, 140, 18)
        cr.stroke()
        cr.arc(cx + 48, cy - 10, 12, 0, 2 * math.pi)
        cr.set_source_rgb(0.95, 0.55, 0.70)
        cr.fill()
        cr.set_source_rgba(1, 1, 1, 0.9)
        for dy in (-40, 20):
            cr.arc(cx - 50, cy + dy, 16, 0, 2 * math.pi)
            cr.stroke()
        # Arrows above and below the petal: it follows the finger.
        for start, tip in ((cy - 28, cy - 52), (cy + 8, cy + 32)):
            head = 6 if tip > start else -6
            cr.move_to(cx + 48, start)
            cr.line_to(cx + 48, tip)
            cr.move_to(cx + 48 - 5, tip - head)
            cr.line_to(cx + 48, tip)
            cr.line_to(cx + 48 + 5, tip - head)
        cr.stroke()
        # The pitch rises toward the bottom of the strip.
        _text(cr, "lower", cx + 74, cy - 58, 13, rgba=(1, 1, 1, 0.8))
        _text(cr, "higher", cx + 74, cy + 68, 13, rgba=(1, 1, 1, 0.8))
    elif kind == "breath":
        cr.arc(cx - 40, cy, 24, 0, 2 * math.pi)
        cr.stroke()
        for i, r in enumerate((30, 48, 66)):
            cr.set_source_rgba(1, 1, 1, 0.9 - 0.25 * i)
            cr.arc(cx - 40, cy, r + 10, -0.5, 0.5)
            cr.stroke()
    else:
        cr.arc(cx, cy, 60, 0, 2 * math.pi)
        cr.stroke()
        cr.save()
        cr.translate(cx, cy)
        cr.scale(0.4, 1)
        cr.arc(0, 0, 60, 0, 2 * math.pi)
        cr.restore()
        cr.stroke()
        cr.move_to(cx - 60, cy)
        cr.line_to(cx + 60, cy)
        cr.stroke()
        for ax, ay in ((-30, -30), (35, -10), (10, 35)):
            cr.arc(cx + ax, cy + ay, 6, 0, 2 * math.pi)
            cr.set_source_rgb(1.0, 0.83, 0.25)
            cr.fill()


def make_help_pages(out):
    w, h = 320, 480
    for i, (title, lines, kind) in enumerate(HELP_PAGES):
        s, cr = _surface(w, h)
        g = cairo.LinearGradient(0, 0, 0, h)
        g.add_color_stop_rgb(0, 0.10, 0.16, 0.30)
        g.add_color_stop_rgb(1, 0.03, 0.05, 0.10)
        cr.set_source(g)
        cr.paint()
        _text(cr, title, w / 2, 92, 22, bold=True, centre=True)
        _help_picture(cr, kind, w / 2, 210)
        for n, line in enumerate(lines):
            _text(cr, line, 28, 330 + n * 24, 15, rgba=(0.92, 0.94, 1, 1))
        _text(cr, "%d / %d" % (i + 1, len(HELP_PAGES)), w / 2, 462, 12, rgba=(1, 1, 1, 0.6), centre=True)
        _save(s, out, "help%d.png" % i)


def make_all(out):
    make_bar(out)
    make_icons(out)
    make_menu_button(out)
    make_help_pages(out)
