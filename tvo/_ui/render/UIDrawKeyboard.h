// The on-screen keyboard's picture, laid over the window while the
// keyboard model is shown: its keys as UIKeyboardLayout places them along
// the bottom of the screen as the status bar stands (portrait, or
// landscape with the screen turned a quarter), on its page of keys, shift
// lit while it is on.
#pragma once

#include "UIGeometry.h"
#include "UIKeyboardLayout.h"
#include "UIResponder.h"

#include <cairo.h>

void drawKeyboard(cairo_t* cr, CGSize screen, bool landscape, UIKeyboardType type = UIKeyboardType::Default,
                  bool shifted = false, UIKeyboardLayout::Page page = UIKeyboardLayout::Page::Letters);
