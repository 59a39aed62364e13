// Reading OSC bytes with bounds: big-endian words, strings and the size
// of each argument, each checked against the bytes left.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util_opsc.h"

inline int32_t osc_read_word(const char* at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
}

// Bytes of an OSC string starting at `at` with `left` bytes available, or
// -1 when its NUL is missing.
inline int osc_string_bytes(const char* at, int left)
{
    const void* nul = std::memchr(at, '\0', static_cast<size_t>(left));
    if (!nul) return -1;
    const int encoded = OSC_effectiveStringLength(static_cast<size_t>(static_cast<const char*>(nul) - at));
    return std::min(encoded, left); // the last string may lack its padding
}

// Bytes that one argument of type `tag` takes at `at`, or -1 when it does
// not fit in `left`. Letters this reader does not know take none.
inline int osc_arg_bytes(char tag, const char* at, int left)
{
    switch (tag) {
    case 'i': case 'f': case 'c': case 'r': case 'm':
        return left >= 4 ? 4 : -1;
    case 'h': case 't': case 'd':
        return left >= 8 ? 8 : -1;
    case 's': case 'S':
        return osc_string_bytes(at, left);
    case 'b': {
        if (left < 4) return -1;
        const int32_t count = osc_read_word(at);
        if (count < 0 || count > left - 4) return -1;
        return std::min(4 + ((count + 3) & ~3), left);
    }
    default:
        return 0;
    }
}
