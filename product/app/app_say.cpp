#include "app_say.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kAppName = "petal-slidehorn";

} // namespace

void app_say(const char* format, ...)
{
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    TQ_tell("%s: %s", kAppName, text.c_str());
}
