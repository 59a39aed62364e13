// A graphics context for views that draw themselves: paths, colours, line
// widths and the saved-state stack, in the view's own points. The renderer
// supplies one on cairo; tests record the calls.
#pragma once

#include "UIColor.h"
#include "UIGeometry.h"

// How a path is drawn: fill, even-odd fill, stroke, or both.
enum class CGPathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };

class CGContext {
public:
    virtual ~CGContext() = default;
    virtual void saveGState() = 0;
    virtual void restoreGState() = 0;
    virtual void setFillColor(const UIColor& color) = 0;
    virtual void setStrokeColor(const UIColor& color) = 0;
    virtual void setLineWidth(CGFloat width) = 0;
    virtual void setShouldAntialias(bool antialias) = 0;

    virtual void beginPath() = 0;
    virtual void moveToPoint(CGPoint p) = 0;
    virtual void addLineToPoint(CGPoint p) = 0;
    // A corner arc: the line from the current point towards `corner` turns
    // towards `end` along a circle of the radius (a sharp corner at 0).
    virtual void addArcToPoint(CGPoint corner, CGPoint end, CGFloat radius) = 0;
    virtual void addRect(CGRect rect) = 0;
    virtual void closePath() = 0;
    // Draws and then clears the current path.
    virtual void drawPath(CGPathDrawingMode mode) = 0;
    // Pairs of points, each pair one stroked line.
    virtual void strokeLineSegments(const CGPoint* points, size_t count) = 0;
};

// A view that draws its own content (under its subviews) into a context
// before the renderer adds what the view's kind draws by itself (a
// button's title and image).
class UICustomDrawing {
public:
    virtual ~UICustomDrawing() = default;
    virtual void drawRect(CGContext& context, CGRect rect) = 0;
};
