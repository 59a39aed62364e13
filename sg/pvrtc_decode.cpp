// PVRTC 4 bpp decoding: two colours per 4x4 block, bilinearly spread over
// the neighbouring blocks, blended per pixel by a 2-bit modulation value.
#include "pvrtc_decode.h"

#include <cmath>
#include <vector>

namespace {

struct Colour {
    int r, g, b, a;
};

int expand3(int v) { return (v << 5) | (v << 2) | (v >> 1); }
int expand4(int v) { return (v << 4) | v; }
int expand5(int v) { return (v << 3) | (v >> 2); }

// Colour A: the low half of the colour word (bit 0 is the modulation mode).
Colour colourA(uint32_t word)
{
    if (word & 0x8000)
        return {expand5((word >> 10) & 31), expand5((word >> 5) & 31), expand5(((word >> 1) & 15) << 1 | ((word >> 4) & 1)),
                255};
    return {expand4((word >> 8) & 15), expand4((word >> 4) & 15), expand4(((word >> 1) & 7) << 1 | ((word >> 3) & 1)),
            expand3((word >> 12) & 7)};
}

// Colour B: the high half of the colour word.
Colour colourB(uint32_t word)
{
    if (word & 0x80000000u)
        return {expand5((word >> 26) & 31), expand5((word >> 21) & 31), expand5((word >> 16) & 31), 255};
    return {expand4((word >> 24) & 15), expand4((word >> 20) & 15), expand4((word >> 16) & 15),
            expand3((word >> 28) & 7)};
}

// Blocks are stored in Morton order, the y bit below the x bit at each level.
size_t blockOffset(int bx, int by)
{
    size_t offset = 0;
    for (int bit = 0; bit < 16; ++bit) {
        offset |= size_t((by >> bit) & 1) << (2 * bit);
        offset |= size_t((bx >> bit) & 1) << (2 * bit + 1);
    }
    return offset;
}

uint32_t readWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

bool pvrtcSideFromLength(size_t length, int& side)
{
    size_t half = length / 2;
    size_t root = size_t(std::sqrt(double(half)));
    while (root * root > half)
        --root;
    while ((root + 1) * (root + 1) <= half)
        ++root;
    size_t s = root * 2;
    if (s < 8 || s > 65536 || (s & (s - 1)) != 0 || s * s / 2 != length)
        return false;
    side = int(s);
    return true;
}

void pvrtcDecode4bpp(const uint8_t* data, int side, bool hasAlpha, uint8_t* rgba)
{
    // Each block's two colours, modulation word and mode, unpacked once in
    // raster order.
    const int blocks = side / 4;
    struct Block {
        Colour a, b;
        uint32_t modulation;
        bool punchThrough;
    };
    std::vector<Block> unpacked(size_t(blocks) * blocks);
    for (int by = 0; by < blocks; ++by)
        for (int bx = 0; bx < blocks; ++bx) {
            const uint8_t* p = data + blockOffset(bx, by) * 8;
            uint32_t colour = readWord(p + 4);
            unpacked[size_t(by) * blocks + bx] = {colourA(colour), colourB(colour), readWord(p), (colour & 1) != 0};
        }
    auto wrap = [blocks](int b) { return (b % blocks + blocks) % blocks; };
    auto block = [&](int bx, int by) -> const Block& { return unpacked[size_t(wrap(by)) * blocks + wrap(bx)]; };
    for (int py = 0; py < side; ++py) {
        // Each block's colours sit at its pixel (2, 2); pixels between four
        // anchors take the weighted mix of the four blocks.
        int ty = py - 2;
        int by0 = ty >= 0 ? ty / 4 : -1;
        int fy = ty - by0 * 4;
        for (int px = 0; px < side; ++px) {
            int tx = px - 2;
            int bx0 = tx >= 0 ? tx / 4 : -1;
            int fx = tx - bx0 * 4;
            const int weights[4] = {(4 - fx) * (4 - fy), fx * (4 - fy), (4 - fx) * fy, fx * fy};
            const Block* corners[4] = {&block(bx0, by0), &block(bx0 + 1, by0), &block(bx0, by0 + 1),
                                       &block(bx0 + 1, by0 + 1)};
            int a16[4] = {0, 0, 0, 0}, b16[4] = {0, 0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                const Colour& a = corners[i]->a;
                const Colour& b = corners[i]->b;
                a16[0] += a.r * weights[i], a16[1] += a.g * weights[i], a16[2] += a.b * weights[i],
                    a16[3] += a.a * weights[i];
                b16[0] += b.r * weights[i], b16[1] += b.g * weights[i], b16[2] += b.b * weights[i],
                    b16[3] += b.a * weights[i];
            }
            const Block& own = unpacked[size_t(py / 4) * blocks + px / 4];
            int bits = (own.modulation >> (2 * ((py % 4) * 4 + px % 4))) & 3;
            int m;
            bool transparent = false;
            if (own.punchThrough) {
                static const int table[4] = {0, 4, 4, 8};
                m = table[bits];
                transparent = bits == 2;
            } else {
                static const int table[4] = {0, 3, 5, 8};
                m = table[bits];
            }
            uint8_t* out = rgba + (size_t(py) * side + px) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t((a16[c] * (8 - m) + b16[c] * m + 64) / 128);
            if (!hasAlpha)
                out[3] = 255;
            else if (transparent)
                out[0] = out[1] = out[2] = out[3] = 0;
        }
    }
}
