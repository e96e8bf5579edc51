// Vector operations, face and vertex normals, and the reversal of the corner order.
#include <gtest/gtest.h>

#include <cstdlib>

#include "geometry/normals.h"
#include "geometry/vector.h"
#include "mesh_test_support.h"

namespace {

// Where the normals would report a failed allocation.
LoadFailure failure;

// Compares with EXPECT_, so one wrong component does not hide the others. Failures are reported at
// the lines in here, not at the caller's.
void expectVector(Vector3 v, int32_t x, int32_t y, int32_t z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(Vector, CrossDotAndNegate) {
    expectVector(vecCross({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
    // (2,3,4) x (5,-6,7) = (3*7 - 4*-6, 4*5 - 2*7, 2*-6 - 3*5)
    expectVector(vecCross({2, 3, 4}, {5, -6, 7}), 45, 6, -27);
    // The products are written out one by one: 2*5, 3*-6 and 4*7, together 20.
    EXPECT_EQ(vecDot({2, 3, 4}, {5, -6, 7}), 10 - 18 + 28);
    expectVector(vecNegate({2, -3, 0}), -2, 3, 0);
    // Arguments are taken by value and come back unchanged.
    Vector3 a{1, 2, 3};
    // The result is dropped on purpose; only the argument matters here.
    vecNormalize(a);
    expectVector(a, 1, 2, 3);
}

// Each component becomes component * 256 / length, with the length cut to a whole number first.
// For 50000 three times, 12800000 / 86602 is 147.8 and gives 147. In the last case 2^22 * 256 is
// 2^30, which still fits a signed 32-bit integer.
TEST(Vector, NormalizeScalesToLength256TruncatingTowardZero) {
    struct Case {
        Vector3 in, out;
    } cases[] = {
        {{3, 4, 0}, {153, 204, 0}},    // len 5: 768 / 5, 1024 / 5
        {{-3, 4, 0}, {-153, 204, 0}},  // -768 / 5 is -153, not -154
        {{0, 0, 0}, {0, 0, 0}},        // no division
        {{50000, 50000, 50000}, {147, 147, 147}},  // sum of squares beyond 32 bits; len 86602
        {{0, 0, -7}, {0, 0, -256}},
        {{1, 1, 1}, {256, 256, 256}},  // len truncates to 1
        {{0, 0, 1 << 22}, {0, 0, 256}},
    };
    for (const Case& c : cases) {
        Vector3 n = vecNormalize(c.in);
        EXPECT_EQ(n.x, c.out.x) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_EQ(n.y, c.out.y) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_EQ(n.z, c.out.z) << c.in.x << "," << c.in.y << "," << c.in.z;
    }
}

// With these corners p2 - p1 is (0, 1, 0) and p1 - p0 is (1, 0, 0), whose cross product is (0, 0,
// -1), scaled to -256. A flip of 1 turns the sign; 2 and -1 must act like 0, so the flag is not a
// plain true or false.
TEST(Normals, FaceNormalIsP2MinusP1CrossP1MinusP0AndFlipsOnlyForOne) {
    struct Case {
        int32_t flip;
        int32_t z;
    } cases[] = {{0, -256}, {1, 256}, {2, -256}, {-1, -256}};
    for (const Case& c : cases) {
        TestMesh t;
        t.addVertex(0, 0, 0);
        t.addVertex(1, 0, 0);
        t.addVertex(1, 1, 0);
        t.addFace(0, 1, 2);
        t.addVertex(5, 5, 5);  // a degenerate face: all corners the same
        t.addFace(3, 3, 3);
        t.bind();
        ASSERT_TRUE(computeFaceNormals(t.mesh, c.flip, failure)) << failure.message;
        expectVector(t.mesh.faceNormals[0], 0, 0, c.z);
        expectVector(t.mesh.faceNormals[1], 0, 0, 0);
        // The computation has replaced the pointer to the vector's storage with a heap array of
        // its own, which the test has to free; the vector still cleans up after itself.
        free(t.mesh.faceNormals);
    }
}

TEST(Normals, VertexNormalIsTheNormalisedMeanOfItsFaces) {
    TestMesh t;
    // All vertices lie on the x axis, so the faces have no area and no useful normals of their
    // own. Setting the normals by hand below keeps the averaging check independent of the cross
    // product.
    for (int i = 0; i < 6; i++) t.addVertex(i, 0, 0);
    t.addFace(0, 1, 2);
    t.addFace(0, 3, 4);
    t.bind();
    t.mesh.faceNormals = nullptr;
    ASSERT_TRUE(computeFaceNormals(t.mesh, 0, failure)) << failure.message;  // allocates; the values are replaced below
    t.mesh.faceNormals[0] = {0, 0, 256};
    t.mesh.faceNormals[1] = {256, 0, 0};
    ASSERT_TRUE(computeVertexNormals(t.mesh, failure)) << failure.message;
    // Vertex 0: (256, 0, 256) / 2 = (128, 0, 128), length 181 -> 32768 / 181 = 181.
    expectVector(t.mesh.vertexNormals[0], 181, 0, 181);
    expectVector(t.mesh.vertexNormals[1], 0, 0, 256);
    expectVector(t.mesh.vertexNormals[3], 256, 0, 0);
    expectVector(t.mesh.vertexNormals[5], 0, 0, 0);  // used by no face
    // The counts are kept outside the mesh and describe the latest computeVertexNormals run, so
    // they are read before anything else calls it.
    EXPECT_EQ(vertexFaceCount[0], 2u);
    EXPECT_EQ(vertexFaceCount[5], 0u);
    free(t.mesh.faceNormals);
    free(t.mesh.vertexNormals);
}

TEST(Normals, VertexSharedByMoreThan255FacesIsStillAveraged) {
    // 256 faces around vertex 0 with normals (0, 0, 256): an 8-bit counter would wrap to 0
    // and leave the sum (0, 0, 65536) undivided.
    TestMesh t;
    t.addVertex(0, 0, 0);
    t.addVertex(1, 0, 0);
    t.addVertex(0, 1, 0);
    for (int i = 0; i < 256; i++) t.addFace(0, 1, 2);
    t.bind();
    ASSERT_TRUE(computeFaceNormals(t.mesh, 1, failure)) << failure.message;
    expectVector(t.mesh.faceNormals[0], 0, 0, 256);
    ASSERT_TRUE(computeVertexNormals(t.mesh, failure)) << failure.message;
    // This is the check that exposes a wrapped counter: normalising the undivided (0, 0, 65536)
    // would also give (0, 0, 256), so the normal alone looks right either way.
    EXPECT_EQ(vertexFaceCount[0], 256u);
    expectVector(t.mesh.vertexNormals[0], 0, 0, 256);
    free(t.mesh.faceNormals);
    free(t.mesh.vertexNormals);
}

TEST(Normals, ReverseWindingSwapsTheOuterCornersOnly) {
    TestMesh t;
    // Points on a parabola are never in line, so both faces have a real normal. Face 1 gets (0, 0,
    // 256), and its reversed order would give (0, 0, -256), so a recomputation would show.
    for (int i = 0; i < 4; i++) t.addVertex(i, i * i, 0);
    t.addFace(0, 1, 2);
    t.addFace(3, 2, 1);
    // Non-zero marks, since addFace leaves the texture words at 0 and a swap of zeros would go
    // unnoticed.
    t.faces[1].s0 = 11, t.faces[1].t2 = 22;
    t.bind();
    ASSERT_TRUE(computeFaceNormals(t.mesh, 0, failure)) << failure.message;
    Vector3 before = t.mesh.faceNormals[1];
    reverseWinding(t.mesh);
    // The bound mesh points at the storage of t.faces, so the reversal can be read from the
    // vector.
    EXPECT_EQ(t.faces[0].v0, 2);
    EXPECT_EQ(t.faces[0].v1, 1);
    EXPECT_EQ(t.faces[0].v2, 0);
    EXPECT_EQ(t.faces[1].v0, 1);
    EXPECT_EQ(t.faces[1].v2, 3);
    EXPECT_EQ(t.faces[1].s0, 11);  // texture words stay where they are
    EXPECT_EQ(t.faces[1].t2, 22);
    expectVector(t.mesh.faceNormals[1], before.x, before.y, before.z);  // not recomputed
    // A second reversal restores the original order.
    reverseWinding(t.mesh);
    EXPECT_EQ(t.faces[1].v0, 3);
    EXPECT_EQ(t.faces[1].v1, 2);
    EXPECT_EQ(t.faces[1].v2, 1);
    free(t.mesh.faceNormals);
}

}  // namespace
