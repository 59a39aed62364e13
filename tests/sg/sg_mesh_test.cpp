// Meshes: the generators, the copies with a transform, and the mesh file
// reader with its corner forms, ignored lines and bad indices.
#include "SGMesh.h"
#include "sg_fixture.h"

#include <GLES/gl.h>
#include <cstring>
#include <fstream>

namespace {

// Checks mesh buffers vertex by vertex, whether a generator, a copy or the file reader filled
// them. Reader tests write a small text into the test's own folder, read it and look at the
// resulting vertices, and the log shows which faces were refused. Two vertex layouts occur:
// generated interleaved meshes carry colours in 24 bytes, meshes from files carry normals in 32.
// Most tests need no OpenGL context, since they only inspect memory.
std::string writeFile(const std::string& name, const std::string& text)
{
    std::string path = sgTestDir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// Valid only for meshes filled by readOBJ. An interleaved quad or cylinder has the colour layout,
// and reading it this way would mix up the fields.
const SGVertexPosNormalUV* meshFileVertices(const SGMesh& mesh)
{
    return reinterpret_cast<const SGVertexPosNormalUV*>(mesh.m_interleavedArray);
}

TEST(SGMesh, QuadZIsAnInsetStripAroundItsCentre)
{
    SGMesh mesh;
    // Centre (0, 0) at z = 5 with width 2 and height 4 spans x from -1 to 1 and y from -2 to 2.
    // The texture's v runs downwards, so the bottom corners get 0.99.
    SGMesh::generateQuadZ(mesh, 0, 0, 5, 2, 4);
    EXPECT_EQ(mesh.nrOfIndices, 4);
    EXPECT_EQ(mesh.m_mode, unsigned(GL_TRIANGLE_STRIP));
    const float positions[] = {-1, -2, 5, -1, 2, 5, 1, -2, 5, 1, 2, 5};
    const float uvs[] = {0.01f, 0.99f, 0.01f, 0.01f, 0.99f, 0.99f, 0.99f, 0.01f};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(mesh.m_vertexArray[i], positions[i]);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(mesh.m_uvArray[i], uvs[i]);
    EXPECT_EQ(mesh.m_colorArray, nullptr);
}

TEST(SGMesh, InterleavedQuadIsRewrittenInPlace)
{
    SGMesh mesh;
    SGMesh::generateQuadZInterleaved(mesh, 0, 0, 0, 2, 2, SGColor{1, 2, 3, 4});
    float* buffer = mesh.m_interleavedArray;
    SGMesh::generateQuadZInterleaved(mesh, 10, 0, 1, 2, 2, SGColor{9, 9, 9, 9}, 0.25f, 0.5f, 0.75f, 1.0f);
    // The second call has to reuse the allocation, so a pointer taken earlier still reaches the
    // vertices, now with new values.
    EXPECT_EQ(mesh.m_interleavedArray, buffer);
    EXPECT_EQ(mesh.nrOfIndices, 6);
    // Three floats of position, four colour bytes and two floats of texture coordinate: 12 + 4 + 8
    // = 24.
    EXPECT_EQ(mesh.m_vertexStride, 24);
    const SGVertexPosColorUV* v = mesh.posColorUV();
    // BL, TL, BR, TL, BR, TR
    EXPECT_EQ(v[0].x, 9.0f);
    EXPECT_EQ(v[0].y, -1.0f);
    EXPECT_EQ(v[0].u, 0.25f);
    // The bottom edge takes the last argument, 1.0, and the top edge 0.5, as v[5] shows.
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[5].x, 11.0f);
    EXPECT_EQ(v[5].v, 0.5f);
    EXPECT_EQ(v[3].r, 9);
    EXPECT_EQ(v[2].z, 1.0f);
}

TEST(SGMesh, CopiesTransformEveryPositionAndMayRecolour)
{
    SGMesh cylinder;
    SGMesh::generateCylinderHullColor(cylinder, 2, 6, 3, 1, 1, SGColor{10, 20, 30, 40});
    ASSERT_EQ(cylinder.nrOfIndices, 18);
    const SGVertexPosColorUV& first = cylinder.posColorUV()[0];
    EXPECT_EQ(first.x, 1 - 3.0f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(first.z, 2.0f);
    EXPECT_EQ(first.v, 1.0f);

    SGMesh big;
    // Room for two copies of the 18 vertices. The first argument of the copy calls counts
    // vertices, not bytes, so 18 starts the second half.
    big.createMeshBuffer_PosColorUV(36, GL_TRIANGLES);
    big.copyGeometry_PosColorUV(0, cylinder);
    EXPECT_EQ(std::memcmp(big.posColorUV(), cylinder.posColorUV(), 18 * 24), 0);
    Matrix4 move = Matrix4::IDENTITY;
    move.m[0][3] = 1, move.m[1][3] = 2, move.m[2][3] = 3;
    big.copyGeometryWithTransformation_PosColorUV_ModColor(18, cylinder, &move, SGColor{1, 1, 1, 1});
    for (int i = 0; i < 18; ++i) {
        const SGVertexPosColorUV& a = cylinder.posColorUV()[i];
        const SGVertexPosColorUV& b = big.posColorUV()[18 + i];
        EXPECT_FLOAT_EQ(b.x, a.x + 1);
        EXPECT_FLOAT_EQ(b.y, a.y + 2);
        EXPECT_FLOAT_EQ(b.z, a.z + 3);
        EXPECT_EQ(b.r, 1);
        EXPECT_EQ(b.u, a.u);
    }
    // The projective divide: w = 2 halves every coordinate.
    Matrix4 half = Matrix4::IDENTITY;
    half.m[3][3] = 2;
    // Overwrites the first copy. Without a colour argument the source's red, 10, is carried over
    // unchanged.
    big.copyGeometryWithTransformation_PosColorUV(0, cylinder, &half);
    EXPECT_FLOAT_EQ(big.posColorUV()[0].z, 1.0f);
    EXPECT_EQ(big.posColorUV()[0].r, 10);
}

// Entries with the same number differ between the lists, so a corner that looks in the wrong list
// gives a visible error: number 2 is (1, 0, 0) as a position but (0, 1, 0) as a normal.
const char* kLists = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                     "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                     "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\nvn 0 0 -1\n";

TEST(SGMeshFile, TheFourCornerFormsGiveTheirAttributes)
{
    struct Case {
        const char* face;
        float u1, v1;     // texture coordinate of the second corner
        float nx1, ny1;   // normal of the second corner
    };
    // Attributes a corner leaves out read as zero: "f 1/1 2/2 3/3" has texture coordinates but a
    // zero normal.
    const Case cases[] = {
        {"f 1/1/1 2/2/2 3/3/3\n", 1, 0, 0, 1},
        {"f 1/1 2/2 3/3\n", 1, 0, 0, 0},
        {"f 1//1 2//2 3//3\n", 0, 0, 0, 1},
        {"f 1 2 3\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        SGMesh mesh;
        SGMesh::readOBJ(mesh, writeFile("forms.obj", std::string(kLists) + c.face).c_str());
        ASSERT_EQ(mesh.nrOfIndices, 3);
        EXPECT_EQ(mesh.m_mode, unsigned(GL_TRIANGLES));
        EXPECT_EQ(mesh.m_vertexStride, 32);
        const SGVertexPosNormalUV* v = meshFileVertices(mesh);
        EXPECT_EQ(v[1].x, 1.0f);
        EXPECT_EQ(v[2].y, 1.0f);
        EXPECT_EQ(v[1].u, c.u1);
        EXPECT_EQ(v[1].v, c.v1);
        EXPECT_EQ(v[1].nx, c.nx1);
        EXPECT_EQ(v[1].ny, c.ny1);
    }
}

TEST(SGMeshFile, CommentsGroupsAndMaterialLinesChangeNothing)
{
    SGMesh plain, decorated;
    SGMesh::readOBJ(plain, writeFile("plain.obj", std::string(kLists) + "f 1/1/1 2/2/2 3/3/3\n").c_str());
    // The comments hold a face and a vertex on purpose. Parsed as data, "f 9 9 9" would point past
    // the lists.
    SGMesh::readOBJ(decorated, writeFile("decorated.obj", std::string("# a comment f 9 9 9\ng group\n") + kLists +
                                                              "usemtl brass\nmtllib x.mtl\ns off\n"
                                                              "f 1/1/1 2/2/2 3/3/3\n# v 5 5 5\n")
                                   .c_str());
    ASSERT_EQ(decorated.nrOfIndices, plain.nrOfIndices);
    EXPECT_EQ(std::memcmp(decorated.m_interleavedArray, plain.m_interleavedArray, 3 * 32), 0);
}

TEST(SGMeshFile, LongerFacesBecomeAFanOfTriangles)
{
    SGMesh mesh;
    // Corners run round the outline, so 4 comes before 3. Each triangle shares the first corner,
    // and n corners give n - 2 triangles, here 6 vertices.
    SGMesh::readOBJ(mesh, writeFile("quad.obj", std::string(kLists) + "f 1/1/1 2/2/2 4/4/4 3/3/3\n").c_str());
    ASSERT_EQ(mesh.nrOfIndices, 6);
    const SGVertexPosNormalUV* v = meshFileVertices(mesh);
    // (1, 2, 4) and (1, 4, 3)
    const float xs[] = {0, 1, 1, 0, 1, 0};
    const float ys[] = {0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, xs[i]) << i;
        EXPECT_EQ(v[i].y, ys[i]) << i;
    }
}

TEST(SGMeshFile, FacesWithBadIndicesAreSkippedAndLogged)
{
    // Indices start at 1, so 0 is refused, and so are negative ones. One bad number of any kind,
    // such as texture coordinate 5 of 4, drops the whole face, as does having only two corners.
    const char* bad[] = {"f 1/1/1 2/2/2 9/3/3\n", "f 0 1 2\n", "f -1 2 3\n", "f 1/5 2/2 3/3\n",
                         "f 1//7 2//2 3//3\n", "f 1 2\n", "f 70000 1 2\n"};
    for (const char* face : bad) {
        SCOPED_TRACE(face);
        // Made anew for each face: its constructor clears the shared lines, so the count below
        // belongs to this face alone.
        SGLogLines log;
        SGMesh mesh;
        SGMesh::readOBJ(mesh, writeFile("bad.obj", std::string(kLists) + face + "f 1 2 3\n").c_str());
        EXPECT_EQ(mesh.nrOfIndices, 3); // only the good face
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("bad.obj"), std::string::npos);
    }
}

TEST(SGMeshFile, AMissingFileIsReportedAndLeavesTheMeshAsItWas)
{
    SGMesh mesh;
    // Gives the mesh four vertices beforehand, so a reader that cleared it before opening the file
    // would be noticed.
    SGMesh::generateQuadZ(mesh, 0, 0, 0, 1, 1);
    testing::internal::CaptureStderr();
    SGMesh::readOBJ(mesh, "/nonexistent/pitch.obj");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ReadOBJ() failed: can't open data file \"/nonexistent/pitch.obj\".\n");
    EXPECT_EQ(mesh.nrOfIndices, 4);
    SGMesh fresh;
    // Captured only to keep the expected message out of the test output.
    testing::internal::CaptureStderr();
    SGMesh::readOBJ(fresh, "/nonexistent/pitch.obj");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fresh.nrOfIndices, 0);
    fresh.render(); // draws nothing, touches no OpenGL
}

TEST(SGMeshFile, TheGeneratedMeshesRead)
{
    for (const char* name : {"pitch_indicator4.obj", "mbw1.obj", "mb_plectrum.obj", "octave_button_tri.obj"}) {
        SCOPED_TRACE(name);
        SGLogLines log;
        SGMesh mesh;
        SGMesh::readOBJ(mesh, (std::string(PETAL_ART_DIR) + "/" + name).c_str());
        EXPECT_GT(mesh.nrOfIndices, 0);
        EXPECT_EQ(mesh.nrOfIndices % 3, 0);
        // An empty log means that no face was skipped; a count above zero alone would not show
        // that.
        EXPECT_TRUE(log.lines().empty());
    }
}

} // namespace
