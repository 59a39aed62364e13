// Texture loaders: PVRTC resources decoded to RGBA, PNG images through
// cairo, raw pixels; each texture made with linear filtering.
#include "SGTexture.h"

#include "SGDrawHelpers.h"
#include "SGLog.h"
#include "pvrtc_decode.h"
#include "resources_dir.h"

#include <GLES/gl.h>
#include <cairo.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace {

// stat follows symbolic links, so a link to a regular file passes, while a directory or an empty
// path is refused before anything tries to open it.
bool isFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Generates and binds a texture name with the shared parameters; 0 (the
// name given back) when OpenGL reports an error.
unsigned makeBoundTexture(bool mipmaps)
{
    // Errors of earlier, unrelated calls are not this load's (OpenGL keeps
    // at most one flag per kind of error).
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // The name stays bound on success, and the callers depend on that: their glTexImage2D call
    // goes to whatever texture is bound.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Must be set before the upload, since it is the upload of level 0 that generates the smaller
    // levels. A mipmap filter without those levels would leave the texture incomplete, and OpenGL
    // would draw as if texturing were off.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, mipmaps ? GL_TRUE : GL_FALSE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

// Uploads RGBA pixels into the bound texture; false on an OpenGL error.
bool uploadRGBA(const uint8_t* pixels, int width, int height)
{
    // RGBA rows are width * 4 bytes, a multiple of 4 at any width, so this alignment never implies
    // padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Errors were drained when the texture was made, so one found here belongs to this upload.
    // OpenGL has copied the pixels by now and the caller may free them.
    return glGetError() == GL_NO_ERROR;
}

// Makes a texture without mipmaps and fills it, giving the name back if the upload fails so that
// no half-made texture is left. The two messages let each caller log under its own name.
unsigned uploadNew(const uint8_t* pixels, int width, int height, const char* bindFailure, const char* uploadFailure)
{
    unsigned name = makeBoundTexture(false);
    if (!name) {
        SG_log("%s", bindFailure);
        return 0;
    }
    if (!uploadRGBA(pixels, width, height)) {
        SG_log("%s", uploadFailure);
        SGTexture::releaseTexture(name);
        return 0;
    }
    return name;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Replaces the old contents; an empty file gives an empty vector and still counts as read.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

unsigned SGTexture::loadCompressedTexture(const std::string& name)
{
    return loadCompressedTexture(name, false, false);
}

unsigned SGTexture::loadCompressedTexture(const std::string& name, bool hasAlpha)
{
    return loadCompressedTexture(name, hasAlpha, false);
}

// Reads the file before touching OpenGL, so a missing resource costs no texture name. From
// makeBoundTexture on, each failing exit has to release the name.
unsigned SGTexture::loadCompressedTexture(const std::string& name, bool hasAlpha, bool hasMipmaps)
{
    SG_log("Loading compressed texture at path \"%s\"", name.c_str());
    std::string path = resource_path(name);
    std::vector<uint8_t> bytes;
    if (!isFile(path) || !readFile(path, bytes)) {
        SG_log("texture file not found in bundle!");
        return 0;
    }
    unsigned texture = makeBoundTexture(hasMipmaps);
    if (!texture) {
        SG_log("loadCompressedTexture failed: glBindTexture() failed. ");
        return 0;
    }
    // The side follows from the length alone, so the length must be exactly
    // that of a square power-of-two image before anything is decoded.
    int side = 0;
    if (!pvrtcSideFromLength(bytes.size(), side)) {
        SG_log("loadCompressedTexture failed: glCompressedTexImage2D() failed. ");
        releaseTexture(texture);
        return 0;
    }
    // The cast comes first so the product is computed in size_t; a side of 256 gives 256 * 256 * 4
    // = 262144 bytes.
    std::vector<uint8_t> rgba(size_t(side) * side * 4);
    pvrtcDecode4bpp(bytes.data(), side, hasAlpha, rgba.data());
    if (!uploadRGBA(rgba.data(), side, side)) {
        SG_log("loadCompressedTexture failed: glCompressedTexImage2D() failed. ");
        releaseTexture(texture);
        return 0;
    }
    return texture;
}

unsigned SGTexture::loadTexture(const std::string& name)
{
    SG_log("Loading texture at path \"%s\"", name.c_str());
    std::string path = resource_path(name);
    if (!isFile(path)) {
        SG_log("Failed to load image");
        return 0;
    }
    // On a missing or damaged PNG cairo returns a surface in an error state, not null.
    // loadTextureFromImage checks that status, and the surface can be destroyed either way.
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    unsigned texture = loadTextureFromImage(image);
    cairo_surface_destroy(image);
    return texture;
}

// The image stays the caller's; only the canvas made here is destroyed.
unsigned SGTexture::loadTextureFromImage(cairo_surface_t* image)
{
    // The type matters because the width and height queries below work only on image surfaces.
    if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) {
        SG_log("Texture load failed!");
        return 0;
    }
    // Drawn onto transparent black in premultiplied ARGB, then reordered
    // to the R, G, B, A bytes the texture holds.
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    // Painting into a fresh ARGB32 surface, which cairo starts as all zero, brings every source
    // format to one layout for the reordering step.
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(canvas);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // False leaves out the row reversal that SGText asks for with true.
    SG_copyCairoToRGBA(canvas, pixels.data(), false);
    cairo_surface_destroy(canvas);
    return uploadNew(pixels.data(), width, height, "loadTexture failed: glBindTexture() failed. ",
                     "loadTexture failed: glTexImage2D() failed. ");
}

// Expects width * height * 4 bytes, rows packed without gaps.
unsigned SGTexture::createRGBATextureFromData(const uint8_t* pixels, int width, int height)
{
    return uploadNew(pixels, width, height, "createTextureFromData failed: glBindTexture() failed. ",
                     "createTextureFromData failed: glTexImage2D() failed. ");
}

unsigned SGTexture::createEmptyTexture(float size)
{
    unsigned name = makeBoundTexture(false);
    if (!name) {
        SG_log("createEmptyTexture failed: glBindTexture() failed. ");
        return 0;
    }
    // The fraction is dropped: 64.9 gives a side of 64.
    const int side = int(size);
    // A negative side becomes an empty buffer here instead of a huge size; glTexImage2D then
    // rejects the negative side and the function returns 0.
    std::vector<uint8_t> black(size_t(side > 0 ? side : 0) * (side > 0 ? side : 0) * 3);
    // RGB rows are side * 3 bytes and need not be a multiple of 4. With a side of 5 a row has 15
    // bytes, and alignment 4 would make OpenGL step 16 and read past the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, black.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (glGetError() != GL_NO_ERROR) {
        releaseTexture(name);
        return 0;
    }
    return name;
}

void SGTexture::releaseTexture(unsigned name)
{
    // glDeleteTextures ignores the name 0, and deleting the bound texture returns the binding to
    // 0.
    GLuint n = name;
    glDeleteTextures(1, &n);
}
