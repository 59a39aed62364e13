// Where the scene graph's messages go: the application log, or a sink a
// test installs to read them.
#pragma once

#include <cstdarg>

#define SG_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

using SGLogSink = void (*)(const char* format, va_list args);

// One message, one line (no line end in `format`).
void SG_log(const char* format, ...) SG_PRINTF(1, 2);
// Null puts back the application log. Returns the previous sink.
SGLogSink SG_setLogSink(SGLogSink sink);
