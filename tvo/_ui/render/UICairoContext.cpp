// Core Graphics style drawing calls mapped onto cairo.
#include "UICairoContext.h"

#include <algorithm>
#include <cmath>

// cairo saves its own state, such as line width and antialiasing; the two colours are saved beside
// it. The depth goes on counting past 16, where no colours are stored, so that each restore still
// pairs with a cairo_save.
void UICairoContext::saveGState()
{
    cairo_save(m_cr);
    if (m_depth < 16)
        m_saved[m_depth] = m_state;
    ++m_depth;
}

void UICairoContext::restoreGState()
{
    // A restore without a save is ignored, since cairo_restore would put the whole context into an
    // error state.
    if (m_depth == 0)
        return;
    --m_depth;
    if (m_depth < 16)
        m_state = m_saved[m_depth];
    cairo_restore(m_cr);
}

void UICairoContext::setShouldAntialias(bool antialias)
{
    cairo_set_antialias(m_cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// The arc tangent to the line from the current point to the corner and to
// the line from the corner to the end, as Core Graphics draws it.
void UICairoContext::addArcToPoint(CGPoint corner, CGPoint end, CGFloat radius)
{
    // Without a current point the corner stands in for it, which makes the first side zero long
    // and ends in the plain line below.
    double x0 = corner.x, y0 = corner.y;
    if (cairo_has_current_point(m_cr))
        cairo_get_current_point(m_cr, &x0, &y0);
    double ax = x0 - corner.x, ay = y0 - corner.y;
    double bx = end.x - corner.x, by = end.y - corner.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (radius <= 0 || la < 1e-9 || lb < 1e-9) {
        cairo_line_to(m_cr, corner.x, corner.y);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    const double angle = std::acos(std::clamp(ax * bx + ay * by, -1.0, 1.0));
    // Sides that fold back or run straight on have no usable arc: the tangent and sine of half the
    // angle near 0, or the bisector's length vanishes.
    if (angle < 1e-6 || M_PI - angle < 1e-6) {
        cairo_line_to(m_cr, corner.x, corner.y);
        return;
    }
    // The distance from the corner to each tangent point. For a right angle and radius 10 it is
    // 10, and the centre lies 14.14 from the corner along the bisector.
    const double along = radius / std::tan(angle / 2);
    const double mx = ax + bx, my = ay + by, ml = std::hypot(mx, my);
    const double toCenter = radius / std::sin(angle / 2);
    const double cx = corner.x + mx / ml * toCenter, cy = corner.y + my / ml * toCenter;
    const double t1x = corner.x + ax * along, t1y = corner.y + ay * along;
    const double t2x = corner.x + bx * along, t2y = corner.y + by * along;
    const double a1 = std::atan2(t1y - cy, t1x - cx);
    double sweep = std::atan2(t2y - cy, t2x - cx) - a1;
    // Brings the sweep into the half turn either way, so the arc takes the short side; its sign
    // then picks the cairo call.
    while (sweep > M_PI)
        sweep -= 2 * M_PI;
    while (sweep <= -M_PI)
        sweep += 2 * M_PI;
    cairo_line_to(m_cr, t1x, t1y);
    if (sweep > 0)
        cairo_arc(m_cr, cx, cy, radius, a1, a1 + sweep);
    else
        cairo_arc_negative(m_cr, cx, cy, radius, a1, a1 + sweep);
}

void UICairoContext::drawPath(CGPathDrawingMode mode)
{
    const bool evenOdd = mode == CGPathDrawingMode::EOFill || mode == CGPathDrawingMode::EOFillStroke;
    const bool fill = mode != CGPathDrawingMode::Stroke;
    const bool stroke = mode == CGPathDrawingMode::Stroke || mode == CGPathDrawingMode::FillStroke ||
                        mode == CGPathDrawingMode::EOFillStroke;
    cairo_set_fill_rule(m_cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // The fill goes first so that the stroke's inner half lies over it. Both calls preserve the
    // path for the next step, and the path is dropped at the end.
    if (fill) {
        const UIColor& c = m_state.fill;
        cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha);
        cairo_fill_preserve(m_cr);
    }
    if (stroke) {
        const UIColor& c = m_state.stroke;
        cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha);
        cairo_stroke_preserve(m_cr);
    }
    cairo_new_path(m_cr);
}

void UICairoContext::strokeLineSegments(const CGPoint* points, size_t count)
{
    cairo_new_path(m_cr);
    // Points are taken in pairs; an odd last one is ignored, and i + 1 avoids the wrap of count -
    // 1 at zero.
    for (size_t i = 0; i + 1 < count; i += 2) {
        cairo_move_to(m_cr, points[i].x, points[i].y);
        cairo_line_to(m_cr, points[i + 1].x, points[i + 1].y);
    }
    const UIColor& c = m_state.stroke;
    cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha);
    cairo_stroke(m_cr);
}
