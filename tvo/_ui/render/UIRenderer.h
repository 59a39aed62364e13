// Draws a view tree with cairo and pango into a premultiplied 32-bit
// image: what the hosts lay over the scene as a texture and what tests and
// screenshots save as PNG. Views are drawn as they appear at a given time,
// so animations show their in-between values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class UIView;
typedef struct _cairo_surface cairo_surface_t;

class UIRenderer {
public:
    // An image of width x height points, scale pixels per point.
    UIRenderer(int widthPoints, int heightPoints, double scale = 1);
    ~UIRenderer();
    UIRenderer(const UIRenderer&) = delete;
    UIRenderer& operator=(const UIRenderer&) = delete;

    // Clears to transparent and draws the tree (the root at the origin).
    void render(UIView& root, double now);

    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    double scale() const { return m_scale; }
    cairo_surface_t* surface() const { return m_surface; }
    // Premultiplied RGBA bytes, top row first (for GL_RGBA textures).
    void copyRGBA(std::vector<uint8_t>& out) const;
    bool writePNG(const std::string& path) const;

private:
    int m_width, m_height;
    double m_scale;
    cairo_surface_t* m_surface;
};

// The measurer that lays text out exactly as the renderer draws it, and the
// PNG loader for UIImage; the renderer installs both when first made.
void installRendererServices();

// Reads a PNG as premultiplied RGBA; false when unreadable.
bool readPNG(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);
// Writes premultiplied RGBA (top row first) as PNG.
bool writePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
