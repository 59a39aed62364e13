// The mesh file reader: positions, normals and texture coordinates, and
// faces whose corners index them, read into one interleaved buffer.
#include "SGLog.h"
#include "SGMesh.h"
#include "TQLog.h"

#include <GLES/gl.h>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a text mesh into a flat triangle list in one pass over the file. readOBJ dispatches on the
// keyword of a line: coordinates are appended to growing lists, while readFace parses corners,
// checks their indices and appends them as triangles. Because checking happens against the lists
// as read so far, a face must come after the data it names. Once the file is closed, each stored
// corner is expanded into a full vertex of its own, and that loop can index the lists unchecked
// because readFace has already rejected bad indices.
enum class CornerForm { PosUvNormal, PosUv, PosNormal, Pos };

// Indices are kept as in the file, starting at 1, which leaves 0 free to mean absent.
struct Corner {
    int position = 0, uv = 0, normal = 0;
};

CornerForm formOf(const char* token)
{
    int a, b, c;
    // Without this test "5//7" would end up as Pos, since both patterns below stop at the second
    // slash.
    if (std::strstr(token, "//"))
        return CornerForm::PosNormal;
    // Tried before the two-number pattern, which would also match the start of "1/2/3".
    if (std::sscanf(token, "%d/%d/%d", &a, &b, &c) == 3)
        return CornerForm::PosUvNormal;
    if (std::sscanf(token, "%d/%d", &a, &b) == 2)
        return CornerForm::PosUv;
    return CornerForm::Pos;
}

// Reads one corner in the given form; false when the token does not fit it.
bool readCorner(const char* token, CornerForm form, Corner& corner)
{
    // Catches leftovers: a character after the last number raises the sscanf count, so "7/3x"
    // gives 3 in the PosUv form and is rejected.
    char rest;
    corner = Corner{};
    switch (form) {
    case CornerForm::PosUvNormal:
        return std::sscanf(token, "%d/%d/%d%c", &corner.position, &corner.uv, &corner.normal, &rest) == 3;
    case CornerForm::PosUv:
        return std::sscanf(token, "%d/%d%c", &corner.position, &corner.uv, &rest) == 2;
    case CornerForm::PosNormal:
        return std::sscanf(token, "%d//%d%c", &corner.position, &corner.normal, &rest) == 2;
    case CornerForm::Pos:
        return std::sscanf(token, "%d%c", &corner.position, &rest) == 1;
    }
    return false;
}

// 0 is an absent texture coordinate or normal; a position must be present.
// Indices are 16-bit numbers in the file format.
bool indexValid(int index, size_t count, bool mayBeAbsent)
{
    if (index == 0)
        return mayBeAbsent;
    return index > 0 && index <= 65535 && size_t(index) <= count;
}

// Flat number lists: entry i, counted from 1, starts at (i - 1) * 3, or at (i - 1) * 2 in uvs.
// corners holds three entries per triangle.
struct Lists {
    std::vector<float> positions, normals, uvs;
    std::vector<Corner> corners;
};

void skipLine(FILE* file)
{
    char piece[128];
    // A line longer than the buffer arrives in pieces; stopping before the newline would let its
    // tail be read as keywords.
    while (std::fgets(piece, sizeof piece, file))
        if (std::strchr(piece, '\n'))
            return;
}

// A face line: corners in the form of the first one, as many as fit. A face
// of more than three corners is cut into a fan of triangles; a face with an
// index outside the lists read so far is skipped and logged.
void readFace(FILE* file, const char* path, Lists& lists)
{
    std::string line;
    char piece[128];
    while (std::fgets(piece, sizeof piece, file)) {
        line += piece;
        // Pieces are joined until the newline; a last line without one ends when fgets returns
        // null.
        if (!line.empty() && line.back() == '\n')
            break;
    }
    std::vector<Corner> face;
    CornerForm form = CornerForm::Pos;
    size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos)
            break;
        size_t end = line.find_first_of(" \t\r\n", at);
        std::string token = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end;
        if (face.empty())
            form = formOf(token.c_str());
        Corner corner;
        // A token that does not fit ends the face but keeps the corners already read.
        if (!readCorner(token.c_str(), form, corner))
            break;
        face.push_back(corner);
        if (end == std::string::npos)
            break;
    }
    bool valid = face.size() >= 3;
    for (const Corner& c : face)
        valid = valid && indexValid(c.position, lists.positions.size() / 3, false) &&
                indexValid(c.uv, lists.uvs.size() / 2, true) && indexValid(c.normal, lists.normals.size() / 3, true);
    if (!valid) {
        SG_log("ReadOBJ(): skipped a face with a bad index or fewer than three corners in \"%s\"", path);
        return;
    }
    // Corners A B C D become A B C and A C D, so n corners give n - 2 triangles.
    for (size_t i = 1; i + 1 < face.size(); ++i) {
        lists.corners.push_back(face[0]);
        lists.corners.push_back(face[i]);
        lists.corners.push_back(face[i + 1]);
    }
}

void readFloats(FILE* file, std::vector<float>& list, int count)
{
    for (int i = 0; i < count; ++i) {
        float value = 0;
        // A missing number is stored as 0 to keep the list in whole entries, otherwise all later
        // indices would shift. "v 1 2" followed by another "v" line gives 1, 2, 0, and that next
        // keyword stays unread for readOBJ.
        if (std::fscanf(file, "%f", &value) != 1)
            value = 0;
        list.push_back(value);
    }
}

} // namespace

void SGMesh::readOBJ(SGMesh& mesh, const char* path)
{
    FILE* file = std::fopen(path, "r");
    if (!file) {
        TQ_tell("ReadOBJ() failed: can't open data file \"%s\".", path);
        return;
    }
    mesh.clear();
    Lists lists;
    char token[128];
    // Surplus numbers, such as a third one after "vt", arrive here as an unknown keyword and the
    // rest of their line is skipped.
    while (std::fscanf(file, "%127s", token) == 1) {
        if (std::strcmp(token, "v") == 0)
            readFloats(file, lists.positions, 3);
        else if (std::strcmp(token, "vn") == 0)
            readFloats(file, lists.normals, 3);
        else if (std::strcmp(token, "vt") == 0)
            readFloats(file, lists.uvs, 2);
        else if (std::strcmp(token, "f") == 0)
            readFace(file, path, lists);
        else
            skipLine(file);
    }
    std::fclose(file);

    const size_t count = lists.corners.size();
    // Eight floats per vertex, zeroed, so a corner without a normal or texture coordinate keeps
    // zeros there.
    mesh.m_interleavedArray = new float[count * sizeof(SGVertexPosNormalUV) / sizeof(float)]();
    auto* vertices = reinterpret_cast<SGVertexPosNormalUV*>(mesh.m_interleavedArray);
    for (size_t i = 0; i < count; ++i) {
        const Corner& c = lists.corners[i];
        SGVertexPosNormalUV& v = vertices[i];
        // Position 3 starts at float 6.
        const float* p = &lists.positions[size_t(c.position - 1) * 3];
        v.x = p[0], v.y = p[1], v.z = p[2];
        if (c.normal) {
            const float* n = &lists.normals[size_t(c.normal - 1) * 3];
            v.nx = n[0], v.ny = n[1], v.nz = n[2];
        }
        if (c.uv) {
            const float* t = &lists.uvs[size_t(c.uv - 1) * 2];
            v.u = t[0], v.v = t[1];
        }
    }
    auto* base = reinterpret_cast<uint8_t*>(mesh.m_interleavedArray);
    // These vertices are 32 bytes with normals and no colour, so posColorUV() and the copy methods
    // built on it must not be used on this mesh.
    mesh.m_vertexArray = mesh.m_interleavedArray;
    mesh.m_normalArray = reinterpret_cast<float*>(base + offsetof(SGVertexPosNormalUV, nx));
    mesh.m_uvArray = reinterpret_cast<float*>(base + offsetof(SGVertexPosNormalUV, u));
    mesh.m_colorArray = nullptr;
    mesh.m_vertexStride = mesh.m_normalStride = mesh.m_uvStride = sizeof(SGVertexPosNormalUV);
    mesh.m_colorStride = 0;
    mesh.nrOfIndices = int(count);
    mesh.m_mode = GL_TRIANGLES;
}
