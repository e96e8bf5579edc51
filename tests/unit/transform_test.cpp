// Rotation, translation, projection and the two lighting rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "geometry/transform.h"
#include "mesh_test_support.h"
#include "profile/profile.h"

namespace {

// Projected positions are written below as offsets from the centre, so the same cases hold for
// whatever screen size the profile sets.
constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
constexpr int CX = W / 2, CY = H / 2;

// A value-initialised mesh has all three angles at 0, so each cosine is 1 and each sine 0. An
// entry of 256 stands for 1.0: the matrix carries 8 fraction bits.
TEST(Rotation, AngleZeroIs256TimesIdentity) {
    Mesh mesh{};
    Rotation r = buildRotation(mesh);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(r.m[i][j], i == j ? 256 : 0) << i << j;
}

TEST(Rotation, UpsideDownAngleFlipsYAndZ) {
    Mesh mesh{};
    // The angle lies about 0.000076 short of pi. Its cosine rounds to exactly -1 in single
    // precision, giving -256, and its sine times 256 is about 0.02, which truncates to 0. The
    // matrix is therefore an exact flip with no stray terms.
    mesh.angleX = std::bit_cast<float>(0x40490E9Du);
    // Ties the bit pattern to the decimal literal that later tests use for the same flip.
    EXPECT_EQ(mesh.angleX, 3.141517f);
    Rotation r = buildRotation(mesh);
    int32_t expected[3][3] = {{256, 0, 0}, {0, -256, 0}, {0, 0, -256}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(r.m[i][j], expected[i][j]) << i << j;
}

TEST(Rotation, TermsFollowRzRyRxTruncatedTowardZero) {
    Mesh mesh{};
    mesh.angleX = 0.5f;
    mesh.angleY = -1.25f;
    mesh.angleZ = 2.0f;
    // Single precision on purpose: truncation turns a last-bit difference next to a whole number
    // into a difference of one, so the expected terms must not be computed more precisely than
    // floats allow.
    float cx = cosf(0.5f), sx = sinf(0.5f), cy = cosf(-1.25f), sy = sinf(-1.25f), cz = cosf(2.0f), sz = sinf(2.0f);
    // The matrix product written out element by element.
    float expected[3][3] = {
        {cy * cz, (sx * sy) * cz - cx * sz, sx * sz + (cx * sy) * cz},
        {cy * sz, (sx * sy) * sz + cx * cz, (cx * sy) * sz - sx * cz},
        {-sy, sx * cy, cx * cy},
    };
    Rotation r = buildRotation(mesh);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(r.m[i][j], (int32_t)std::trunc(expected[i][j] * 256.0f)) << i << j;
    // A hand check of two terms: m20 = -sin(-1.25) * 256 = 242.9 -> 242; m00 = cos(-1.25)
    // cos(2) * 256 = -33.0 -> -33 (toward zero).
    EXPECT_EQ(r.m[2][0], 242);
    EXPECT_EQ(r.m[0][0], -33);
}

// Checks the stages one at a time. With all angles 0, rotation only scales by 256, so (-3, 5, -7)
// becomes (-768, 1280, -1792). Translation then adds to the same transformedVertices entries, so
// it has to run after rotation.
TEST(Transform, RotatesTranslatesAndProjects) {
    TestMesh t;
    t.addVertex(0, 0, 0);
    t.addVertex(2, -2, 0);
    t.addVertex(-3, 5, -7);
    t.bind();
    t.mesh.posY = 4096.0f;
    t.mesh.posZ = 8.0f;
    rotateVertices(t.mesh);
    EXPECT_EQ(transformedVertices[2].x, -768);
    EXPECT_EQ(transformedVertices[2].y, 1280);
    EXPECT_EQ(transformedVertices[2].z, -1792);
    translateVertices(t.mesh);
    // posY 4096 adds 1048576 to every y; posZ 8 adds 2048 to every z.
    EXPECT_EQ(transformedVertices[0].y, 1048576);
    EXPECT_EQ(transformedVertices[0].z, 2048);
    EXPECT_EQ(transformedVertices[2].y, 1048576 + 1280);
    // -1792 + 2048: the vertex ends up one model unit in front of the eye.
    EXPECT_EQ(transformedVertices[2].z, 256);
}

TEST(Transform, ProjectionHasAFocalLengthOf256) {
    struct Case {
        Vertex in;
        int32_t x, y;
    } cases[] = {
        {{0, 0, 2048, 0}, CX, CY},
        {{512, -512, 2048, 0}, CX + 64, CY - 64},
        {{-100, 100, 3000, 0}, CX - 8, CY + 8},  // -25600 / 3000 = -8.53 -> -8 (toward zero)
        {{7, -1, 1, 0}, CX + 1792, CY - 256},
        // The largest values whose x 256 fits in 32 bits: 2^23 x 256 / 2^20 = 2048.
        {{(1 << 23) - 1, -(1 << 23), 1 << 20, 0}, CX + 2047, CY - 2048},
        // Positions far beyond any screen are held at +-PROJECTION_LIMIT.
        {{(1 << 23) - 1, -(1 << 23), 1, 0}, PROJECTION_LIMIT, -PROJECTION_LIMIT},
        // Beyond that the product wraps in 32 bits, as the loader's limit never lets a model's
        // vertex do: 2^24 x 256 is 2^32, which wraps to 0.
        {{1 << 24, -(1 << 24), 1 << 20, 0}, CX, CY},
    };
    TestMesh t;
    // The mesh only supplies the vertex count here; the positions under test are written over
    // transformedVertices afterwards, which leaves out rotation and translation.
    for (size_t i = 0; i < std::size(cases); i++) t.addVertex(0, 0, 0);
    t.bind();
    for (size_t i = 0; i < std::size(cases); i++) transformedVertices[i] = cases[i].in;
    projectVertices(t.mesh);
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(screenVertices[i].x, cases[i].x) << i;
        EXPECT_EQ(screenVertices[i].y, cases[i].y) << i;
    }
}

// The projection's quotient against 64-bit integer division, at the edges of the range where
// x x 256 fits in 32 bits (the range the model loader's coordinate limit keeps to).
TEST(Transform, ProjectsWithTheTruncatedIntegerQuotient) {
    // Includes quotients that lie next to a whole number. 8388607 x 256 / INT32_MAX is just under
    // 1 and must give 0, while -8388608 x 256 / INT32_MAX is just beyond -1 and must give -1. A
    // quotient rounded to nearest would fail the first.
    struct Case {
        int32_t x, z;
    } cases[] = {{512, 2048},   {-512, 2048},      {1, 3},          {-1, 3},          {255, 256},
                 {-255, 256},   {8388607, 1},      {-8388608, 1},   {8388607, 7},     {-8388608, 7},
                 {8388607, 3},  {-8388608, 3},     {8388607, 8388607}, {1234567, 97}, {-1234567, 97},
                 {1 << 22, INT32_MAX}, {8388607, INT32_MAX}, {-8388608, INT32_MAX}, {1000, 999}, {-999, 1000}};
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.addVertex(0, 0, 0);
        mesh.bind();
        transformedVertices[0] = {c.x, c.x, c.z, 0};
        projectVertices(mesh.mesh);
        // The division truncates before the centre is added. Adding the centre first would round
        // negative offsets differently: -25600 / 3000 has to give -8, not -9.
        int64_t expectedX = (int64_t)c.x * 256 / c.z + W / 2, expectedY = (int64_t)c.x * 256 / c.z + H / 2;
        // The limit holds the final position, centre included, not the bare quotient.
        auto held = [](int64_t v) { return std::clamp<int64_t>(v, -PROJECTION_LIMIT, PROJECTION_LIMIT); };
        EXPECT_EQ(screenVertices[0].x, held(expectedX)) << c.x << " / " << c.z;
        EXPECT_EQ(screenVertices[0].y, held(expectedY)) << c.x << " / " << c.z;
    }
    // And a sweep of random pairs.
    std::mt19937 random(11);
    // One mesh serves the whole sweep, since only its single transformed vertex changes. The fixed
    // seed gives the same pairs on every run, so a failure can be repeated.
    TestMesh mesh;
    mesh.addVertex(0, 0, 0);
    mesh.bind();
    for (int i = 0; i < 200000; i++) {
        // x covers -2^23 to 2^23 - 1, the full range whose product with 256 fits in 32 bits. The
        // random shift of 0 to 30 bits spreads z over small and large magnitudes alike, and the |
        // 1 keeps it from being 0.
        int32_t x = (int32_t)(random() % (1u << 24)) - (1 << 23), z = (int32_t)(random() >> (random() % 31)) | 1;
        // An unshifted draw with its top bit set comes out negative. Such a vertex would not be
        // projected at all, so it is moved to the nearest valid depth.
        if (z <= 0) z = 1;
        transformedVertices[0] = {x, x, z, 0};
        projectVertices(mesh.mesh);
        int64_t expected = std::clamp<int64_t>((int64_t)x * 256 / z + W / 2, -PROJECTION_LIMIT, PROJECTION_LIMIT);
        ASSERT_EQ(screenVertices[0].x, expected) << x << " / " << z;
    }
}

// Depths 0 and -256 cover both sides of the z > 0 condition. A skipped vertex leaves its
// screenVertices entry as it was, so whatever position was stored before stays in use.
TEST(Transform, VertexAtOrBehindTheEyeKeepsItsLastPosition) {
    TestMesh t;
    t.addVertex(0, 0, 0);
    t.addVertex(0, 0, 0);
    t.bind();
    // Recognisable values, written after bind() and before projecting; the third field is the
    // shade, which projection must not touch either.
    screenVertices[0] = {11, 22, 5};
    screenVertices[1] = {-33, 44, 6};
    transformedVertices[0] = {900, 900, 0, 0};
    transformedVertices[1] = {900, 900, -256, 0};
    projectVertices(t.mesh);
    EXPECT_EQ(screenVertices[0].x, 11);
    EXPECT_EQ(screenVertices[0].y, 22);
    EXPECT_EQ(screenVertices[1].x, -33);
    EXPECT_EQ(screenVertices[1].y, 44);
    EXPECT_EQ(screenVertices[1].shade, 6);
}

TEST(Transform, TransformMeshIsRotateTranslateProject) {
    TestMesh t;
    t.addVertex(2, -2, 8);
    t.bind();
    t.mesh.angleX = 3.141517f;  // y and z change sign
    t.mesh.posZ = 16.0f;
    // The order of the stages shows in the result. Translating before rotating would give z = -(8
    // + 16) x 256 = -6144, behind the eye, and the vertex would not be projected.
    transformMesh(t.mesh);
    // (2, 2, -8) x 256 + (0, 0, 4096) = (512, 512, 2048): 64 pixels right of and below the centre.
    EXPECT_EQ(transformedVertices[0].z, 2048);
    EXPECT_EQ(screenVertices[0].x, CX + 64);
    EXPECT_EQ(screenVertices[0].y, CY + 64);
}

TEST(Transform, NormalsAreRotatedWithoutTranslation) {
    TestMesh t;
    t.addVertex(0, 0, 0);
    t.addFace(0, 0, 0);
    t.vertexNormals[0] = {10, 20, 30};
    t.faceNormals[0] = {-1, 2, -3};
    t.bind();
    t.mesh.angleX = 3.141517f;
    // A translation leaking into the normals would add 256000 to each component, far from any
    // expected value.
    t.mesh.posX = t.mesh.posY = t.mesh.posZ = 1000.0f;
    rotateFaceNormals(t.mesh);
    rotateVertexNormals(t.mesh);
    EXPECT_EQ(rotatedFaceNormals[0].x, -256);
    EXPECT_EQ(rotatedFaceNormals[0].y, -512);
    EXPECT_EQ(rotatedFaceNormals[0].z, 768);
    EXPECT_EQ(rotatedVertexNormals[0].x, 2560);
    EXPECT_EQ(rotatedVertexNormals[0].y, -5120);
    EXPECT_EQ(rotatedVertexNormals[0].z, -7680);
}

// A rotated normal's z, in the scale that rotation leaves it in, and the shade that both faces and
// vertices must get from it.
struct LightCase {
    int32_t normalZ;
    uint16_t shade;
};

// Runs both shading functions over the same cases, with one vertex and one face per case. The
// rotated normals are written directly after bind(), so no rotation takes part.
void expectShades(int32_t mode, const std::vector<LightCase>& cases) {
    TestMesh t;
    for (size_t i = 0; i < cases.size(); i++) {
        t.addVertex(0, 0, 0);
        t.addFace(0, 0, 0);
    }
    t.bind();
    for (size_t i = 0; i < cases.size(); i++) {
        // x and y take no part in either rule.
        rotatedFaceNormals[i] = {70000, -70000, cases[i].normalZ, 0};
        rotatedVertexNormals[i] = {-5, 5, cases[i].normalZ, 0};
    }
    lightMode = mode;
    shadeFaces(t.mesh);
    shadeVertices(t.mesh);
    // lightMode is a global that later tests share, so it goes back to LIGHT_NORMAL_Z before the
    // results are checked.
    lightMode = LIGHT_NORMAL_Z;
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(faceShades[i].shade, cases[i].shade) << "mode " << mode << " n.z " << cases[i].normalZ;
        EXPECT_EQ(screenVertices[i].shade, cases[i].shade) << "mode " << mode << " n.z " << cases[i].normalZ;
    }
}

// The cases sit on the steps of the rule: 65280 / 256 is exactly 255, 65279 falls just short and
// gives 254, and 99999 / 256 = 390 is held at 255. Negative values are held at 0.
TEST(Lighting, NormalZRuleIsZOver256Clamped) {
    expectShades(LIGHT_NORMAL_Z,
                 {{65535, 255}, {65280, 255}, {65279, 254}, {256, 1}, {255, 0}, {-1, 0}, {-65536, 0}, {99999, 255}});
}

// The comparison is strict: 1 is already fully lit and 0 is black.
TEST(Lighting, LightVectorRuleIsFullyLitOrBlack) {
    expectShades(LIGHT_VECTOR, {{1, 255}, {0, 0}, {-5, 0}, {65536, 255}});
}

TEST(Lighting, OtherLightModesLeaveTheShadesAlone) {
    TestMesh t;
    t.addVertex(0, 0, 0);
    t.addFace(0, 0, 0);
    t.bind();
    // Neither 77 nor 88 is what the two rules would store for z = 65536, which is 255 under both,
    // so any write would show.
    faceShades[0].shade = 77;
    screenVertices[0].shade = 88;
    rotatedFaceNormals[0] = {0, 0, 65536, 0};
    rotatedVertexNormals[0] = {0, 0, 65536, 0};
    for (int32_t mode : {2, -1}) {
        lightMode = mode;
        shadeFaces(t.mesh);
        shadeVertices(t.mesh);
        EXPECT_EQ(faceShades[0].shade, 77);
        EXPECT_EQ(screenVertices[0].shade, 88);
    }
    lightMode = LIGHT_NORMAL_Z;
}

}  // namespace
