#include "app_say.h"

#include <cstdarg>
#include <string>

void app_say(const char* format, ...)
{
    // The name goes in front of the format, so the line is formatted once.
    const std::string withName = std::string("petal-slidehorn: ") + format;
    va_list args;
    va_start(args, format);
    TQ_vtell(withName.c_str(), args);
    va_end(args);
}
