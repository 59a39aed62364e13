// The graphics context of self-drawing views, on cairo.
#pragma once

#include "CGContext.h"

#include <cairo.h>

// Fill and stroke colours are held here because cairo has a single source for both; it is set just
// before each drawing call. The cairo_t is borrowed: it must outlive this object and is not
// destroyed by it.
class UICairoContext final : public CGContext {
public:
    explicit UICairoContext(cairo_t* cr) : m_cr(cr) {}

    void saveGState() override;
    void restoreGState() override;
    void setFillColor(const UIColor& color) override { m_state.fill = color; }
    void setStrokeColor(const UIColor& color) override { m_state.stroke = color; }
    // Kept by cairo alone, so cairo_save and cairo_restore cover it without a field here.
    void setLineWidth(CGFloat width) override { cairo_set_line_width(m_cr, width); }
    void setShouldAntialias(bool antialias) override;
    void beginPath() override { cairo_new_path(m_cr); }
    void moveToPoint(CGPoint p) override { cairo_move_to(m_cr, p.x, p.y); }
    void addLineToPoint(CGPoint p) override { cairo_line_to(m_cr, p.x, p.y); }
    void addArcToPoint(CGPoint corner, CGPoint end, CGFloat radius) override;
    void addRect(CGRect r) override { cairo_rectangle(m_cr, r.origin.x, r.origin.y, r.size.width, r.size.height); }
    void closePath() override { cairo_close_path(m_cr); }
    void drawPath(CGPathDrawingMode mode) override;
    void strokeLineSegments(const CGPoint* points, size_t count) override;

private:
    struct State {
        UIColor fill = UIColor::blackColor();
        UIColor stroke = UIColor::blackColor();
    };
    cairo_t* m_cr;
    State m_state;
    // Colours of the outermost 16 save levels; m_depth may count beyond them.
    State m_saved[16];
    int m_depth = 0;
};
