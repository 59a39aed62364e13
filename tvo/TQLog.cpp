/*
 * Writes printf-style log text to standard error; TQ_logf hands its arguments to TQ_vlogf.
 */
#include "TQLog.h"

#include <cstdio>

void TQ_vlogf(const char* format, va_list args) { vfprintf(stderr, format, args); }

void TQ_logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TQ_vlogf(format, args);
    va_end(args);
}
