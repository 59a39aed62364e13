// How each kind of view looks: its content below its subviews and any
// overlay above them, drawn in the view's own points.
#pragma once

#include "UIGeometry.h"

#include <cairo.h>

class UIView;

void drawViewContent(cairo_t* cr, UIView& view, CGRect bounds);
void drawViewOverlay(cairo_t* cr, UIView& view, CGRect bounds);

// True for a plain view or image view (drawn by the two calls above and
// nothing else) whose drawing leaves every pixel as it was: no background
// and no image.
bool drawsNothing(const UIView& view, CGRect bounds);

// A rectangle with rounded corners (bits 1 top left, 2 top right, 4 bottom
// left, 8 bottom right), as a path.
void roundedRectPath(cairo_t* cr, CGRect rect, CGFloat radius, int corners = 15);
