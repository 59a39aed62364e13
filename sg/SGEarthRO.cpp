// The earth sphere: its strip vertices, texture loading and drawing.
#include "SGEarthRO.h"

#include "SGTexture.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <cmath>

// Builds a sphere as two half-sphere triangle strips and draws each with its own texture.
// Initialising fixes the grid, sizes the vertex array, fills it and then loads textures unless
// they come from outside. Drawing relies on that same strip length to find where each half begins,
// so init has to run first.
void SGEarthRO::init()
{
    slices = 12;
    stacks = 16;
    // Each stack has an A and a B for 13 columns, two extra A's from the second stack on, and two
    // closing vertices: 16 * 26 + 15 * 2 + 16 * 2 = 478. The generator writes through a raw
    // pointer without a bounds check, so this sum must change together with its loops.
    vertsPerStrip = stacks * 2 * (slices + 1) + (stacks - 1) * 2 + stacks * 2;
    columns = 2;
    rows = 1;
    strips = columns * rows;
    radius = 100;
    vertices.assign(size_t(strips) * vertsPerStrip, SGVertexPosNormalUV{});
    generateSphereOrtho(radius);
    if (!externalTextures) {
        if (lowResTextures) {
            textures[0] = SGTexture::loadCompressedTexture("land_shallow_topo_1024_01.pvr");
            textures[1] = SGTexture::loadCompressedTexture("land_shallow_topo_1024_00.pvr");
        } else {
            textures[0] = SGTexture::loadCompressedTexture("land_shallow_topo_2048_01.pvr");
            textures[1] = SGTexture::loadCompressedTexture("land_shallow_topo_2048_00.pvr");
        }
    }
    material = SGMaterial{{0.2f, 0.2f, 0.25f, 1}, {0.6f, 0.6f, 0.65f, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, 20};
}

void SGEarthRO::generateSphereOrtho(float r)
{
    const double pi = SGMath::PI;
    SGVertexPosNormalUV* out = vertices.data();
    auto vertexAt = [&](int row, int column, int j, int k) {
        // The last slice is computed from the next column's number, so both halves get the
        // identical angle at their shared seam (-pi for column 0's end and column 1's start) and
        // no rounding gap opens.
        double theta = k == slices ? -2 * pi * (column + 1) / columns
                                   : -2 * pi * (column + double(k) / slices) / columns;
        // j = 0 gives phi = pi, the bottom pole, and j = stacks gives 0, the top; strips therefore
        // climb while v falls.
        double phi = pi * (row + 1 - double(j) / stacks) / rows;
        double nx = -std::sin(phi) * std::sin(theta), ny = std::cos(phi), nz = std::sin(phi) * std::cos(theta);
        double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= length, ny /= length, nz /= length;
        SGVertexPosNormalUV v;
        v.nx = float(nx), v.ny = float(ny), v.nz = float(nz);
        v.x = r * v.nx, v.y = r * v.ny, v.z = r * v.nz;
        // Edge coordinates stop just inside the image, since a linear sample at exactly 0 or 1 can
        // blend in the opposite edge when the texture repeats.
        v.u = k == 0 ? 0.0005f : k == slices ? 0.999f : float(k) / float(slices);
        v.v = j == 0 ? 0.999f : j == stacks ? 0.0005f : 1.0f - float(j) / float(stacks);
        return v;
    };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            for (int s = 0; s < stacks; ++s) {
                SGVertexPosNormalUV lastB{};
                for (int k = 0; k <= slices; ++k) {
                    SGVertexPosNormalUV a = vertexAt(row, column, s, k);
                    SGVertexPosNormalUV b = vertexAt(row, column, s + 1, k);
                    *out++ = a;
                    // Together with the closing pair, the repeated A's join the stacks by
                    // zero-area triangles. They also keep every stack's vertex count even (28,
                    // then 30), so its first real triangle starts at an even index and the winding
                    // stays the same.
                    if (k == 0 && s > 0) {
                        *out++ = a;
                        *out++ = a;
                    }
                    *out++ = b;
                    lastB = b;
                }
                // Two closing vertices at the last B: only their positions count.
                for (int i = 0; i < 2; ++i) {
                    SGVertexPosNormalUV close{};
                    close.x = lastB.x, close.y = lastB.y, close.z = lastB.z;
                    *out++ = close;
                }
            }
}

void SGEarthRO::render()
{
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_POINT_SIZE_ARRAY_OES);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Seen from outside, A, the B above it and the next A run clockwise, so this must match the
    // vertex order or culling would remove the near side.
    glFrontFace(GL_CW);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    material.applyMaterial();
    // Only two texture names exist, so the loop stops there even if the grid had more strips.
    for (int i = 0; i < strips && i < 2; ++i) {
        const SGVertexPosNormalUV* strip = vertices.data() + size_t(i) * vertsPerStrip;
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glVertexPointer(3, GL_FLOAT, sizeof(SGVertexPosNormalUV), &strip->x);
        glNormalPointer(GL_FLOAT, sizeof(SGVertexPosNormalUV), &strip->nx);
        glTexCoordPointer(2, GL_FLOAT, sizeof(SGVertexPosNormalUV), &strip->u);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, vertsPerStrip);
    }
}
