// The earth sphere: its strips and first vertex, which textures it loads,
// its two texture halves meeting without a seam, and a picture of it under
// the globe camera against its golden.
#include "SGCamera.h"
#include "SGEarthRO.h"
#include "SGNode.h"
#include "SGTexture.h"
#include "file_bytes.h"
#include "png_compare.h"
#include "pvrtc_decode.h"
#include "sg_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

class SGEarth : public SGContext {
protected:
    int width() const override { return 160; }
    int height() const override { return 240; }
};

TEST_F(SGEarth, TwoStripsOf478VerticesFromTheSouthPole)
{
    SGEarthRO earth;
    earth.externalTextures = true;
    earth.init();
    EXPECT_EQ(earth.vertsPerStrip, 478);
    EXPECT_EQ(earth.strips, 2);
    ASSERT_EQ(earth.vertices.size(), 2u * 478);
    const SGVertexPosNormalUV& v0 = earth.vertices[0];
    EXPECT_NEAR(v0.x, 0, 1e-4);
    EXPECT_NEAR(v0.y, -100, 1e-4);
    EXPECT_NEAR(v0.z, 0, 1e-4);
    EXPECT_EQ(v0.u, 0.0005f);
    EXPECT_EQ(v0.v, 0.999f);
    // Strip 1 starts on the far side, at theta = -pi, also at the south pole.
    EXPECT_NEAR(earth.vertices[478].y, -100, 1e-4);
    // Every position lies on the sphere.
    for (const SGVertexPosNormalUV& v : earth.vertices)
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 100, 1e-3);
    // The first band's top, halfway round strip 0 (theta = -pi / 2), faces +x.
    const SGVertexPosNormalUV& b = earth.vertices[2 * 6 + 1];
    EXPECT_GT(b.x, 0);
    EXPECT_NEAR(b.z, 0, 1e-4);
    EXPECT_EQ(earth.material.m_shininess, 20.0f);
    EXPECT_EQ(earth.material.m_diffuse[2], 0.65f);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SGEarth, LoadsTheHighOrLowResolutionTextures)
{
    SGEarthRO high;
    high.init();
    SGEarthRO low;
    low.lowResTextures = true;
    low.init();
    EXPECT_NE(high.textures[0], 0u);
    EXPECT_NE(low.textures[1], 0u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Loading compressed texture at path \"land_shallow_topo_2048_01.pvr\"",
                               "Loading compressed texture at path \"land_shallow_topo_2048_00.pvr\"",
                               "Loading compressed texture at path \"land_shallow_topo_1024_01.pvr\"",
                               "Loading compressed texture at path \"land_shallow_topo_1024_00.pvr\"",
                           }));
    // init again builds the strips again and loads again.
    log.lines().clear();
    low.init();
    EXPECT_EQ(log.lines().size(), 2u);
}

// One decoded half of the earth's map, as the texture loader decodes it.
struct EarthHalf {
    int side = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * side + x) * 4]; }
};

EarthHalf decodedHalf(const std::string& name)
{
    EarthHalf half;
    std::string bytes;
    EXPECT_TRUE(read_file_bytes(std::string(PETAL_ART_DIR) + "/" + name, bytes)) << name;
    EXPECT_TRUE(pvrtcSideFromLength(bytes.size(), half.side)) << name;
    half.rgba.resize(size_t(half.side) * half.side * 4);
    pvrtcDecode4bpp(reinterpret_cast<const uint8_t*>(bytes.data()), half.side, false, half.rgba.data());
    return half;
}

// The colour step between two columns, summed over the channels and
// averaged over the rows.
double meanStep(const EarthHalf& left, int leftColumn, const EarthHalf& right, int rightColumn)
{
    double total = 0;
    for (int y = 0; y < left.side; ++y)
        for (int c = 0; c < 3; ++c)
            total += std::abs(int(left.at(leftColumn, y)[c]) - int(right.at(rightColumn, y)[c]));
    return total / left.side;
}

// The two halves meet at longitude 0 and 180. The decoder blends a
// texture's side edges with each other, which drew a line of the far
// side's colours down each seam (Pacific blue across Africa); across each
// seam the colours must step no more than they do anywhere on the map.
TEST(SGEarthArt, TheTwoHalvesMeetWithoutASeam)
{
    for (int side : {1024, 2048}) {
        const std::string size = std::to_string(side);
        const EarthHalf east = decodedHalf("land_shallow_topo_" + size + "_01.pvr"); // 0 to 180
        const EarthHalf west = decodedHalf("land_shallow_topo_" + size + "_00.pvr"); // 180 to 360
        ASSERT_EQ(east.side, side);
        ASSERT_EQ(west.side, side);
        // The ordinary step, from every eighth pair of neighbouring columns.
        double ordinary = 0;
        int pairs = 0;
        for (const EarthHalf* half : {&east, &west})
            for (int x = 4; x + 1 < side - 4; x += 8, ++pairs)
                ordinary += meanStep(*half, x, *half, x + 1);
        ordinary /= pairs;
        // Four columns either side of each seam, as one run of columns.
        for (auto [name, before, after] : {std::tuple{"longitude 0", &west, &east},
                                           std::tuple{"longitude 180", &east, &west}}) {
            auto column = [&](int i) { return i < 4 ? std::pair{before, side - 4 + i} : std::pair{after, i - 4}; };
            for (int i = 0; i + 1 < 8; ++i) {
                auto [a, ax] = column(i);
                auto [b, bx] = column(i + 1);
                EXPECT_LE(meanStep(*a, ax, *b, bx), 2 * ordinary)
                    << name << " at side " << side << ", step " << i << " of the columns across the seam";
            }
        }
    }
}

TEST_F(SGEarth, TheLitEarthUnderTheGlobeCameraMatchesItsGolden)
{
    SGEarthRO earth;
    earth.lowResTextures = true;
    earth.init();
    SGNode node;
    node.addRenderObject(&earth);
    node.yaw(0.6f);

    SGCamera camera{};
    camera.fov = 45;
    camera.eye[2] = 400;
    camera.up[0] = -1;
    camera.zNear = 20;
    camera.zFar = 800;
    camera.resetTargets();
    camera.applyCamera();

    SGLight light;
    light.position[0] = -0.4f, light.position[1] = 0.3f, light.position[2] = 1;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 0.9f;
    light.ambient[0] = light.ambient[1] = light.ambient[2] = 0.5f;
    light.specular[0] = light.specular[1] = light.specular[2] = 0.25f;
    light.applyLight();
    glEnable(GL_LIGHTING);
    node.render();
    glDisable(GL_LIGHTING);

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)); // left as the earth set it
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CW);
    auto shot = screenshot();
    EXPECT_TRUE(matchesGolden(std::string(SG_GOLDEN_DIR) + "/earth_globe.png", width(), height(), shot, 24));
}

} // namespace
