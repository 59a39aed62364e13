// The PVRTC decoder: blocks of known colours and modulation decode to the
// pixels the format defines, and the side follows from a valid length only.
#include "pvrtc_decode.h"
#include "pvrtc_blocks.h"

#include <array>
#include <gtest/gtest.h>

namespace {

// Builds 8 by 8 textures from four block words, decodes them and compares single pixels with
// colours worked out by hand. The words go through pvrtcBlocks to bytes, and pvrtcDecode4bpp
// writes them as RGBA into a buffer the caller has already sized at side * side * 4. Rows are
// stored without gaps, which the pixel lookup relies on. The last test covers the step before
// decoding, finding the side from the byte length.
const uint8_t* at(const std::vector<uint8_t>& rgba, int side, int x, int y)
{
    return &rgba[(size_t(y) * side + x) * 4];
}

void expectPixel(const uint8_t* p, std::array<int, 4> e, const char* what)
{
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), e) << what;
}

TEST(PvrtcDecode, ModulationBlendsTheTwoColoursInEighths)
{
    // Four equal blocks keep both colours constant across the texture, so only the modulation can
    // change a pixel.
    const uint32_t words[4][2] = {{kRow0Ramp, kRedBlue}, {kRow0Ramp, kRedBlue}, {kRow0Ramp, kRedBlue},
                                  {kRow0Ramp, kRedBlue}};
    auto data = pvrtcBlocks(words);
    std::vector<uint8_t> rgba(8 * 8 * 4);
    pvrtcDecode4bpp(data.data(), 8, true, rgba.data());
    // 0, 3/8, 5/8 and 8/8 of the way from A to B.
    expectPixel(at(rgba, 8, 0, 0), {255, 0, 0, 255}, "m 0");
    // Red is 255 * 5/8 = 159.4 and blue 255 * 3/8 = 95.6, each rounded to the nearest.
    expectPixel(at(rgba, 8, 1, 0), {159, 0, 96, 255}, "m 3");
    expectPixel(at(rgba, 8, 2, 0), {96, 0, 159, 255}, "m 5");
    expectPixel(at(rgba, 8, 3, 0), {0, 0, 255, 255}, "m 8");
    expectPixel(at(rgba, 8, 4, 4), {255, 0, 0, 255}, "row 0 of block (1, 1)");
    expectPixel(at(rgba, 8, 5, 4), {159, 0, 96, 255}, "second pixel of block (1, 1)");
}

TEST(PvrtcDecode, PunchThroughBlocksHaveAHalfwayAndATransparentValue)
{
    const uint32_t word = kRedBlue | 1; // the mode bit
    const uint32_t words[4][2] = {{kRow0Ramp, word}, {kRow0Ramp, word}, {kRow0Ramp, word}, {kRow0Ramp, word}};
    auto data = pvrtcBlocks(words);
    std::vector<uint8_t> rgba(8 * 8 * 4);
    pvrtcDecode4bpp(data.data(), 8, true, rgba.data());
    expectPixel(at(rgba, 8, 0, 0), {255, 0, 0, 255}, "0");
    expectPixel(at(rgba, 8, 1, 0), {128, 0, 128, 255}, "halfway");
    // The colour is cleared along with the alpha, so all four channels are 0.
    expectPixel(at(rgba, 8, 2, 0), {0, 0, 0, 0}, "transparent");
    expectPixel(at(rgba, 8, 3, 0), {0, 0, 255, 255}, "8");
    // Without alpha the texture is opaque everywhere.
    pvrtcDecode4bpp(data.data(), 8, false, rgba.data());
    EXPECT_EQ(at(rgba, 8, 2, 0)[3], 255);
}

TEST(PvrtcDecode, BlockColoursSpreadBilinearlyFromTheirCentresAndWrap)
{
    // Storage is in Morton order: blocks (0,0), (0,1), (1,0), (1,1) as (x, y).
    // Colour A red everywhere but green in block (1, 0); modulation 0.
    const uint32_t red = 0x8000FC00u, green = 0x800083E0u;
    // The third word is block (1, 0) in Morton order, so green fills the top right.
    const uint32_t words[4][2] = {{0, red}, {0, red}, {0, green}, {0, red}};
    auto data = pvrtcBlocks(words);
    std::vector<uint8_t> rgba(8 * 8 * 4);
    pvrtcDecode4bpp(data.data(), 8, false, rgba.data());
    expectPixel(at(rgba, 8, 2, 2), {255, 0, 0, 255}, "centre of block (0, 0)");
    expectPixel(at(rgba, 8, 6, 2), {0, 255, 0, 255}, "centre of block (1, 0)");
    // Centres lie at x = 2 and 6, so x = 3 keeps 255 * 3/4 = 191 of red and takes 64 of green.
    expectPixel(at(rgba, 8, 3, 2), {191, 64, 0, 255}, "a quarter of the way");
    expectPixel(at(rgba, 8, 4, 2), {128, 128, 0, 255}, "halfway");
    // Across the wrap the green centre at 6 also stands at -2, and x = 0 is midway between -2 and
    // 2.
    expectPixel(at(rgba, 8, 0, 2), {128, 128, 0, 255}, "halfway across the wrapped edge");
    expectPixel(at(rgba, 8, 6, 6), {255, 0, 0, 255}, "centre of block (1, 1)");
    expectPixel(at(rgba, 8, 6, 4), {128, 128, 0, 255}, "between (1, 0) and (1, 1)");
}

TEST(PvrtcDecode, TheSideFollowsFromTheLengthOnlyForWholeSquarePowersOfTwo)
{
    struct Case {
        size_t length;
        int side; // 0: refused
    };
    // Four bits a pixel make the length side * side / 2, so 512 gives 131072. 72 would be a side
    // of 12, no power of two, and 131072 * 2 is not a square at all.
    const Case cases[] = {{32, 8},   {131072, 512}, {524288, 1024}, {2097152, 2048}, {0, 0},      {8, 0},
                          {18, 0},   {72, 0},       {100, 0},      {131073, 0},     {131071, 0}, {131072 * 2, 0}};
    for (const Case& c : cases) {
        int side = -1;
        bool ok = pvrtcSideFromLength(c.length, side);
        EXPECT_EQ(ok, c.side != 0) << c.length;
        if (ok) {
            EXPECT_EQ(side, c.side) << c.length;
        }
    }
}

} // namespace
