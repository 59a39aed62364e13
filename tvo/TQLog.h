// The application log. Every engine text reaches it through TQ_vlogf.
#pragma once

#include <cstdarg>

void TQ_logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TQ_vlogf(const char* format, va_list args);
