"""The Arena globe's art: the atlases of its panels, buttons, bubbles,
hints and final-score screens, and its compressed marker, seat-box and
background textures. Every piece sits at the pixel rectangle the globe
reads it from."""
import math
import os

import cairo
import numpy as np

import pvrtc
from shapes import rounded_rect

FONT = "DejaVu Sans"

NAVY = (0.09, 0.16, 0.32)
SKY = (0.45, 0.66, 0.93)
LEAF = (0.16, 0.36, 0.18)
SPRING = (0.62, 0.90, 0.55)


def panel(cr, x, y, w, h, fill, edge, alpha=0.92, radius=8):
    rounded_rect(cr, x + 1, y + 1, w - 2, h - 2, radius)
    cr.set_source_rgba(*fill, alpha)
    cr.fill_preserve()
    cr.set_source_rgba(*edge, 1)
    cr.set_line_width(2)
    cr.stroke()


def label(cr, string, cx, cy, size, rgb=(1, 1, 1), bold=True):
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(size)
    ext = cr.text_extents(string)
    cr.set_source_rgb(*rgb)
    cr.move_to(cx - ext.x_advance / 2, cy + ext.height / 2)
    cr.show_text(string)


def button(cr, x, y, w, h, string, pressed, base=(0.20, 0.45, 0.80)):
    top = tuple(c * (0.7 if pressed else 1.0) for c in base)
    grad = cairo.LinearGradient(0, y, 0, y + h)
    grad.add_color_stop_rgb(0, *(min(1, c + 0.25) for c in top))
    grad.add_color_stop_rgb(1, *top)
    rounded_rect(cr, x + 1, y + 1, w - 2, h - 2, h / 2 - 2)
    cr.set_source(grad)
    cr.fill_preserve()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(1.5)
    cr.stroke()
    label(cr, string, x + w / 2, y + h / 2, 14)


def bubble(cr, x, y, w, h):
    """A speech bubble whose tail points down and left. Its body holds the
    comment's whole rectangle (10, 5, 150 x 40) with three lines in it; the
    tail leaves its left side."""
    rounded_rect(cr, x + 6, y + 1, w - 8, h - 3, 8)
    # Round the same way as the body, so that the two fill as one.
    cr.move_to(x + 6, y + h - 22)
    cr.line_to(x + 22, y + h - 2)
    cr.line_to(x, y + h - 1)
    cr.close_path()
    cr.set_source_rgba(1, 1, 1, 0.95)
    cr.fill()


def heart(cr, cx, cy, s, fill):
    cr.new_path()
    cr.move_to(cx, cy + s * 0.8)
    cr.curve_to(cx - s * 1.4, cy - s * 0.1, cx - s * 0.6, cy - s * 1.1, cx, cy - s * 0.4)
    cr.curve_to(cx + s * 0.6, cy - s * 1.1, cx + s * 1.4, cy - s * 0.1, cx, cy + s * 0.8)
    cr.close_path()
    cr.set_source_rgb(*fill)
    cr.fill_preserve()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(2)
    cr.stroke()


def judge_screen(cr, x, y, w, h, footer=True):
    """A judge's panel: name and rank area on top, the report strip below."""
    panel(cr, x, y, w, 66, NAVY, SKY)
    if footer and h > 66:
        rounded_rect(cr, x + 2, y + 66, w - 4, h - 67, 5)
        cr.set_source_rgba(0.35, 0.08, 0.08, 0.9)
        cr.fill()
        label(cr, "Report abuse", x + w / 2, y + 66 + (h - 66) / 2, 10, (1, 0.85, 0.85))


def callout(cr, x, y, w, h, lines):
    rounded_rect(cr, x + 2, y + 2, w - 4, h - 14, 8)
    cr.move_to(x + w / 2 - 8, y + h - 12)
    cr.line_to(x + w / 2, y + h - 1)
    cr.line_to(x + w / 2 + 8, y + h - 12)
    cr.close_path()
    cr.set_source_rgba(1, 0.93, 0.55, 0.97)
    cr.fill()
    for i, line in enumerate(lines):
        label(cr, line, x + w / 2, y + 14 + i * 15, 11, (0.15, 0.12, 0.05))


def atlas(out, name, w, h, draw):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    cr = cairo.Context(surface)
    draw(cr)
    surface.write_to_png(os.path.join(out, name))


def draw_gathering(cr):
    grad = cairo.LinearGradient(0, 0, 0, 126)
    grad.add_color_stop_rgba(0, 0.12, 0.20, 0.40, 0.95)
    grad.add_color_stop_rgba(1, 0.05, 0.08, 0.18, 0.95)
    rounded_rect(cr, 1, 1, 239, 124, 12)
    cr.set_source(grad)
    cr.fill_preserve()
    cr.set_source_rgb(*SKY)
    cr.set_line_width(2)
    cr.stroke()
    button(cr, 0, 126, 91, 41, "Cancel", False, (0.70, 0.20, 0.18))
    button(cr, 0, 171, 91, 41, "Cancel", True, (0.70, 0.20, 0.18))
    button(cr, 92, 126, 164, 41, "Alert me later", False)
    button(cr, 92, 171, 164, 41, "Alert me later", True)
    rounded_rect(cr, 243, 2, 5, 12, 2.5)
    cr.set_source_rgb(1, 1, 1)
    cr.fill()


def draw_judge_elements(cr):
    judge_screen(cr, 0, 0, 138, 87)
    bubble(cr, 0, 100, 165, 49)


def draw_pieces03(cr):
    panel(cr, 0, 0, 170, 69, LEAF, SPRING)
    heart(cr, 198, 26, 16, (0.55, 0.55, 0.6))
    heart(cr, 198, 101, 16, (0.90, 0.15, 0.30))
    bubble(cr, 0, 75, 165, 49)
    judge_screen(cr, 0, 125, 152, 86)
    cr.new_path()
    cr.arc(17, 228, 15, 0, 2 * math.pi)
    cr.set_source_rgb(0.20, 0.45, 0.80)
    cr.fill_preserve()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(2)
    cr.stroke()
    label(cr, "i", 17, 228, 18)


def draw_pieces02(cr):
    judge_screen(cr, 0, 0, 138, 87)
    panel(cr, 0, 101, 162, 67, LEAF, SPRING)
    rounded_rect(cr, 1, 174, 233, 41, 8)
    cr.set_source_rgba(0.05, 0.08, 0.18, 0.9)
    cr.fill()
    label(cr, "Your performance goes", 117, 186, 12)
    label(cr, "to the judges", 117, 202, 12)


def draw_callouts(cr):
    callout(cr, 0, 0, 139, 65, ["Tap the stage to", "show the judges", "your reaction"])
    callout(cr, 139, 0, 109, 78, ["Tap a judge", "or the i button", "for details", "and reports"])


def draw_pieces04(cr):
    rounded_rect(cr, 1, 66, 170, 19, 5)
    cr.set_source_rgba(0.05, 0.08, 0.18, 0.9)
    cr.fill()
    rounded_rect(cr, 1, 87, 170, 40, 8)
    cr.set_source_rgba(0.10, 0.30, 0.14, 0.95)
    cr.fill()
    label(cr, "Judged performance", 86, 107, 13)


def draw_final_score(cr):
    grad = cairo.LinearGradient(0, 0, 0, 320)
    grad.add_color_stop_rgb(0, 0.93, 0.93, 0.90)
    grad.add_color_stop_rgb(1, 0.78, 0.80, 0.84)
    cr.rectangle(0, 0, 480, 320)
    cr.set_source(grad)
    cr.fill()
    cr.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    cr.set_font_size(18)
    cr.set_source_rgb(0.36, 0.35, 0.35)
    cr.move_to(24, 40)
    cr.show_text("Your score:")
    rounded_rect(cr, 45, 187, 393, 12, 6)
    cr.set_source_rgb(0.55, 0.58, 0.64)
    cr.fill()
    for score in range(1, 11):
        x = (score - 1) * 42.333332 + 51
        label(cr, str(score), x, 230, 13, (0.36, 0.35, 0.35))
    label(cr, "Slide to choose, then press OK", 240, 152, 13, (0.36, 0.35, 0.35), bold=False)
    button(cr, 0, 321, 105, 38, "OK", False)
    button(cr, 0, 359, 105, 38, "OK", True)
    cr.new_path()
    cr.arc(18, 415, 16, 0, 2 * math.pi)
    cr.set_source_rgb(0.20, 0.45, 0.80)
    cr.fill_preserve()
    cr.set_source_rgb(1, 1, 1)
    cr.set_line_width(3)
    cr.stroke()


def draw_final_comment(cr):
    grad = cairo.LinearGradient(0, 0, 0, 320)
    grad.add_color_stop_rgb(0, 0.93, 0.93, 0.90)
    grad.add_color_stop_rgb(1, 0.78, 0.80, 0.84)
    cr.rectangle(0, 0, 480, 320)
    cr.set_source(grad)
    cr.fill()
    label(cr, "Your final comment", 240, 28, 20, (0.36, 0.35, 0.35))
    rounded_rect(cr, 20, 50, 440, 60, 10)
    cr.set_source_rgb(1, 1, 1)
    cr.fill()


def write_pvr(path, rgb):
    with open(path, "wb") as f:
        f.write(pvrtc.encode(np.ascontiguousarray(rgb[..., :3]).astype(np.uint8)))


def make_marker(out, side=64):
    x = (np.arange(side, dtype=np.float32) + 0.5) / side * 2 - 1
    across = np.clip(1 - np.abs(x), 0, 1) ** 2
    y = (np.arange(side, dtype=np.float32) + 0.5) / side
    along = 0.35 + 0.65 * (1 - y)
    g = np.outer(along, across) * 255
    write_pvr(os.path.join(out, "marker_texture_sq2.pvr"), np.stack([g, g, g], axis=-1))


def make_user_box(out, side=64):
    y, x = np.mgrid[0:side, 0:side].astype(np.float32)
    edge = np.minimum(np.minimum(x, side - 1 - x), np.minimum(y, side - 1 - y))
    rim = edge < 5
    rgb = np.zeros((side, side, 3), np.float32)
    rgb[...] = (40, 62, 110)
    rgb[rim] = (150, 190, 240)
    write_pvr(os.path.join(out, "MainUserBox.pvr"), rgb)


def make_background(out, side=256):
    """The performance background: a night sky over the earth's rim."""
    y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
    sky = np.stack([10 + 30 * y, 14 + 40 * y, 40 + 70 * y], axis=-1)
    rng = np.random.default_rng(1215)
    stars = rng.random((side, side)) > 0.992
    sky[stars] = (220, 220, 235)
    r = np.hypot(x - 0.5, y - 1.55)
    land = r < 0.8
    sky[land] = np.stack([20 + 40 * (1 - y), 60 + 70 * (1 - y), 110 + 60 * (1 - y)], axis=-1)[land]
    glow = np.exp(-((r - 0.8) ** 2) / 0.0008)[..., None] * np.array([90, 140, 220])
    rgb = np.clip(sky + glow, 0, 255)
    # A light strip along the bottom under the session id and the song time.
    strip = y > 0.925
    rgb[strip] = (200, 206, 216)
    rgb[(y > 0.917) & (y <= 0.925)] = (120, 150, 200)
    write_pvr(os.path.join(out, "newEarth.pvr"), rgb)


def make_globe_art(out):
    atlas(out, "gatheringjudges03.png", 256, 256, draw_gathering)
    atlas(out, "JudgeElements.png", 256, 256, draw_judge_elements)
    atlas(out, "judgObsPieces03.png", 256, 256, draw_pieces03)
    atlas(out, "JudgeObsPieces02.png", 256, 256, draw_pieces02)
    atlas(out, "callouts.png", 256, 128, draw_callouts)
    atlas(out, "judgObsPieces04.png", 256, 128, draw_pieces04)
    atlas(out, "judgeFinalScore.png", 512, 512, draw_final_score)
    atlas(out, "judgeFinalComment.png", 512, 512, draw_final_comment)
    make_marker(out)
    make_user_box(out)
    make_background(out)
