// Mesh geometry: vertex arrays (separate or interleaved), the quad and
// cylinder generators, copies with a transform, and the mesh file reader.
#pragma once

#include "SGMath.h"

#include <cstdint>

class SGRenderObject;

struct SGColor {
    uint8_t r, g, b, a;
};

// One vertex of the position-colour-texture layout (24 bytes).
struct SGVertexPosColorUV {
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(SGVertexPosColorUV) == 24);

// One vertex of the mesh-file layout (32 bytes).
struct SGVertexPosNormalUV {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(SGVertexPosNormalUV) == 32);

class SGMesh {
public:
    SGMesh();
    ~SGMesh() { clear(); }
    SGMesh(const SGMesh&) = delete;
    SGMesh& operator=(const SGMesh&) = delete;

    void setParent(SGRenderObject* parent) { m_parent = parent; }
    void clear();
    void render() const;

    static void generateQuadZ(SGMesh& mesh, float x, float y, float z, float width, float height);
    static void generateQuadY(SGMesh& mesh, float x, float y, float z, float width, float depth);
    static void generateQuadZInterleaved(SGMesh& mesh, float x, float y, float z, float width, float height,
                                         SGColor color);
    static void generateQuadZInterleaved(SGMesh& mesh, float x, float y, float z, float width, float height,
                                         SGColor color, float uLeft, float vTop, float uRight, float vBottom);
    static void generateCylinderHullColor(SGMesh& mesh, float radius, float length, int segments, int rings,
                                          float offset, const SGColor& color);
    // Logs on the standard error stream and leaves the mesh as it was when
    // the file cannot be opened.
    static void readOBJ(SGMesh& mesh, const char* path);

    void createMeshBuffer_PosColorUV(int count, unsigned mode);
    void copyGeometry_PosColorUV(int index, const SGMesh& source);
    void copyGeometryWithTransformation_PosColorUV(int index, const SGMesh& source, const Matrix4* matrix);
    void copyGeometryWithTransformation_PosColorUV_ModColor(int index, const SGMesh& source, const Matrix4* matrix,
                                                            const SGColor& color);

    SGVertexPosColorUV* posColorUV() const { return reinterpret_cast<SGVertexPosColorUV*>(m_interleavedArray); }

    SGRenderObject* m_parent = nullptr;
    float* m_vertexArray = nullptr;
    float* m_normalArray = nullptr;
    uint8_t* m_colorArray = nullptr;
    float* m_uvArray = nullptr;
    float* m_interleavedArray = nullptr;
    int m_vertexStride = 0, m_normalStride = 0, m_colorStride = 0, m_uvStride = 0;
    uint16_t* m_facesArray = nullptr;
    unsigned m_mode;
    int nrOfIndices = 0;

private:
    void allocateInterleavedPosColorUV(int count);
    void copyTransformed(int index, const SGMesh& source, const Matrix4* matrix, const SGColor* color);
};
