// Pango layouts with fixed font options (grey antialiasing, no hinting,
// 72 dpi), so text is drawn and measured the same on every machine that has
// the project's font installed.
#pragma once

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

// A new layout for drawing on cr with the fixed options; the caller unrefs it.
PangoLayout* text_layout_create(cairo_t* cr);

// A 1 x 1 context for measuring text; lives until the process ends.
cairo_t* text_measuring_context();
