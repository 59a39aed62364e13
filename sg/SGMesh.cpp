// Mesh arrays, drawing, the quad and cylinder generators and the copy
// operations that assemble many meshes into one buffer.
#include "SGMesh.h"

#include <GLES/gl.h>
#include <cmath>
#include <cstddef>
#include <cstring>

// Builds, batches and draws vertex geometry held in one of two storage forms: separate arrays that
// are each allocated, or one interleaved allocation that the attribute pointers point into. The
// generators fill a mesh, render() hands its pointers and strides to OpenGL, and clear() releases
// whichever form is in use. For batching, createMeshBuffer_PosColorUV sizes a destination and the
// copy methods then write source meshes into it at a vertex index. The caller keeps index plus
// source count within that destination.
SGMesh::SGMesh() : m_mode(GL_TRIANGLES) {}

void SGMesh::clear()
{
    // In the interleaved form the attribute pointers lie inside the one block, so only the block
    // itself may be deleted.
    if (m_interleavedArray) {
        delete[] m_interleavedArray;
    } else {
        delete[] m_vertexArray;
        delete[] m_normalArray;
        delete[] m_colorArray;
        delete[] m_uvArray;
    }
    m_interleavedArray = nullptr;
    m_vertexArray = m_normalArray = m_uvArray = nullptr;
    m_colorArray = nullptr;
    m_vertexStride = m_normalStride = m_colorStride = m_uvStride = 0;
    nrOfIndices = 0;
}

void SGMesh::render() const
{
    // An empty mesh returns before any OpenGL state is touched, and clear() leaves a mesh in that
    // condition.
    if (nrOfIndices < 1)
        return;
    if (m_vertexArray) {
        glEnableClientState(GL_VERTEX_ARRAY);
        // A stride of 0 tells OpenGL the values are tightly packed, as they are in the separate
        // arrays.
        glVertexPointer(3, GL_FLOAT, m_vertexStride, m_vertexArray);
    } else {
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    if (m_normalArray) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, m_normalStride, m_normalArray);
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (m_uvArray)
        glTexCoordPointer(2, GL_FLOAT, m_uvStride, m_uvArray);
    else
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (m_colorArray) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, m_colorStride, m_colorArray);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    glDrawArrays(m_mode, 0, nrOfIndices);
}

void SGMesh::generateQuadZ(SGMesh& mesh, float x, float y, float z, float width, float height)
{
    // Besides freeing the old arrays, this resets the strides to 0, which the packed arrays below
    // depend on.
    mesh.clear();
    float w = width / 2, h = height / 2;
    // Strip order is bottom left, top left, bottom right, top right, centred on x and y: x 0 with
    // width 10 spans -5 to 5.
    mesh.m_vertexArray = new float[12]{x - w, y - h, z, x - w, y + h, z, x + w, y - h, z, x + w, y + h, z};
    mesh.m_normalArray = new float[12]{0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    mesh.m_uvArray = new float[8]{0.01f, 0.99f, 0.01f, 0.01f, 0.99f, 0.99f, 0.99f, 0.01f};
    mesh.m_mode = GL_TRIANGLE_STRIP;
    mesh.nrOfIndices = 4;
}

void SGMesh::generateQuadY(SGMesh& mesh, float x, float y, float z, float width, float depth)
{
    mesh.clear();
    float w = width / 2, d = depth / 2;
    // The quad lies flat at height y; width runs along x and depth along z.
    mesh.m_vertexArray = new float[12]{x - w, y, z - d, x - w, y, z + d, x + w, y, z - d, x + w, y, z + d};
    mesh.m_normalArray = new float[12]{0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    mesh.m_uvArray = new float[8]{0, 0, 0, 1, 1, 0, 1, 1};
    mesh.m_mode = GL_TRIANGLE_STRIP;
    mesh.nrOfIndices = 4;
}

void SGMesh::allocateInterleavedPosColorUV(int count)
{
    // The buffer is counted in floats, so the vertex size must divide evenly: 24 bytes are 6
    // floats, and 6 vertices take 36. The old buffer is not freed here, so callers run clear()
    // first.
    static_assert(sizeof(SGVertexPosColorUV) % sizeof(float) == 0);
    m_interleavedArray = new float[size_t(count) * sizeof(SGVertexPosColorUV) / sizeof(float)]();
    auto* base = reinterpret_cast<uint8_t*>(m_interleavedArray);
    m_vertexArray = m_interleavedArray;
    // Position sits at offset 0 and shares the block's address; colour starts at byte 12 and
    // texture coordinates at byte 16.
    m_colorArray = base + offsetof(SGVertexPosColorUV, r);
    m_uvArray = reinterpret_cast<float*>(base + offsetof(SGVertexPosColorUV, u));
    m_normalArray = nullptr;
    m_vertexStride = m_colorStride = m_uvStride = sizeof(SGVertexPosColorUV);
    nrOfIndices = count;
}

void SGMesh::createMeshBuffer_PosColorUV(int count, unsigned mode)
{
    clear();
    allocateInterleavedPosColorUV(count);
    m_mode = mode;
}

void SGMesh::generateQuadZInterleaved(SGMesh& mesh, float x, float y, float z, float width, float height,
                                      SGColor color)
{
    generateQuadZInterleaved(mesh, x, y, z, width, height, color, 0.01f, 0.01f, 0.99f, 0.99f);
}

void SGMesh::generateQuadZInterleaved(SGMesh& mesh, float x, float y, float z, float width, float height,
                                      SGColor color, float uLeft, float vTop, float uRight, float vBottom)
{
    // An existing buffer is reused without allocating, and its mode and count stay as they are. It
    // must already hold at least six vertices of the position-colour-texture layout.
    if (!mesh.m_interleavedArray) {
        mesh.clear();
        mesh.allocateInterleavedPosColorUV(6);
        mesh.m_mode = GL_TRIANGLES;
    }
    float w = width / 2, h = height / 2;
    const SGVertexPosColorUV BL{x - w, y - h, z, color.r, color.g, color.b, color.a, uLeft, vBottom};
    const SGVertexPosColorUV TL{x - w, y + h, z, color.r, color.g, color.b, color.a, uLeft, vTop};
    const SGVertexPosColorUV BR{x + w, y - h, z, color.r, color.g, color.b, color.a, uRight, vBottom};
    const SGVertexPosColorUV TR{x + w, y + h, z, color.r, color.g, color.b, color.a, uRight, vTop};
    SGVertexPosColorUV* v = mesh.posColorUV();
    // Six separate vertices for GL_TRIANGLES; the two triangles share the diagonal from top left
    // to bottom right.
    v[0] = BL, v[1] = TL, v[2] = BR, v[3] = TL, v[4] = BR, v[5] = TR;
}

void SGMesh::generateCylinderHullColor(SGMesh& mesh, float radius, float length, int segments, int rings,
                                       float offset, const SGColor& color)
{
    // Each cell of the segment by ring grid is two unshared triangles: 8 segments and 2 rings need
    // 96 vertices.
    mesh.createMeshBuffer_PosColorUV(segments * rings * 6, GL_TRIANGLES);
    SGVertexPosColorUV* out = mesh.posColorUV();
    for (int i = 0; i < segments; ++i) {
        float a0 = SGMath::TWO_PI * float(i) / float(segments);
        float a1 = SGMath::TWO_PI * float(i + 1) / float(segments);
        // v is constant across a segment and steps down around the hull: 4 segments give 1, 0.75,
        // 0.5 and 0.25.
        float v = 1.0f - float(i) / float(segments);
        for (int j = 0; j < rings; ++j) {
            // The axis runs along x, centred on offset: length 10, 2 rings and offset 0 give -5 to
            // 0, then 0 to 5.
            float x0 = offset + length * float(j) / float(rings) - length / 2;
            float x1 = offset + length * float(j + 1) / float(rings) - length / 2;
            float u0 = float(j) / float(rings), u1 = float(j + 1) / float(rings);
            auto P = [&](float x, float a, float u) {
                return SGVertexPosColorUV{x, std::sin(a) * radius, std::cos(a) * radius, color.r, color.g, color.b,
                                          color.a, u, v};
            };
            // A segment's rings are stored together: with 2 rings, segment 1 ring 0 is cell 2 and
            // starts at vertex 12.
            SGVertexPosColorUV* q = out + (i * rings + j) * 6;
            q[0] = P(x0, a0, u0);
            q[1] = P(x1, a1, u1);
            q[2] = P(x0, a1, u0);
            q[3] = P(x0, a0, u0);
            q[4] = P(x1, a0, u1);
            q[5] = P(x1, a1, u1);
        }
    }
}

void SGMesh::copyGeometry_PosColorUV(int index, const SGMesh& source)
{
    // index counts vertices, not floats. Both meshes must use the 24-byte layout, and the two
    // ranges must not overlap.
    std::memcpy(posColorUV() + index, source.posColorUV(), size_t(source.nrOfIndices) * sizeof(SGVertexPosColorUV));
}

void SGMesh::copyTransformed(int index, const SGMesh& source, const Matrix4* matrix, const SGColor* color)
{
    const auto& M = matrix->m;
    const SGVertexPosColorUV* in = source.posColorUV();
    SGVertexPosColorUV* out = posColorUV() + index;
    for (int i = 0; i < source.nrOfIndices; ++i) {
        const SGVertexPosColorUV& p = in[i];
        // The matrix holds its translation in the last column. A bottom row of 0, 0, 0, 1 makes w
        // equal 1, so the divisions change nothing.
        float w = M[3][0] * p.x + M[3][1] * p.y + M[3][2] * p.z + M[3][3];
        SGVertexPosColorUV q = p;
        q.x = (M[0][0] * p.x + M[0][1] * p.y + M[0][2] * p.z + M[0][3]) / w;
        q.y = (M[1][0] * p.x + M[1][1] * p.y + M[1][2] * p.z + M[1][3]) / w;
        q.z = (M[2][0] * p.x + M[2][1] * p.y + M[2][2] * p.z + M[2][3]) / w;
        // A given colour replaces the source colour outright; null keeps the one copied from p.
        if (color) {
            q.r = color->r;
            q.g = color->g;
            q.b = color->b;
            q.a = color->a;
        }
        out[i] = q;
    }
}

void SGMesh::copyGeometryWithTransformation_PosColorUV(int index, const SGMesh& source, const Matrix4* matrix)
{
    copyTransformed(index, source, matrix, nullptr);
}

void SGMesh::copyGeometryWithTransformation_PosColorUV_ModColor(int index, const SGMesh& source,
                                                                const Matrix4* matrix, const SGColor& color)
{
    copyTransformed(index, source, matrix, &color);
}
