// The snippet's byte layout: explicit little-endian field helpers and the
// 16-byte preamble every snippet starts with. The recorder, the player, the
// product's frame and header codec and the uploader all build and read
// snippet bytes through these.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tq_snippet {

constexpr size_t kPreambleSize = 16;
constexpr uint16_t kMagic = 0xF00D;
constexpr uint8_t kMajorVersion = 1;
constexpr uint8_t kMinorVersion = 0;

inline void put_u16le(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32le(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_f32le(uint8_t* p, float v) { put_u32le(p, std::bit_cast<uint32_t>(v)); }

inline uint16_t get_u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_u32le(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline float get_f32le(const uint8_t* p) { return std::bit_cast<float>(get_u32le(p)); }

// Bytes 0 to 15 of a snippet.
struct Preamble {
    uint16_t magic = kMagic;
    uint8_t major = kMajorVersion;
    uint8_t minor = kMinorVersion;
    uint16_t headerSize = 0; // the whole header, these 16 bytes included
    uint32_t bodySize = 0;   // frame count x frame size
    uint16_t handlerType = 0;
    float duration = 0.0f; // seconds
};

inline void write_preamble(uint8_t* out, const Preamble& p)
{
    put_u16le(out, p.magic);
    out[2] = p.major;
    out[3] = p.minor;
    put_u16le(out + 4, p.headerSize);
    put_u32le(out + 6, p.bodySize);
    put_u16le(out + 10, p.handlerType);
    put_f32le(out + 12, p.duration);
}

// The caller has checked that at least kPreambleSize bytes are there.
inline Preamble read_preamble(const uint8_t* in)
{
    Preamble p;
    p.magic = get_u16le(in);
    p.major = in[2];
    p.minor = in[3];
    p.headerSize = get_u16le(in + 4);
    p.bodySize = get_u32le(in + 6);
    p.handlerType = get_u16le(in + 10);
    p.duration = get_f32le(in + 12);
    return p;
}

} // namespace tq_snippet
