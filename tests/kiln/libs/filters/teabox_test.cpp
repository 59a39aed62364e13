// Teabox: a frame is a negative marker, a lead sample and nine values; the
// ninth carries the digital word as the 16-bit pattern of its sample.
#include <cmath>

#include "filter_fixture.h"

namespace {

class TeaboxTest : public FilterTest {
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        box = make("Teabox");
    }

    // Feeds the samples; the Teabox passes each one through unchanged.
    void feed(const std::vector<SAMPLE>& samples)
    {
        for (SAMPLE x : samples) ASSERT_EQ(tick(box, x), x);
    }

    // A frame after a marker: lead, then values s2..s10.
    static std::vector<SAMPLE> frame(const std::vector<SAMPLE>& s)
    {
        std::vector<SAMPLE> out = {-1.0f};
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }

    double analog(int which) { return value(box, "analog", {static_cast<double>(which)}); }
    double digital(int which) { return value(box, "digital", {static_cast<double>(which)}); }

    Ruru_Object* box = nullptr;
};

TEST_F(TeaboxTest, NewTeaboxReadsZero)
{
    for (int k = 0; k < 8; k++) EXPECT_EQ(analog(k), 0.0);
    for (int b = 0; b < 16; b++) EXPECT_EQ(digital(b), 0.0);
}

TEST_F(TeaboxTest, DecodesTheAnalogValuesAndTheDigitalWord)
{
    const SAMPLE word = 0x1234 / 32768.0f;
    const std::vector<SAMPLE> s = {0.9f, 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f, word};
    feed(frame(s));
    for (int k = 0; k < 8; k++) EXPECT_EQ(analog(k), 8.0 * s[k + 1]) << k;
    for (int b = 0; b < 16; b++) EXPECT_EQ(digital(b), (0x1234 >> b) & 1 ? 1.0 : 0.0) << "bit " << b;
}

TEST_F(TeaboxTest, OutOfRangeIndexesAreClampedOrZero)
{
    feed(frame({0.5f, 0.125f, 0, 0, 0, 0, 0, 0, 0.25f, 1 / 32768.0f}));
    EXPECT_EQ(analog(-3), analog(0));
    EXPECT_EQ(analog(-3), 1.0);
    EXPECT_EQ(analog(12), analog(7));
    EXPECT_EQ(analog(12), 2.0);
    EXPECT_EQ(digital(-1), 1.0) << "a negative index tests bit 0";
    EXPECT_EQ(digital(16), 0.0);
    EXPECT_EQ(digital(1000), 0.0);
}

// Two negative samples in a row: the first is the word, a negative 16-bit
// pattern.
TEST_F(TeaboxTest, ANegativeSampleBeforeAMarkerIsANegativeWord)
{
    feed({-0.25f, -1.0f});
    const unsigned pattern = 0xE000; // -8192 as 16 bits
    for (int b = 0; b < 16; b++) EXPECT_EQ(digital(b), (pattern >> b) & 1 ? 1.0 : 0.0) << "bit " << b;
}

// A frame without a new marker restarts after ten samples.
TEST_F(TeaboxTest, AFullFrameRestartsWithoutAMarker)
{
    feed(frame({0, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0}));
    feed({0.7f}); // frame start: this sample is dropped
    feed({0.3f}); // lead
    feed({0.2f}); // values[0]
    EXPECT_EQ(analog(0), 8.0 * 0.2f);
    EXPECT_EQ(analog(1), 8.0 * 0.1f);
}

// A value too large for the word's integer conversion saturates to the
// 32-bit range instead of being undefined: the largest int has all 16 low
// bits set, the smallest none.
TEST_F(TeaboxTest, AnOversizedWordSaturates)
{
    feed(frame({0, 0, 0, 0, 0, 0, 0, 0, 0, 1e9f}));
    for (int b = 0; b < 16; b++) EXPECT_EQ(digital(b), 1.0) << "bit " << b;
    feed({-1e9f, -1.0f});
    for (int b = 0; b < 16; b++) EXPECT_EQ(digital(b), 0.0) << "bit " << b;
}

} // namespace
