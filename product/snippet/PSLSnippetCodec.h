// The product's snippet layout: the 6 header bytes after the preamble (song
// id and product version) and the 7-byte frame (time offset, breath, pitch,
// two acceleration bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace psl_snippet {

constexpr int kHandlerType = 1;
constexpr size_t kHeaderSize = 22;
constexpr size_t kFrameSize = 7;
constexpr uint8_t kMajorVersion = 1;
constexpr uint8_t kMinorVersion = 0;
// 65535 steps of 16 ms.
constexpr double kMaxOffset = 1048.56;

struct FrameValues {
    double timeOffset = 0.0; // seconds
    double breath = 0.0;     // 0 to 1
    double pitch = 0.0;      // 0 up to, not including, 256
    double accX = 0.0;
    double accY = 0.0;
};

// Every field is clamped to its range (a pitch outside 0..256 to the
// nearest pitch the two bytes hold); the acceleration bytes are written as 0.
void encode_frame(const FrameValues& values, uint8_t* out);
FrameValues decode_frame(const uint8_t* frame);

// Bytes 16 to 21 of a snippet buffer given its start.
void write_header(uint8_t* snippet, uint32_t songId);
inline uint8_t header_major_version(const uint8_t* snippet) { return snippet[20]; }

} // namespace psl_snippet
