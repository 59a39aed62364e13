// The product's frame and header bytes: encoding, decoding, the clamps at
// the fields' ends, the quantisation round trip and the header check.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PSLSnippet.h"
#include "PSLSnippetCodec.h"
#include "PSLSnippetHandler.h"
#include "log_lines.h"

using namespace psl_snippet;

namespace {

// Encodes one frame whose accelerations are fixed at 0.7 and -0.7. Each expected row still ends in
// two zero bytes, so the tables also pin that the encoder writes zeros there whatever the
// accelerations are.
std::vector<uint8_t> encoded(double timeOffset, double breath, double pitch)
{
    // The filler 0xAA makes a byte the encoder leaves unwritten show up as a mismatch instead of
    // passing as a zero.
    std::vector<uint8_t> out(kFrameSize, 0xAA);
    FrameValues v;
    v.timeOffset = timeOffset;
    v.breath = breath;
    v.pitch = pitch;
    v.accX = 0.7;
    v.accY = -0.7;
    encode_frame(v, out.data());
    return out;
}

} // namespace

TEST(ProductSnippetFrame, EncodesFieldByField)
{
    // Time is a little-endian count of 0.016 s steps: 1.0 s is 62.5 steps, which goes to the even
    // 62, 0x3E. Breath is cut down, not rounded: 0.5 * 255 = 127.5 gives 0x7F. Pitch is a whole
    // byte and then 256ths: 60.5 gives 0x3C, 0x80.
    struct Case {
        double timeOffset, breath, pitch;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {1.0, 0.5, 60.5, {0x3E, 0x00, 0x7F, 0x3C, 0x80, 0x00, 0x00}},
        // Halves go to the even step: 0.024 s is 1.5 steps, 0.04 s 2.5 steps.
        {0.024, 0.0, 0.0, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0.04, 0.0, 0.0, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // Clamped at both ends of each field.
        {-1.0, -0.2, 0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {2000.0, 1.7, 0.0, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {0.0, 0.0, -3.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0.0, 0.0, 300.0, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
        {NAN, NAN, NAN, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {1048.56, 1.0, 255.99, {0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.timeOffset << " " << c.breath << " " << c.pitch);
        EXPECT_EQ(encoded(c.timeOffset, c.breath, c.pitch), c.bytes);
    }
}

TEST(ProductSnippetFrame, DecodesFieldByField)
{
    // The two last bytes are signed and divided by 127, so 0x7F is 1.0 and 0x81, which is -127, is
    // -1.0. Time is 62 * 0.016 = 0.992 and breath 127 / 255, about 0.498.
    const uint8_t bytes[] = {0x3E, 0x00, 0x7F, 0x3C, 0x80, 0x7F, 0x81};
    FrameValues v = decode_frame(bytes);
    EXPECT_DOUBLE_EQ(v.timeOffset, 0.992);
    EXPECT_NEAR(v.breath, 0.498, 0.0005);
    EXPECT_DOUBLE_EQ(v.pitch, 60.5);
    EXPECT_DOUBLE_EQ(v.accX, 1.0);
    EXPECT_DOUBLE_EQ(v.accY, -1.0);
}

TEST(ProductSnippetFrame, QuantisationRoundTrip)
{
    // Decoded values encode to the same bytes, and any value decodes to
    // within one step of itself.
    for (int t = 0; t < 65536; t += 251) {
        // The step 17 divides 255, so both ends of the byte are tried. The acceleration bytes stay
        // zero because the encoder would not give back anything else.
        for (int b = 0; b < 256; b += 17) {
            const uint8_t bytes[] = {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(b),
                                     static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b), 0, 0};
            FrameValues v = decode_frame(bytes);
            std::vector<uint8_t> again(kFrameSize);
            encode_frame(v, again.data());
            ASSERT_EQ(again, std::vector<uint8_t>(bytes, bytes + 7)) << t << " " << b;
        }
    }
    for (double x = 0.0; x < 255.0; x += 0.37) {
        std::vector<uint8_t> bytes = encoded(x, x / 255.0, x);
        FrameValues v = decode_frame(bytes.data());
        // Time is rounded to the nearest step, so it is off by at most half of 0.016 s. Breath and
        // pitch are cut down, so they may fall short by a whole step.
        EXPECT_NEAR(v.timeOffset, x, 0.008 + 1e-9);
        EXPECT_LE(x / 255.0 - v.breath, 1.0 / 255.0 + 1e-9);
        EXPECT_LE(x - v.pitch, 1.0 / 256.0 + 1e-4);
        EXPECT_GE(x - v.pitch, -1e-4);
    }
}

TEST(ProductSnippetHeader, SongIdAndVersion)
{
    PSLSnippet::setCurrentSongId(0x01020304);
    std::vector<uint8_t> snippet(kHeaderSize, 0);
    PSLSnippetHandler handler;
    EXPECT_TRUE(handler.getHeader(snippet.data()));
    // The song id lies at offset 16 with its low byte first, followed by the major version 1 and a
    // zero byte, which makes the header 22 bytes long.
    EXPECT_EQ(std::vector<uint8_t>(snippet.begin() + 16, snippet.end()),
              (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x01, 0x00}));
    EXPECT_TRUE(handler.setHeader(snippet.data()));

    // Offset 20 holds the major version. The log mark has to be taken before the call, so that
    // only the lines it adds are compared.
    snippet[20] = 2;
    const size_t mark = log_lines().size();
    EXPECT_FALSE(handler.setHeader(snippet.data()));
    EXPECT_EQ(log_lines_since(mark),
              (std::vector<std::string>{"PSLSnippetHandler::setHeader: psl_major_version unsupported (0x02)"}));
    // The song id is static state that outlives the test, so it is put back to zero.
    PSLSnippet::setCurrentSongId(0);
}

TEST(ProductSnippetHandler, RefusesObjectsOtherThanItsFrameClass)
{
    // Before the classes are imported (and for a null object) nothing is
    // read or written.
    uint8_t frame[kFrameSize] = {};
    PSLSnippetHandler handler;
    EXPECT_FALSE(handler.ruruObjectToFrame(nullptr, frame));
    EXPECT_FALSE(handler.frameToRuruObject(frame, nullptr));
}
