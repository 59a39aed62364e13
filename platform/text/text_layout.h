// Pango layouts with fixed font options (grey antialiasing, no hinting,
// 72 dpi), so text is drawn and measured the same on every machine that has
// the project's font installed.
#pragma once

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

// A new layout for drawing on cr with the fixed options; the caller unrefs it.
PangoLayout* text_layout_create(cairo_t* cr);

// Sets the layout's text (length in bytes, -1: up to the terminating zero).
// Left and right alignment keep to the screen's sides whichever way the
// text runs: an Arabic or Hebrew text set to the left starts at the left.
void text_layout_set_text(PangoLayout* layout, const char* text, int length);

// A 1 x 1 context for measuring text; lives until the process ends.
cairo_t* text_measuring_context();
