// PVRTC test images built block by block: an 8 x 8 image of four blocks
// and the colour words the tests use.
#pragma once

#include <cstdint>
#include <vector>

// Four 8-byte blocks of an 8 x 8 image in storage order: modulation word,
// then colour word, little-endian.
inline std::vector<uint8_t> pvrtcBlocks(const uint32_t (&words)[4][2])
{
    std::vector<uint8_t> data(32);
    for (int b = 0; b < 4; ++b)
        for (int w = 0; w < 2; ++w)
            for (int i = 0; i < 4; ++i)
                data[b * 8 + w * 4 + i] = uint8_t(words[b][w] >> (8 * i));
    return data;
}

// Colour A opaque red (RGB 5:5:4 with the mode bit below), B opaque blue
// (RGB 5:5:5); row 0 of every block holds the modulation values 0, 1, 2, 3.
inline constexpr uint32_t kRedBlue = 0x801FFC00u;
inline constexpr uint32_t kRow0Ramp = 0xE4u;

