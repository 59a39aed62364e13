// The earth sphere: its strips and first vertex, which textures it loads,
// and a picture of it under the globe camera against its golden.
#include "SGCamera.h"
#include "SGEarthRO.h"
#include "SGNode.h"
#include "SGTexture.h"
#include "png_compare.h"
#include "sg_fixture.h"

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
