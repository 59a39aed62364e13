// The scene graph's log hook; the application log by default.
#include "SGLog.h"

#include "TQLog.h"

#include <cstdio>
#include <string>

namespace {
SGLogSink g_sink = nullptr;
}

void SG_log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (g_sink) {
        g_sink(format, args);
    } else {
        // Each message is a line of its own: the application log joins text
        // up to a line end.
        va_list again;
        va_copy(again, args);
        const int length = std::vsnprintf(nullptr, 0, format, again);
        va_end(again);
        std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
        std::vsnprintf(line.data(), line.size() + 1, format, args);
        TQ_logf("%s\n", line.c_str());
    }
    va_end(args);
}

SGLogSink SG_setLogSink(SGLogSink sink)
{
    SGLogSink previous = g_sink;
    g_sink = sink;
    return previous;
}
