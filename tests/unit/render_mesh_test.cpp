// The render pass: configuration, tables, points and lines, culling, and each mode's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "geometry/depth_sort.h"
#include "geometry/transform.h"
#include "mesh_test_support.h"
#include "profile/profile.h"
#include "raster/reciprocal.h"
#include "raster/render_mesh.h"
#include "raster/tables.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;

TEST(ReciprocalTable, Holds65536OverTheDifference) {
    initReciprocalTable();
    EXPECT_EQ(reciprocalTable[2048], 65536);
    EXPECT_EQ(reciprocalTable[0], -32);  // 65536 / -2048
    EXPECT_EQ(reciprocalTable[4095], 32);
    struct Case {
        int32_t d, r;
    } cases[] = {{1, 65536}, {2, 32768}, {3, 21845}, {-3, -21845}, {-1, -65536}, {10, 6553}, {2047, 32}, {-2048, -32}};
    for (const Case& c : cases) EXPECT_EQ(reciprocal(c.d), c.r) << c.d;
    for (int32_t d = -2048; d <= 2047; d++) {
        if (d == 0) continue;
        ASSERT_EQ(reciprocal(d), 65536 / d) << d;
    }
}

// Restores the configuration words after each test.
class RenderPass : public ::testing::Test {
protected:
    void SetUp() override {
        initReciprocalTable();
        saved = {renderModeSetting, depthBufferSetting, guardBand};
        frame = blankFrame();
        for (int i = 0; i < 256; i++) palette[i] = (Pixel)(0x2000 + i);
        texture.assign(256 * 256, 0x07E0);
    }
    void TearDown() override {
        renderModeSetting = saved[0];
        depthBufferSetting = saved[1];
        guardBand = saved[2];
    }
    void setMode(int32_t base, int32_t depth) {
        renderModeSetting = base;
        depthBufferSetting = depth;
    }
    // A vertex placed straight on the screen, with its depth and vertex normal.
    int32_t vertexAt(int32_t x, int32_t y, int32_t z = 1000, Vector3 normal = {0, 0, 256}) {
        int32_t v = mesh.addVertex(0, 0, 0);
        mesh.vertexNormals[v] = normal;
        screenVertices[v] = {x, y, 0};
        transformedVertices[v] = {0, 0, z, 0};
        return v;
    }
    int32_t faceOf(int32_t a, int32_t b, int32_t c, Vector3 normal) {
        int32_t f = mesh.addFace(a, b, c);
        mesh.faceNormals[f] = normal;
        return f;
    }
    void render(int32_t textureSize = 64, bool withPalette = true) {
        mesh.bind();
        renderMesh(mesh.mesh, withPalette ? palette.data() : nullptr, texture.data(), textureSize, frame.data());
    }
    int pixelsSet() const { return (int)std::count_if(frame.begin(), frame.end(), [](Pixel p) { return p != 0; }); }
    Pixel at(int x, int y) const { return frame[y * W + x]; }

    TestMesh mesh;  // angles 0: every rotation is 256 x the identity
    std::vector<Pixel> frame;
    std::array<Pixel, 256> palette;
    std::vector<Pixel> texture;
    std::array<int32_t, 3> saved;
};

TEST_F(RenderPass, ShippedConfigurationIsEnvMappingWithTheDepthBuffer) {
    EXPECT_EQ(renderModeSetting, 16);
    EXPECT_EQ(depthBufferSetting, 1);
    EXPECT_EQ(guardBand, 8);
    EXPECT_EQ(effectiveRenderMode(), 272);
}

TEST_F(RenderPass, EffectiveModeAddsTheDepthBitToFilledModesOnly) {
    struct Case {
        int32_t base, depth, effective;
    } cases[] = {
        {16, 1, 272}, {16, 0, 16}, {16, 2, 16}, {4, 1, 260}, {8, 1, 264}, {32, 1, 288}, {1, 1, 1},
        {2, 1, 2},    {3, 1, 3},   {5, 1, 261}, {0, 1, 0},   {-1, 1, -1}, {64, 0, 64},
    };
    for (const Case& c : cases) {
        setMode(c.base, c.depth);
        EXPECT_EQ(effectiveRenderMode(), c.effective) << c.base << " " << c.depth;
    }
}

TEST_F(RenderPass, TextureSizeGivesTheShift) {
    struct Case {
        int32_t size, shift;
    } cases[] = {{64, 2}, {256, 0}, {128, 1}, {1, 8}, {2, 7}, {100, 1}, {0, -1}, {512, -1}, {-64, -1}};
    for (const Case& c : cases) EXPECT_EQ(textureShiftFor(c.size), c.shift) << c.size;
}

TEST_F(RenderPass, PointsAreDrawnOnlyInsideTheScreen) {
    vertexAt(W - 1, H - 1);
    vertexAt(0, 0);
    vertexAt(W, 0);
    vertexAt(0, -1);
    vertexAt(-1, 5);
    vertexAt(5, H);
    for (int32_t depth : {0, 1}) {  // the depth setting does not touch the point mode
        frame = blankFrame();
        setMode(RENDER_POINTS, depth);
        render();
        EXPECT_EQ(at(W - 1, H - 1), 0xFFFF);
        EXPECT_EQ(at(0, 0), 0xFFFF);
        EXPECT_EQ(pixelsSet(), 2);
    }
}

struct LineCase {
    ScreenVertex p, q;
    std::vector<std::pair<int, int>> pixels;  // (offset x, row) as written
};

TEST_F(RenderPass, LinesStepBeforeEachPixelAndNeverDrawTheEnd) {
    std::vector<LineCase> cases = {
        // Horizontal, either direction: x 10 .. 19 on row 5.
        {{10, 5, 0}, {20, 5, 0}, {}},
        {{20, 5, 0}, {10, 5, 0}, {}},
        // Vertical: rows 10 .. 13.
        {{5, 10, 0}, {5, 14, 0}, {{5, 10}, {5, 11}, {5, 12}, {5, 13}}},
        // 45 degrees is y-major: the step 4096 comes first, so x starts at 1.
        {{0, 0, 0}, {4, 4, 0}, {{1, 0}, {2, 1}, {3, 2}, {4, 3}}},
        // x-major, y step 2048 (half a row): y 0.5, 1, 1.5, 2 -> rows 0 1 1 2; either direction.
        {{0, 0, 0}, {4, 2, 0}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        {{4, 2, 0}, {0, 0, 0}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
        // Both ends on one pixel: nothing.
        {{7, 7, 0}, {7, 7, 0}, {}},
    };
    for (int x = 10; x < 20; x++) cases[0].pixels.push_back({x, 5}), cases[1].pixels.push_back({x, 5});
    setMode(RENDER_LINES, 1);
    for (const LineCase& c : cases) {
        mesh = TestMesh();
        frame = blankFrame();
        int32_t a = vertexAt(c.p.x, c.p.y), b = vertexAt(c.q.x, c.q.y);
        mesh.edges.push_back({a, b, 0x0012ABCD});
        render();
        std::vector<Pixel> expected = blankFrame();
        for (auto [x, y] : c.pixels) expected[y * W + x] = 0xABCD;  // the colour's low 16 bits
        EXPECT_EQ(frame, expected) << c.p.x << "," << c.p.y << " -> " << c.q.x << "," << c.q.y;
    }
}

TEST_F(RenderPass, LinesContinueOnTheNextRowButNeverLeaveTheFramebuffer) {
    setMode(RENDER_LINES, 1);
    int32_t a = vertexAt(W - 2, 5), b = vertexAt(W + 2, 5);  // wraps onto row 6
    int32_t c = vertexAt(-3, 0), d = vertexAt(3, 0);           // offsets -3 .. -1 skipped
    int32_t e = vertexAt(W - 3, H - 1), f = vertexAt(W + 5, H - 1);
    int32_t g = vertexAt(0, -3000), h = vertexAt(10, 3000);    // longer than the table
    mesh.edges = {{a, b, 0xFFFF}, {c, d, 0xFFFF}, {e, f, 0xFFFF}, {g, h, 0xFFFF}};
    render();
    std::vector<Pixel> expected = blankFrame();
    for (int off : {5 * W + W - 2, 5 * W + W - 1, 6 * W, 6 * W + 1}) expected[off] = 0xFFFF;
    for (int x = 0; x < 3; x++) expected[x] = 0xFFFF;
    for (int x = W - 3; x < W; x++) expected[(H - 1) * W + x] = 0xFFFF;
    EXPECT_EQ(frame, expected);
}

TEST_F(RenderPass, GuardBandKeepsAFaceWithOneCornerNearTheScreen) {
    setMode(RENDER_FLAT, 0);
    for (int32_t corner : {-8, -9}) {
        mesh = TestMesh();
        frame = blankFrame();
        int32_t a = vertexAt(corner, corner), b = vertexAt(W + 100, -50), c = vertexAt(-50, H + 100);
        faceOf(a, b, c, {0, 0, 0});
        render();
        if (corner == -8) {
            EXPECT_EQ(at(0, 0), palette[0]);
            EXPECT_GT(pixelsSet(), W * H / 4);
        } else {
            EXPECT_EQ(pixelsSet(), 0);  // covers the screen, but every corner is outside
        }
    }
    // (-9, 0) is outside too: x alone is enough.
    mesh = TestMesh();
    faceOf(vertexAt(-9, 0), vertexAt(W + 100, -50), vertexAt(-50, H + 100), {0, 0, 0});
    render();
    EXPECT_EQ(pixelsSet(), 0);
}

// One face clockwise on the screen and one counter-clockwise, both with the given normals.
struct CullingCase {
    int32_t mode;  // base mode with the depth setting
    int32_t depth;
    bool clockwiseDrawn, counterClockwiseDrawn;
};

TEST_F(RenderPass, SortedModesCullByWindingDepthModesByNormal) {
    // Normals facing the viewer for the counter-clockwise face, away for the clockwise one:
    // the winding test and the normal test disagree on both.
    CullingCase cases[] = {
        {RENDER_FLAT, 0, true, false},    {RENDER_GOURAUD, 0, true, false}, {RENDER_ENVMAP, 0, true, false},
        {RENDER_TEXTURED, 0, true, false}, {RENDER_FLAT, 1, false, true},    {RENDER_GOURAUD, 1, false, true},
        {RENDER_ENVMAP, 1, false, true},   {RENDER_TEXTURED, 1, false, true},
    };
    for (const CullingCase& c : cases) {
        mesh = TestMesh();
        frame = blankFrame();
        // Clockwise on the screen (y down): (10,10) -> (30,10) -> (10,30).
        faceOf(vertexAt(10, 10), vertexAt(30, 10), vertexAt(10, 30), {0, 0, -256});
        // Counter-clockwise: (50,10) -> (50,30) -> (70,10).
        faceOf(vertexAt(50, 10), vertexAt(50, 30), vertexAt(70, 10), {0, 0, 1});
        setMode(c.mode, c.depth);
        render(256);
        bool clockwise = at(12, 12) != 0, counterClockwise = at(52, 12) != 0;
        EXPECT_EQ(clockwise, c.clockwiseDrawn) << effectiveRenderMode();
        EXPECT_EQ(counterClockwise, c.counterClockwiseDrawn) << effectiveRenderMode();
    }
}

TEST_F(RenderPass, NormalTestDrawsZeroZ) {
    setMode(RENDER_FLAT, 1);
    faceOf(vertexAt(10, 10), vertexAt(30, 10), vertexAt(10, 30), {256, 0, 0});
    render();
    EXPECT_NE(at(12, 12), 0);
}

TEST_F(RenderPass, FlatModesCopyTheFaceShadeIntoTheFace) {
    // Mode 260 copies before any test, so a culled face gets its shade too; mode 4 only
    // after the winding test.
    for (int32_t depth : {1, 0}) {
        mesh = TestMesh();
        frame = blankFrame();
        faceOf(vertexAt(10, 10), vertexAt(30, 10), vertexAt(10, 30), {0, 0, 128});  // shade 128
        faceOf(vertexAt(50, 10), vertexAt(70, 10), vertexAt(50, 30), {0, 0, -256});
        faceOf(vertexAt(90, 10), vertexAt(90, 30), vertexAt(110, 10), {0, 0, 200});  // counter-clockwise
        for (Face& f : mesh.faces) f.shade = 77;
        setMode(RENDER_FLAT, depth);
        render();
        EXPECT_EQ(mesh.faces[0].shade, 128);
        EXPECT_EQ(at(12, 12), palette[128]);
        if (depth == 1) {
            EXPECT_EQ(mesh.faces[1].shade, 0);  // culled by its normal, shade copied anyway
            EXPECT_EQ(mesh.faces[2].shade, 200);
        } else {
            EXPECT_EQ(mesh.faces[1].shade, 0);   // clockwise: passes the winding test
            EXPECT_EQ(mesh.faces[2].shade, 77);  // counter-clockwise: culled first
        }
    }
}

TEST_F(RenderPass, EnvironmentCoordinatesComeFromTheRotatedVertexNormals) {
    struct Case {
        Vector3 normal;  // x 256 at angle 0
        int32_t s, t;
    } cases[] = {
        {{0, 0, 256}, 127, 127},    // facing the viewer: the middle
        {{-256, 0, 0}, 1, 127},     // nx -65536: |-128 + 127| = 1
        {{256, 0, 0}, 255, 127},    // 128 + 127
        {{0, -256, 0}, 127, 1},
        {{-1, 3, 0}, 126, 128},     // -256 >> 9 = -1; 768 >> 9 = 1
        {{-512, 1024, 0}, 129, 127},  // |-256 + 127| = 129; (512 + 127) & 255 = 127
    };
    for (int32_t depth : {0, 1}) {
        mesh = TestMesh();
        for (const Case& c : cases) vertexAt(0, 0, 1000, c.normal);
        setMode(RENDER_ENVMAP, depth);
        render();
        for (size_t i = 0; i < std::size(cases); i++) {
            EXPECT_EQ(vertexTexCoords[i].s, cases[i].s) << i << " depth " << depth;
            EXPECT_EQ(vertexTexCoords[i].t, cases[i].t) << i << " depth " << depth;
        }
    }
}

// Each filled mode rotates the normal arrays its steps name, every entry of them, and leaves
// the other array as it was. At angle 0 a rotated normal is 256 x the normal.
TEST_F(RenderPass, EachFilledModeRotatesTheNormalArraysItsStepsName) {
    struct Case {
        int32_t base, depth;
        bool faceNormals, vertexNormals;
    } cases[] = {
        {RENDER_FLAT, 0, true, false},     {RENDER_GOURAUD, 0, false, true}, {RENDER_ENVMAP, 0, false, true},
        {RENDER_TEXTURED, 0, false, false}, {RENDER_FLAT, 1, true, false},   {RENDER_GOURAUD, 1, true, true},
        {RENDER_ENVMAP, 1, true, true},    {RENDER_TEXTURED, 1, true, false},
    };
    const Vertex stale = {7, -7, 7, 0};
    auto same = [](const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    for (const Case& c : cases) {
        mesh = TestMesh();
        frame = blankFrame();
        for (int32_t k = 0; k < 4; k++) {
            int32_t a = vertexAt(10 + 30 * k, 10, 1000, {k + 1, -2 * k, 3});
            int32_t b = vertexAt(30 + 30 * k, 10, 1000, {-k, 5, k});
            int32_t d = vertexAt(10 + 30 * k, 30, 1000, {0, k, -9});
            faceOf(a, b, d, {k - 2, 3 * k, -k});
        }
        for (int32_t i = 0; i < 12; i++) rotatedVertexNormals[i] = stale;
        for (int32_t i = 0; i < 4; i++) rotatedFaceNormals[i] = stale;
        setMode(c.base, c.depth);
        render(256);
        for (int32_t i = 0; i < 12; i++) {
            const Vector3& n = mesh.vertexNormals[i];
            Vertex rotated = c.vertexNormals ? Vertex{256 * n.x, 256 * n.y, 256 * n.z, 0} : stale;
            EXPECT_TRUE(same(rotatedVertexNormals[i], rotated)) << effectiveRenderMode() << " vertex " << i;
        }
        for (int32_t i = 0; i < 4; i++) {
            const Vector3& n = mesh.faceNormals[i];
            Vertex rotated = c.faceNormals ? Vertex{256 * n.x, 256 * n.y, 256 * n.z, 0} : stale;
            EXPECT_TRUE(same(rotatedFaceNormals[i], rotated)) << effectiveRenderMode() << " face " << i;
        }
        EXPECT_GT(pixelsSet(), 0) << effectiveRenderMode();
    }
}

TEST_F(RenderPass, DepthPassesClearTheDepthBufferFirst) {
    std::fill(std::begin(depthBuffer), std::end(depthBuffer), 5u);
    setMode(RENDER_ENVMAP, 1);
    faceOf(vertexAt(10, 10, 700), vertexAt(30, 10, 700), vertexAt(10, 30, 700), {0, 0, 0});
    render();
    EXPECT_EQ(depthBuffer[12 * W + 12], 700u);
    EXPECT_EQ(depthBuffer[0], 0xFFFFFFFFu);
    EXPECT_EQ(depthBuffer[SCREEN_PIXELS - 1], 0xFFFFFFFFu);
    EXPECT_NE(at(12, 12), 0);
}

TEST_F(RenderPass, DepthModesDrawInReverseIndexOrder) {
    // Two faces at the same depth over the same pixels (normals give shades 100 and 200):
    // the higher index is drawn first and keeps them.
    setMode(RENDER_FLAT, 1);
    faceOf(vertexAt(10, 10), vertexAt(30, 10), vertexAt(10, 30), {0, 0, 100});
    faceOf(vertexAt(10, 10), vertexAt(30, 10), vertexAt(10, 30), {0, 0, 200});
    render();
    EXPECT_EQ(at(12, 12), palette[200]);
}

TEST_F(RenderPass, SortedModesPaintFarToNear) {
    // Face 0 near, face 1 far, over the same pixels: the near one is painted last.
    setMode(RENDER_FLAT, 0);
    faceOf(vertexAt(10, 10, 500), vertexAt(30, 10, 500), vertexAt(10, 30, 500), {0, 0, 10});
    faceOf(vertexAt(10, 10, 900), vertexAt(30, 10, 900), vertexAt(10, 30, 900), {0, 0, 20});
    render();
    EXPECT_EQ(at(12, 12), palette[10]);
    EXPECT_EQ(faceOrder[0], 1u);
}

TEST_F(RenderPass, ModesOutsideTheTableOrWithoutTheirTablesDrawNothing) {
    faceOf(vertexAt(10, 10), vertexAt(30, 10), vertexAt(10, 30), {0, 0, 256});
    mesh.edges.push_back({0, 1, 0xFFFF});
    struct Case {
        int32_t base, depth, textureSize;
        bool palette;
    } cases[] = {
        {3, 1, 64, true},        {5, 1, 64, true},       {64, 1, 64, true},  {64, 0, 64, true},
        {0, 0, 64, true},        {-1, 0, 64, true},      {RENDER_FLAT, 0, 64, false},
        {RENDER_FLAT, 1, 64, false}, {RENDER_GOURAUD, 0, 64, false}, {RENDER_GOURAUD, 1, 64, false},
        {RENDER_ENVMAP, 1, 32, true},    // the depth-buffered envmap reads 64 x 64
        {RENDER_TEXTURED, 1, 128, true}, // the depth-buffered textured mode reads 256 x 256
        {RENDER_ENVMAP, 0, 100, true},   // not a power of two
        {RENDER_TEXTURED, 0, 0, true},
    };
    for (const Case& c : cases) {
        frame = blankFrame(0x1234);
        setMode(c.base, c.depth);
        render(c.textureSize, c.palette);
        EXPECT_EQ(frame, blankFrame(0x1234)) << c.base << " " << c.depth << " size " << c.textureSize;
    }
}

TEST_F(RenderPass, CountDrawnFacesCountsTheFacesPassingTheModesTests) {
    faceOf(vertexAt(10, 10), vertexAt(30, 10), vertexAt(10, 30), {0, 0, -256});         // cw, away
    faceOf(vertexAt(50, 10), vertexAt(50, 30), vertexAt(70, 10), {0, 0, 256});          // ccw, facing
    faceOf(vertexAt(-90, -90), vertexAt(-50, -90), vertexAt(-90, -50), {0, 0, 256});    // off the band
    faceOf(vertexAt(90, 10), vertexAt(110, 10), vertexAt(90, 30), {0, 0, 0});           // cw, edge-on
    setMode(RENDER_ENVMAP, 1);
    render();
    EXPECT_EQ(countDrawnFaces(mesh.mesh), 2);  // faces 1 and 3
    setMode(RENDER_ENVMAP, 0);
    render();
    EXPECT_EQ(countDrawnFaces(mesh.mesh), 2);  // faces 0 and 3
    setMode(RENDER_POINTS, 0);
    EXPECT_EQ(countDrawnFaces(mesh.mesh), 0);
}

}  // namespace
