// The scene graph's log hook; the application log by default.
#include "SGLog.h"

#include "TQLog.h"

namespace {
SGLogSink g_sink = nullptr;
}

void SG_log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (g_sink)
        g_sink(format, args);
    else
        TQ_vlogf(format, args);
    va_end(args);
}

SGLogSink SG_setLogSink(SGLogSink sink)
{
    SGLogSink previous = g_sink;
    g_sink = sink;
    return previous;
}
