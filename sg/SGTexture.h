// Texture loading and making: compressed resources (decoded in software),
// images, raw RGBA pixels and empty textures. Every operation answers an
// OpenGL texture name, 0 on failure, and logs why it failed.
#pragma once

#include <cstdint>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

class SGTexture {
public:
    SGTexture() = delete;

    static unsigned loadCompressedTexture(const std::string& name);
    static unsigned loadCompressedTexture(const std::string& name, bool hasAlpha);
    // A headerless square PVRTC 4 bpp file from the resources.
    static unsigned loadCompressedTexture(const std::string& name, bool hasAlpha, bool hasMipmaps);
    // A PNG from the resources, uploaded as premultiplied RGBA.
    static unsigned loadTexture(const std::string& name);
    // A decoded image (cairo image surface) uploaded as premultiplied RGBA.
    static unsigned loadTextureFromImage(cairo_surface_t* image);
    static unsigned createRGBATextureFromData(const uint8_t* pixels, int width, int height);
    // A black RGB texture of side (int) size.
    static unsigned createEmptyTexture(float size);
    static void releaseTexture(unsigned name);
};
