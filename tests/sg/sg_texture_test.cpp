// Textures: decoded PVRTC uploads, the loaders' files, sizes and messages,
// and premultiplied images.
#include "SGMatrixFunctions.h"
#include "SGTexture.h"
#include "pvrtc_blocks.h"
#include "sg_fixture.h"

#include <array>
#include <cairo.h>
#include <fstream>

namespace {

// Textures made by SGTexture are drawn over the whole target and read back, so the tests judge the
// texels GL holds and not just the returned name. Tests with files of their own write them into
// the fixture's folder, point the loaders there with useTestResources(), load, then check pixels
// of drawFullScreen()'s screenshot with expectPixel(). Failing loads are judged by the captured
// log and the GL state instead. The bound texture, the log and PETAL_RESOURCES are shared state,
// so the order of calls matters.
void expectPixel(const uint8_t* p, std::array<int, 4> e, const char* what)
{
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), e) << what;
}

// Textures drawn over the whole 64 x 96 target, nearest-sampled, to read
// their texels back.
class SGTextureGL : public SGContext {
protected:
    void SetUp() override
    {
        SGContext::SetUp();
        // A skip in the base SetUp() only returns from that function, so this one has to ask
        // before it goes on.
        if (IsSkipped())
            return;
        dir = sgTestDir();
    }
    void useTestResources() { setenv("PETAL_RESOURCES", dir.c_str(), 1); }
    void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a loader can open the file.
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The nearest filters stay with the texture, and blending and the depth test stay off
    // afterwards; only the texture environment is put back.
    std::vector<uint8_t> drawFullScreen(unsigned texture)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Replacing keeps the current colour out of the result, and with blending off a texel's
        // alpha reaches the target unchanged, so both can be compared exactly.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        push2DMode();
        // GL reads these two arrays only when glDrawArrays runs, so they must live until then. The
        // quad's 320 x 480 units span the 64 x 96 pixels, 5 units to a pixel.
        const float quad[] = {0, 0, 320, 0, 0, 480, 320, 480};
        const float uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, quad);
        glTexCoordPointer(2, GL_FLOAT, 0, uv);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        pop2DMode();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        return screenshot();
    }
    std::string dir;
};

TEST_F(SGTextureGL, ACompressedTextureUploadsTheDecodedPixels)
{
    const uint32_t words[4][2] = {{kRow0Ramp, kRedBlue}, {kRow0Ramp, kRedBlue}, {kRow0Ramp, kRedBlue},
                                  {kRow0Ramp, kRedBlue}};
    writeBytes("ramp.pvr", pvrtcBlocks(words));
    useTestResources();
    unsigned texture = SGTexture::loadCompressedTexture("ramp.pvr");
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Loading compressed texture at path \"ramp.pvr\""});
    auto shot = drawFullScreen(texture);
    // Texel (i, 0) covers pixels 8i..8i+7 of the top 12 rows.
    expectPixel(pixel(shot, 4, 6), {255, 0, 0, 255}, "texel 0");
    // Pixel 12 / 8 gives texel 1, three eighths of the way from red to blue: 255 * 5/8 = 159.4 and
    // 255 * 3/8 = 95.6, rounded to 159 and 96.
    expectPixel(pixel(shot, 12, 6), {159, 0, 96, 255}, "texel 1");
    expectPixel(pixel(shot, 28, 6), {0, 0, 255, 255}, "texel 3");
    SGTexture::releaseTexture(texture);
}

TEST_F(SGTextureGL, MipmapsAreGeneratedOnlyWhenAskedFor)
{
    unsigned plain = SGTexture::loadCompressedTexture("circle_glow.pvr");
    ASSERT_NE(plain, 0u);
    GLint filter = 0;
    // The query reads whichever texture is bound, so it relies on the loader leaving its new
    // texture bound, which the last check confirms.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    unsigned mipmapped = SGTexture::loadCompressedTexture("circle_glow.pvr", true, true);
    ASSERT_NE(mipmapped, 0u);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), mipmapped); // stays bound after loading
}

TEST_F(SGTextureGL, BadCompressedFilesFailWithTheUploadMessage)
{
    for (size_t length : {size_t(100), size_t(72), size_t(8), size_t(131071)}) {
        SCOPED_TRACE(length);
        // Each pass expects exactly two lines, so those of the pass before must go first.
        log.lines().clear();
        writeBytes("bad.pvr", std::vector<uint8_t>(length, 0x5a));
        useTestResources();
        GLint before = 0;
        EXPECT_EQ(SGTexture::loadCompressedTexture("bad.pvr", true), 0u);
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[1], "loadCompressedTexture failed: glCompressedTexImage2D() failed. ");
        // Read after the load despite its name. Deleting a bound texture sets the binding back to
        // 0, so a live texture still bound here would be one the failed load kept.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
        EXPECT_FALSE(glIsTexture(GLuint(before)) && before != 0) << "the failed texture was not given back";
    }
}

TEST_F(SGTextureGL, MissingFilesLogTheirTextAndGiveNoTexture)
{
    useTestResources();
    EXPECT_EQ(SGTexture::loadCompressedTexture("nothing.pvr"), 0u);
    EXPECT_EQ(SGTexture::loadTexture("nothing.png"), 0u);
    writeBytes("broken.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    EXPECT_EQ(SGTexture::loadTexture("broken.png"), 0u);
    // Each load logs its path first and then its reason. A missing PNG and an undecodable one end
    // in different messages, so the order and both texts count.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "Loading compressed texture at path \"nothing.pvr\"",
                               "texture file not found in bundle!",
                               "Loading texture at path \"nothing.png\"",
                               "Failed to load image",
                               "Loading texture at path \"broken.png\"",
                               "Texture load failed!",
                           }));
    // GL ignores the name 0 on deletion, so a caller may release the result of a failed load
    // without checking it.
    SGTexture::releaseTexture(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SGTextureGL, ImagesUploadPremultipliedWithTransparentBlackWhereClear)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 1);
    cairo_t* cr = cairo_create(image);
    // Cairo takes these colours unpremultiplied but stores them premultiplied, so the third one,
    // with alpha 0, is already 0, 0, 0, 0 in the surface.
    const double colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 128 / 255.0}, {0.3, 0.6, 0.9, 0}, {1, 1, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        cairo_rectangle(cr, i, 0, 1, 1);
        cairo_set_source_rgba(cr, colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(image, (dir + "/four.png").c_str());
    cairo_surface_destroy(image);
    useTestResources();
    unsigned texture = SGTexture::loadTexture("four.png");
    ASSERT_NE(texture, 0u);
    auto shot = drawFullScreen(texture);
    // Four texels over 64 pixels are 16 pixels each, so x = 8, 24, 40 and 56 are their middles;
    // the single row fills the whole height.
    expectPixel(pixel(shot, 8, 48), {255, 0, 0, 255}, "opaque red");
    // The PNG holds straight alpha, green 255 with alpha 128, so the loader has to multiply: 255 *
    // 128 / 255 = 128.
    expectPixel(pixel(shot, 24, 48), {0, 128, 0, 128}, "half-transparent green, premultiplied");
    expectPixel(pixel(shot, 40, 48), {0, 0, 0, 0}, "clear");
    expectPixel(pixel(shot, 56, 48), {255, 255, 255, 255}, "opaque white");
}

TEST_F(SGTextureGL, EmptyAndRawTextures)
{
    unsigned empty = SGTexture::createEmptyTexture(16.7f);
    EXPECT_NE(empty, 0u);
    // GL counts a name as a texture only once it has been bound, so this asks for more than a
    // generated name.
    EXPECT_TRUE(glIsTexture(empty));
    const uint8_t raw[8] = {10, 20, 30, 255, 40, 50, 60, 255};
    unsigned texture = SGTexture::createRGBATextureFromData(raw, 2, 1);
    ASSERT_NE(texture, 0u);
    auto shot = drawFullScreen(texture);
    // Two texels over 64 pixels are 32 pixels each, so x = 60 falls in the second.
    expectPixel(pixel(shot, 60, 90), {40, 50, 60, 255}, "second texel");
    SGTexture::releaseTexture(empty);
    EXPECT_FALSE(glIsTexture(empty));
}

} // namespace
