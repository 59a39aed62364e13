// The Petal's slide strip: lengths, the straight part, the curl and the
// fixed-point vertices.
#include "PetalSlide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Rebuilds the strip at chosen slide heights and reads back its geometry. The strip has 200 rows
// of two vertices, left then right, so row j starts at index 2 * j; straight rows come first and
// curl rows take the rest. Rebuilding fills float staging rows (position in 0 to 2, normal in 3 to
// 5) and the fixed-point vertices made from them. Texture coordinates are set once in SetUp, and
// rebuilding must leave them alone.
struct PetalSlideStrip : ::testing::Test {
    std::unique_ptr<PetalSlide> slide = std::make_unique<PetalSlide>();
    void SetUp() override { slide->initTextureCoords(); }
};

TEST_F(PetalSlideStrip, LengthsFollowTheHeight)
{
    struct Case {
        float height, indicator, length;
        int curlRows;
    };
    // The indicator is (240 - height) x 0.3 and the length 84 plus that, held within 0 to 198.
    // Height 53 gives 56.1 and 140.1; the straight part then takes 141 rows, leaving 59 for the
    // curl.
    const Case cases[] = {
        {240.0f, 0.0f, 84.0f, 116},
        {53.0f, 56.1f, 140.1f, 59},  // the top of the slide
        {389.0f, -44.7f, 39.3f, 160}, // its bottom
        {-500.0f, 222.0f, 198.0f, 2}, // never beyond 198: the curl keeps two rows
        {1000.0f, -228.0f, 0.0f, 200},
    };
    for (const Case& c : cases) {
        slide->rebuild(c.height);
        EXPECT_NEAR(slide->pitchIndicatorHeight, c.indicator, 1e-3) << "height " << c.height;
        EXPECT_NEAR(slide->slideLength, c.length, 1e-3) << "height " << c.height;
        EXPECT_EQ(slide->curlRows, c.curlRows) << "height " << c.height;
        EXPECT_NEAR(slide->curlRadius, (200.0f - c.length) * 0.1f, 1e-4);
    }
}

TEST_F(PetalSlideStrip, StraightPartRisesAndCurlStartsWhereItEnds)
{
    slide->rebuild(240.0f); // length 84, 116 curl rows, 84 straight rows
    const float r0 = slide->curlRadius;
    for (int j : {0, 1, 50, 83}) {
        const float* left = slide->staging[2 * j];
        const float* right = slide->staging[2 * j + 1];
        EXPECT_FLOAT_EQ(left[0], -10.0f);
        EXPECT_FLOAT_EQ(right[0], 10.0f);
        EXPECT_FLOAT_EQ(left[1], float(j));
        // Depth grows evenly along the straight part so that it meets the curl without a step:
        // with radius 11.6, row 50 lies at -11.6 x 50 / 84, about -6.9.
        EXPECT_NEAR(left[2], -r0 * j / 84.0f, 1e-5); // sinks to the curl's depth
        EXPECT_FLOAT_EQ(right[2], left[2]);
        EXPECT_FLOAT_EQ(left[5], 1.0f);
    }
    const float* curlStart = slide->staging[2 * 84];
    EXPECT_NEAR(curlStart[1], 84.0f, 1e-4);
    EXPECT_NEAR(curlStart[2], -r0, 1e-4);
}

TEST_F(PetalSlideStrip, CurlWindsInwardAndItsNormalsTurnAfterTheFirstRows)
{
    slide->rebuild(240.0f); // more than 69 curl rows: the first 15 face inward
    const int straight = 84;
    // Larger than any real radius, so the first row passes and each later one is compared with the
    // row before it.
    float previousRadius = 1e9f;
    for (int i = 0; i < 116; ++i) {
        const float* v = slide->staging[2 * (straight + i)];
        // The curl winds about the point at y = slideLength, z = 0, so its first row lies straight
        // below that centre.
        const float dy = v[1] - slide->slideLength, dz = v[2];
        const float radius = std::hypot(dy, dz);
        EXPECT_LT(radius, previousRadius + 1e-4) << "row " << i;
        previousRadius = radius;
        // The normal is the radial direction, inward or outward.
        const float sign = i < 15 ? -1.0f : 1.0f;
        // At the centre the radial direction is undefined, so no normal is checked there.
        if (radius > 1e-3f) {
            EXPECT_NEAR(v[4], sign * dy / radius, 1e-3) << "row " << i;
            EXPECT_NEAR(v[5], sign * dz / radius, 1e-3) << "row " << i;
        }
    }
    EXPECT_LT(previousRadius, slide->curlRadius / 100.0f);

    slide->rebuild(53.0f); // 59 curl rows: only the first 5 face inward
    // 200 rows less 59 for the curl leave 141 straight ones, so curl row 4 is strip row 145. Rows
    // 4 and 5 lie on either side of the flip.
    const float* row4 = slide->staging[2 * (141 + 4)];
    const float* row5 = slide->staging[2 * (141 + 5)];
    const float r4 = std::hypot(row4[1] - slide->slideLength, row4[2]);
    const float r5 = std::hypot(row5[1] - slide->slideLength, row5[2]);
    EXPECT_NEAR(row4[5], -row4[2] / r4, 1e-3);
    EXPECT_NEAR(row5[5], row5[2] / r5, 1e-3);
}

TEST_F(PetalSlideStrip, VerticesAreFixedPointTruncatedTowardZero)
{
    slide->rebuild(240.0f);
    // Samples both edges, the straight part, the curl and the last vertex. Vertex 101 has z near
    // -6.905, which times 64 is -441.9 and must become -441; rounding down would give -442.
    for (int v : {0, 1, 101, 250, 399}) {
        const float* in = slide->staging[v];
        const PetalSlideVertex& out = slide->vertices[v];
        EXPECT_EQ(out.x, int16_t(std::trunc(in[0] * 64.0f)));
        EXPECT_EQ(out.y, int16_t(std::trunc(in[1] * 64.0f)));
        EXPECT_EQ(out.z, int16_t(std::trunc(in[2] * 64.0f)));
        EXPECT_EQ(out.ny, int16_t(std::trunc(in[4] * 64.0f)));
        EXPECT_EQ(out.nz, int16_t(std::trunc(in[5] * 64.0f)));
    }
    EXPECT_EQ(slide->vertices[0].x, -640);
    EXPECT_EQ(slide->vertices[2 * 83].y, 83 * 64);
}

TEST_F(PetalSlideStrip, TextureCoordinatesAreSetOnceAndKept)
{
    EXPECT_EQ(slide->vertices[0].t, 1024);
    EXPECT_EQ(slide->vertices[0].s, 0);
    EXPECT_EQ(slide->vertices[1].s, 1024);
    // Each row takes 1024 / 200 = 5.12 off t, and the result is rounded to nearest, unlike the
    // positions, which are truncated.
    EXPECT_EQ(slide->vertices[2 * 1].t, 1019);  // 1018.88
    EXPECT_EQ(slide->vertices[2 * 100].t, 512);
    EXPECT_EQ(slide->vertices[2 * 199 + 1].t, 5); // 5.12
    slide->rebuild(100.0f);
    EXPECT_EQ(slide->vertices[2 * 100].t, 512);
    EXPECT_EQ(slide->vertices[1].s, 1024);
}

} // namespace
