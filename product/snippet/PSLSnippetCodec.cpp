// The product's 7-byte frame and 6-byte header, field by field.
#include "PSLSnippetCodec.h"

#include <cmath>

#include "TQSnippetCodec.h"

namespace psl_snippet {

namespace {

// Clamped before any conversion, so out-of-range and NaN inputs stay defined.
double clamp(double v, double lo, double hi)
{
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

} // namespace

void encode_frame(const FrameValues& v, uint8_t* out)
{
    // Units of 16 ms, to the nearest step (halves to even).
    const double steps = clamp(std::nearbyint(v.timeOffset * 62.5), 0.0, 65535.0);
    tq_snippet::put_u16le(out, static_cast<uint16_t>(steps));
    out[2] = static_cast<uint8_t>(clamp(std::trunc(v.breath * 255.0), 0.0, 255.0));
    // The two pitch bytes hold 0 up to 255 + 255/256: larger pitches take
    // the top value and negative ones 0, rather than wrapping to another note.
    float pitch = static_cast<float>(clamp(v.pitch, 0.0, 255.0 + 255.0 / 256.0));
    const float whole = std::floor(pitch);
    out[3] = static_cast<uint8_t>(whole);
    out[4] = static_cast<uint8_t>(clamp(std::trunc((pitch - whole) * 256.0f), 0.0, 255.0));
    out[5] = 0;
    out[6] = 0;
}

FrameValues decode_frame(const uint8_t* frame)
{
    FrameValues v;
    v.timeOffset = tq_snippet::get_u16le(frame) * 0.016;
    v.breath = frame[2] / 255.0;
    v.pitch = frame[3] + frame[4] / 256.0;
    v.accX = static_cast<int8_t>(frame[5]) / 127.0;
    v.accY = static_cast<int8_t>(frame[6]) / 127.0;
    return v;
}

void write_header(uint8_t* snippet, uint32_t songId)
{
    tq_snippet::put_u32le(snippet + 16, songId);
    snippet[20] = kMajorVersion;
    snippet[21] = kMinorVersion;
}

} // namespace psl_snippet
