// A drawable whose texture is a bitmap that text is drawn into with pango
// (plain text, never markup). Each change is clear, draw, updateTexture.
#pragma once

#include "SGInkBox.h"
#include "SGRenderObject.h"

#include <cstdint>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;

class SGText : public SGAbstractRenderObject {
public:
    SGText() = default;
    ~SGText() override;
    SGText(const SGText&) = delete;
    SGText& operator=(const SGText&) = delete;

    void init(int width, int height);
    // Platform font names ("Helvetica-Bold") map to the fonts installed.
    void setFont(const char* name, float size);
    void setColor(float red, float green, float blue, float alpha);
    void drawStringAtPoint(const char* text, float x, float y);
    // Wrapped at the width; lines below the height are cut off.
    void drawStringInRect(const char* text, float x, float y, float width, float height);
    // Wrapped at the width, whole lines only: taller text closes its lines
    // up a little, and what still does not fit ends in an ellipsis.
    void drawWholeLinesInRect(const char* text, float x, float y, float width, float height);
    // Whether drawWholeLinesInRect shows the whole text in the current font.
    bool wholeLinesFitInRect(const char* text, float width, float height) const;
    void sizeWithCurrentFont(const char* text, float* width, float* height) const;
    void clear();
    void offset(float dx, float dy);
    void updateTexture();
    void render() override;

    bool hasBitmap() const { return context != nullptr; }

    int width = 0, height = 0;
    float quad[8] = {};
    unsigned texture = 0;
    std::vector<uint8_t> pixels;
    PangoFontDescription* font = nullptr;
    cairo_t* context = nullptr;
    float textColor[4] = {1, 1, 1, 1};

    static const float coordinates[8];

private:
    void drawInRect(const char* text, float x, float y, float width, float height, bool wholeLines);
    void releaseBitmap();
    cairo_surface_t* m_surface = nullptr;
    SGInkBox m_ink; // of the texture as last updated
};
