// The engine's own libraries in their fixed loading order, and the loader
// that a compiler starts with.
#pragma once

#include <vector>

#include "ruru_compile.h"

// The built-in libraries in their loading order; the application's rows
// (ruru_set_app_modules) and then the input-device classes (init_class_HID)
// follow them.
const std::vector<Ruru_Module_Row>& ruru_builtin_modules();

// Rows the executable that assembles the engine adds after the built-in
// ones (the maker library's module, for one). The engine builder sets them
// before the compiler starts.
void ruru_set_app_modules(std::vector<Ruru_Module_Row> rows);
const std::vector<Ruru_Module_Row>& ruru_app_modules();

// Every built-in library, then the application's rows, then the input-device
// classes (load_module_rows); commits them, or rolls all of them back when a
// required one failed.
bool load_internal_modules(Ruru_Compiler* compiler);
