// The bunny scene: its texture, its set-up and pose, and every render mode on a closed mesh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "effects/bunny.h"
#include "effects/bunny_texture.h"
#include "geometry/transform.h"
#include "mesh_test_support.h"
#include "platform/framebuffer.h"
#include "profile/profile.h"
#include "raster/fillers.h"
#include "raster/reciprocal.h"
#include "raster/render_mesh.h"

namespace {

constexpr int W = SCREEN_WIDTH;

Pixel texel(int x, int y) { return bunnyTexture[y * BUNNY_TEXTURE_SIZE + x]; }
int brightness(Pixel p) { return rgb565Red8(p) + rgb565Green8(p) + rgb565Blue8(p); }

TEST(BunnyTexture, IsASymmetricGlowFromWhiteThroughBlueAndVioletToBlack) {
    // Nearly white in the middle.
    for (int c : {31, 32}) {
        Pixel p = texel(c, c);
        EXPECT_GE(rgb565Red8(p), 0xE0);
        EXPECT_GE(rgb565Green8(p), 0xE0);
        EXPECT_GE(rgb565Blue8(p), 0xE0);
    }
    // Black in the corners and along the rim's diagonal; dark at the middle of each side.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {8, 8}, {55, 55}}) {
        EXPECT_EQ(texel(x, y), 0) << x << "," << y;
    }
    EXPECT_LT(brightness(texel(0, 32)), 3 * 40);
    // Mirror-symmetric both ways and about the diagonal.
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            ASSERT_EQ(texel(x, y), texel(63 - x, y)) << x << "," << y;
            ASSERT_EQ(texel(x, y), texel(x, 63 - y)) << x << "," << y;
            ASSERT_EQ(texel(x, y), texel(y, x)) << x << "," << y;
        }
    }
    // Darkening outward from the middle, through a blue zone, then a violet one.
    bool blue = false, violet = false;
    for (int x = 32; x < 64; x++) {
        Pixel p = texel(x, 32);
        if (x > 32) {
            EXPECT_LE(brightness(p), brightness(texel(x - 1, 32))) << x;
        }
        int r = rgb565Red8(p), g = rgb565Green8(p), b = rgb565Blue8(p);
        if (b > 150 && b > r + 60 && b > g + 60 && !violet) blue = true;
        if (blue && r > g + 40 && b > g + 40 && r > 60) violet = true;
    }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(violet);
}

// Runs a test body in a fresh directory holding the given model as "bunnybig.3do".
class BunnyScene : public ::testing::Test {
protected:
    void SetUp() override {
        initReciprocalTable();
        saved = {renderModeSetting, depthBufferSetting};
        ASSERT_NE(getcwd(home, sizeof(home)), nullptr);
        dir = temporaryPath("scene");
        mkdir(dir.c_str(), 0700);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        freeMeshArrays(bunnyMesh);
        renderModeSetting = saved[0];
        depthBufferSetting = saved[1];
        remove("bunnybig.3do");
        EXPECT_EQ(chdir(home), 0);
        rmdir(dir.c_str());
    }
    void loadModel(const ModelWords& model) {
        freeMeshArrays(bunnyMesh);
        writeModel("bunnybig.3do", model);
        LoadFailure failure{};
        ASSERT_TRUE(initBunny(failure)) << failure.message;
    }
    char home[4096];
    std::string dir;
    std::array<int32_t, 2> saved;
};

TEST_F(BunnyScene, InitLoadsHalvedReversesTheWindingAndSetsThePose) {
    ModelWords m;
    m.header(3, 0, 2);
    m.add(65536 + 20), m.add(65536 - 6), m.add(65536 + 3);  // stored x 2: (10, -3, 1)
    m.vertex(0, 0, 0);
    m.vertex(0, 0, 0);
    m.add(0), m.add(1), m.add(2);
    m.add(2), m.add(0), m.add(1);
    bunnyMesh.angleX = 1.0f;
    loadModel(m);
    EXPECT_EQ(bunnyMesh.vertices[0].x, 10);
    EXPECT_EQ(bunnyMesh.vertices[0].y, -3);
    EXPECT_EQ(bunnyMesh.vertices[0].z, 1);  // 3 / 2 truncated
    // v0 is the file's third index, v2 its first.
    EXPECT_EQ(bunnyMesh.faces[0].v0, 2);
    EXPECT_EQ(bunnyMesh.faces[0].v1, 1);
    EXPECT_EQ(bunnyMesh.faces[0].v2, 0);
    EXPECT_EQ(bunnyMesh.faces[1].v0, 1);
    EXPECT_EQ(bunnyMesh.faces[1].v2, 2);
    EXPECT_EQ(bunnyMesh.posX, 0.0f);
    EXPECT_EQ(bunnyMesh.posY, 4096.0f);
    EXPECT_EQ(bunnyMesh.posZ, 8192.0f);
    EXPECT_EQ(bunnyMesh.angleX, 0.0f);
    EXPECT_EQ(bunnyMesh.angleY, 0.0f);
    EXPECT_EQ(bunnyMesh.angleZ, 0.0f);
}

TEST_F(BunnyScene, RenderSetsTheAnglesFromTheFrameAloneAndClearsFirst) {
    loadModel(icosphereModel(1, 2000));
    std::vector<Pixel> frame = blankFrame(0x7777);
    struct Case {
        int32_t frame;
        float angleY;
    } cases[] = {{12500, -1562.5f}, {37500, -4687.5f}, {0, 0.0f}, {3, -0.375f}, {-8, 1.0f}};
    for (const Case& c : cases) {
        renderBunny(c.frame, frame.data());
        EXPECT_EQ(std::bit_cast<uint32_t>(bunnyMesh.angleX), 0x40490E9Du);
        EXPECT_EQ(bunnyMesh.angleY, c.angleY) << c.frame;
        EXPECT_EQ(bunnyMesh.angleZ, 0.0f);
        EXPECT_EQ(bunnyMesh.posY, 4096.0f);
    }
    // Nothing of the earlier picture survives: the clear came first.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), (Pixel)0x7777), 0);
    // Frames do not depend on the frames before them.
    std::vector<Pixel> again = blankFrame();
    renderBunny(-8, again.data());
    renderBunny(12500, frame.data());
    renderBunny(-8, frame.data());
    EXPECT_EQ(frame, again);
}

TEST(ClearFramebuffer, SetsEveryPixelToBlack) {
    std::vector<Pixel> frame = blankFrame(0xFFFF);
    clearFramebuffer(frame.data());
    EXPECT_EQ(frame, blankFrame(0));
}

TEST_F(BunnyScene, AMissingModelIsReported) {
    LoadFailure failure{};
    EXPECT_FALSE(initBunny(failure));
    EXPECT_STREQ(failure.message, "cannot open the model file \"./bunnybig.3do\": No such file or directory");
}

// The pixels that some face of the posed mesh covers, each face drawn alone.
std::vector<bool> coverageOfAllFaces(const Mesh& mesh) {
    std::vector<Pixel> frame = blankFrame();
    for (int32_t i = 0; i < mesh.faceCount; i++) fillFlat(mesh.faces[i], frame.data(), 0xFFFF);
    std::vector<bool> covered(SCREEN_PIXELS);
    for (int i = 0; i < SCREEN_PIXELS; i++) covered[i] = frame[i] != 0;
    return covered;
}

std::vector<bool> nonBlack(const std::vector<Pixel>& frame) {
    std::vector<bool> set(SCREEN_PIXELS);
    for (int i = 0; i < SCREEN_PIXELS; i++) set[i] = frame[i] != 0;
    return set;
}

int countOf(const std::vector<bool>& set) { return (int)std::count(set.begin(), set.end(), true); }

// Renders the posed bunnyMesh in a mode into a cleared frame.
std::vector<Pixel> renderIn(int32_t base, int32_t depth, const Pixel* palette, const Pixel* texture, int32_t size) {
    renderModeSetting = base;
    depthBufferSetting = depth;
    std::vector<Pixel> frame = blankFrame();
    renderMesh(bunnyMesh, palette, texture, size, frame.data());
    return frame;
}

// Draws the loaded bunnyMesh, posed as at the given frame, in every render mode: each
// draws inside what the whole mesh covers and most of it.
void checkEveryMode(int32_t frameNumber) {
    std::array<Pixel, 256> palette;
    for (int i = 0; i < 256; i++) palette[i] = rgb565((unsigned)i >> 3, (unsigned)i >> 2, 31);  // never 0
    std::vector<Pixel> big(256 * 256);
    for (int i = 0; i < 256 * 256; i++) big[i] = (Pixel)(i | 1);
    // Texture words across each face, in 0 .. 255.
    for (int32_t k = 0; k < bunnyMesh.faceCount; k++) {
        Face& f = bunnyMesh.faces[k];
        f.s0 = 0, f.t0 = 0, f.s1 = 255, f.t1 = k & 255, f.s2 = 128, f.t2 = 255;
    }
    std::vector<Pixel> frame = blankFrame();
    bunnyMesh.angleX = 3.141517f;
    bunnyMesh.angleY = (float)(-(double)frameNumber * 0.125);
    transformMesh(bunnyMesh);
    std::vector<bool> silhouette = coverageOfAllFaces(bunnyMesh);
    ASSERT_GT(countOf(silhouette), 10000);
    struct Case {
        int32_t base, depth;
        const Pixel* texture;
        int32_t size;
    } cases[] = {
        {RENDER_FLAT, 0, nullptr, 64},     {RENDER_GOURAUD, 0, nullptr, 64},    {RENDER_ENVMAP, 0, bunnyTexture.data(), 64},
        {RENDER_TEXTURED, 0, big.data(), 256}, {RENDER_FLAT, 1, nullptr, 64},   {RENDER_GOURAUD, 1, nullptr, 64},
        {RENDER_ENVMAP, 1, bunnyTexture.data(), 64}, {RENDER_TEXTURED, 1, big.data(), 256},
        {RENDER_TEXTURED, 0, bunnyTexture.data(), 64},
    };
    for (const Case& c : cases) {
        std::vector<bool> drawn = nonBlack(renderIn(c.base, c.depth, palette.data(), c.texture, c.size));
        int inside = 0, outside = 0;
        for (int i = 0; i < SCREEN_PIXELS; i++) (silhouette[i] ? inside : outside) += drawn[i];
        EXPECT_EQ(outside, 0) << effectiveRenderMode();
        EXPECT_GT(inside, countOf(silhouette) / 2) << effectiveRenderMode();
    }
    // Points: a white pixel on every vertex; lines: white edges between them. Neither leaves
    // the box around the projected vertices, widened by one pixel for the lines (a step
    // rounded down can put a line's last pixel one row past its end).
    int left = W, right = -1, top = SCREEN_HEIGHT, bottom = -1;
    for (int32_t i = 0; i < bunnyMesh.vertexCount; i++) {
        const ScreenVertex& p = screenVertices[i];
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    ASSERT_GE(left, 0);
    ASSERT_LT(bottom, SCREEN_HEIGHT);
    for (int32_t mode : {RENDER_POINTS, RENDER_LINES}) {
        frame = renderIn(mode, 1, nullptr, nullptr, 0);
        int drawn = 0;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < W; x++) {
                if (!frame[y * W + x]) continue;
                drawn++;
                EXPECT_EQ(frame[y * W + x], 0xFFFF);
                int margin = mode == RENDER_LINES ? 1 : 0;
                EXPECT_TRUE(x >= left - margin && x <= right + margin && y >= top - margin && y <= bottom + margin)
                    << x << "," << y;
            }
        if (mode == RENDER_POINTS) {
            for (int32_t i = 0; i < bunnyMesh.vertexCount; i++)
                EXPECT_EQ(frame[screenVertices[i].y * W + screenVertices[i].x], 0xFFFF) << i;
            EXPECT_LE(drawn, bunnyMesh.vertexCount);
        } else {
            EXPECT_GT(drawn, countOf(silhouette) / 10);
        }
    }
}

TEST_F(BunnyScene, EveryRenderModeDrawsTheMesh) {
    loadModel(icosphereModel(3, 2500, true));
    checkEveryMode(12500);
}

// A pixel of the set with a neighbour outside it (or off the screen).
bool onOutline(const std::vector<bool>& set, int i) {
    int x = i % W, y = i / W;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int xx = x + dx, yy = y + dy;
            if (xx < 0 || yy < 0 || xx >= W || yy >= SCREEN_HEIGHT || !set[yy * W + xx]) return true;
        }
    return false;
}

// Mode 16 keeps the faces that run clockwise on the screen, mode 272 those whose rotated
// normal has z >= 0 (a test without perspective). With a texture that has no black texel, a
// mode's non-black pixels are the pixels it covers. On a closed mesh, the clockwise faces
// would cover exactly what the whole mesh covers if the walker's rounding tiled the screen
// perfectly; it does along shared edges, but a face that is a sliver (or degenerate) on
// the screen can cover a pixel of its own. So mode 16 may miss a few pixels of the outline
// that only slivers and back faces reach; the normal test keeps all of those on a sphere.
void compareOutlines(int32_t frame) {
    std::vector<Pixel> white(64 * 64, 0xFFFF);
    bunnyMesh.angleX = 3.141517f;
    bunnyMesh.angleY = (float)(-(double)frame * 0.125);
    transformMesh(bunnyMesh);
    std::vector<bool> all = coverageOfAllFaces(bunnyMesh);
    std::vector<bool> sorted = nonBlack(renderIn(RENDER_ENVMAP, 0, nullptr, white.data(), 64));
    std::vector<bool> depth = nonBlack(renderIn(RENDER_ENVMAP, 1, nullptr, white.data(), 64));
    EXPECT_TRUE(depth == all) << frame << ": " << countOf(depth) << " of " << countOf(all);
    int missing = 0;
    for (int i = 0; i < SCREEN_PIXELS; i++) {
        ASSERT_FALSE(sorted[i] && !depth[i]) << frame << " pixel " << i;
        if (depth[i] && !sorted[i]) {
            missing++;
            EXPECT_TRUE(onOutline(all, i)) << frame << " pixel " << i % W << "," << i / W;
        }
    }
    EXPECT_LE(missing, countOf(all) / 1000) << frame;
}

TEST_F(BunnyScene, EnvMappingWithTheDepthBufferCoversTheSphereAndWithoutItAllButSomeOutline) {
    loadModel(icosphereModel(3, 2500));
    for (int32_t frame : {12500, 37500, 0, 1, 6, 15, 17}) compareOutlines(frame);
}

// The render pass draws the mesh as it is at each call: faces and normals changed after
// initBunny change the picture. At frame 0 the rotation is diag(256, -256, -256), so a face
// is kept where its normal's z is 0 or below, and the vertex normal (0, 0, -256) turns to
// (0, 0, 65536), whose environment coordinates are (127, 127). With every vertex normal so,
// every pixel drawn is texel (31, 31), and the frame is exactly what the kept faces cover.
TEST_F(BunnyScene, PictureFollowsFacesAndNormalsChangedAfterInit) {
    struct Case {
        const char* name;
        int32_t faceNormalZ;    // every face normal set to (0, 0, this); 0: left as loaded
        int32_t collapseEvery;  // faces whose index is a multiple of this collapsed onto v0; 0: none
        bool drawsSomething;
    } cases[] = {
        {"vertex normals facing the viewer", 0, 0, true},
        {"face normals facing the viewer too", -256, 0, true},
        {"face normals turned away from the eye", 256, 0, false},
        {"faces collapsed onto their first corner", 0, 1, false},
        {"every other face collapsed, the rest facing", -256, 2, true},
    };
    const Pixel centre = texel(31, 31);
    for (const Case& c : cases) {
        loadModel(icosphereModel(3, 2500));
        std::vector<Pixel> before = blankFrame(), frame = blankFrame(), expected = blankFrame();
        renderBunny(0, before.data());
        ASSERT_GT(countOf(nonBlack(before)), 5000) << c.name;
        for (int32_t i = 0; i < bunnyMesh.vertexCount; i++) bunnyMesh.vertexNormals[i] = {0, 0, -256};
        for (int32_t i = 0; i < bunnyMesh.faceCount; i++) {
            Face& f = bunnyMesh.faces[i];
            if (c.faceNormalZ != 0) bunnyMesh.faceNormals[i] = {0, 0, c.faceNormalZ};
            if (c.collapseEvery != 0 && i % c.collapseEvery == 0) f.v1 = f.v2 = f.v0;
        }
        renderBunny(0, frame.data());
        for (int32_t i = 0; i < bunnyMesh.faceCount; i++)
            if (bunnyMesh.faceNormals[i].z <= 0) fillFlat(bunnyMesh.faces[i], expected.data(), centre);
        EXPECT_EQ(countOf(nonBlack(expected)) > 5000, c.drawsSomething) << c.name;
        EXPECT_TRUE(frame == expected) << c.name << ": " << countOf(nonBlack(frame)) << " pixels drawn, "
                                       << countOf(nonBlack(expected)) << " expected";
    }
}

// A triangle 40 pixels across in the middle of the screen at frame 0, moved shiftX units
// to the right, stored x 2; its two faces run both ways, so one of them faces the eye.
ModelWords middleTriangle(int32_t shiftX) {
    ModelWords m;
    m.header(3, 0, 2);
    for (auto [x, y] : {std::pair{-640, 4096 - 640}, {640, 4096 - 640}, {0, 4096 + 640}}) {
        m.add((x + shiftX) * 2 + 65536);
        m.add(y * 2 + 65536);
        m.add(65536);
    }
    m.add(0), m.add(1), m.add(2);
    m.add(0), m.add(2), m.add(1);
    return m;
}

// At frame 0 the rotation's x term is 256, and 256 x 2^24 = 2^32: in the transform's 32-bit
// products a vertex 2^24 units to the right is the vertex at the centre, and a triangle
// there is drawn in the middle of the screen. The loader refuses such a model.
TEST_F(BunnyScene, TriangleFarToTheRightIsRefusedNotDrawnInTheMiddle) {
    loadModel(middleTriangle(0));
    std::vector<Pixel> middle = blankFrame();
    renderBunny(0, middle.data());
    EXPECT_NE(middle[(SCREEN_HEIGHT / 2) * W + W / 2], 0);
    EXPECT_GT(countOf(nonBlack(middle)), 500);

    // What the far model would draw, were it read: the same mesh moved in memory.
    for (int32_t i = 0; i < bunnyMesh.vertexCount; i++) bunnyMesh.vertices[i].x += 1 << 24;
    std::vector<Pixel> far = blankFrame(0x1234);
    renderBunny(0, far.data());
    EXPECT_TRUE(far == middle);

    freeMeshArrays(bunnyMesh);
    writeModel("bunnybig.3do", middleTriangle(1 << 24));
    LoadFailure failure{};
    EXPECT_FALSE(initBunny(failure));
    EXPECT_STREQ(failure.message, "the model file \"./bunnybig.3do\" has vertex 0 at x = 16776576, outside the "
                                  "-9557 .. 9557 this program can draw (coordinates divided by 2)");
}

// The shipped model, loaded through initBunny from the source tree's data folder.
class ShippedBunny : public ::testing::Test {
protected:
    void SetUp() override {
        initReciprocalTable();
        saved = {renderModeSetting, depthBufferSetting};
        ASSERT_NO_FATAL_FAILURE(loadShippedBunny());
    }
    void TearDown() override {
        freeMeshArrays(bunnyMesh);
        renderModeSetting = saved[0];
        depthBufferSetting = saved[1];
    }
    std::array<int32_t, 2> saved;
};

#if defined(BENCH_PROFILE_HANDHELD)
constexpr int32_t FIRST_FRAME = 12500;
#else
constexpr int32_t FIRST_FRAME = 37500;
#endif

TEST_F(ShippedBunny, LoadsTheFileReversedWithNormalsOfLength256) {
    // The file read independently: counts, then the first and last face records.
    FILE* f = fopen(BENCH_SOURCE_DIR "/data/bunnybig.3do", "rb");
    ASSERT_NE(f, nullptr);
    auto word = [&](long offset) {
        uint8_t b[4];
        fseek(f, offset, SEEK_SET);
        EXPECT_EQ(fread(b, 1, 4, f), 4u);
        return (int32_t)(b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24);
    };
    int32_t nv = word(0), ne = word(4), nf = word(8);
    EXPECT_EQ(bunnyMesh.vertexCount, nv);
    EXPECT_EQ(bunnyMesh.edgeCount, ne);
    EXPECT_EQ(bunnyMesh.faceCount, nf);
    long faces = 12 + 12L * nv + 8L * ne;
    for (int32_t k : {0, nf / 2, nf - 1}) {
        EXPECT_EQ(bunnyMesh.faces[k].v0, word(faces + 12L * k + 8)) << k;
        EXPECT_EQ(bunnyMesh.faces[k].v1, word(faces + 12L * k + 4)) << k;
        EXPECT_EQ(bunnyMesh.faces[k].v2, word(faces + 12L * k)) << k;
    }
    int32_t stored = word(12);
    EXPECT_EQ(bunnyMesh.vertices[0].x, (stored - 65536) / 2);
    fclose(f);
    // Normals: no component beyond 256 (a component is at most the truncated length), and
    // nearly all of length 253 .. 258: the length is truncated before the division, which
    // can make the result a little longer than 256 (much longer for a tiny face, whose
    // length truncates to a small integer), and each component is truncated after it.
    for (const Vector3* normals : {bunnyMesh.faceNormals, bunnyMesh.vertexNormals}) {
        int32_t count = normals == bunnyMesh.faceNormals ? bunnyMesh.faceCount : bunnyMesh.vertexCount;
        int32_t unitLength = 0;
        for (int32_t i = 0; i < count; i++) {
            const Vector3& n = normals[i];
            ASSERT_TRUE(std::abs(n.x) <= 256 && std::abs(n.y) <= 256 && std::abs(n.z) <= 256) << i;
            int64_t squared = (int64_t)n.x * n.x + (int64_t)n.y * n.y + (int64_t)n.z * n.z;
            unitLength += squared >= 253 * 253 && squared <= 258 * 258;
        }
        EXPECT_GE(unitLength, count - count / 100);
    }
}

TEST_F(ShippedBunny, EveryRenderModeDrawsIt) { checkEveryMode(FIRST_FRAME); }

// The pixels covered by the faces a test keeps, each face drawn alone.
template <class Keep>
std::vector<bool> coverageOfFaces(Keep keep) {
    std::vector<Pixel> frame = blankFrame();
    for (int32_t i = 0; i < bunnyMesh.faceCount; i++) {
        const Face& f = bunnyMesh.faces[i];
        if (keep(i, screenVertices[f.v0], screenVertices[f.v1], screenVertices[f.v2])) fillFlat(f, frame.data(), 1);
    }
    return nonBlack(frame);
}

// Mode 16 keeps the faces that run clockwise on the screen, mode 272 those whose rotated
// normal has z >= 0. What each covers is exactly the union of what its kept faces cover
// (painter's order and depth buffer decide only which face shows). The two unions are
// not equal: the normal test ignores perspective, so it drops some faces that face the eye
// near the outline and keeps some that do not, and a face that is a sliver on the screen
// can cover a pixel of its own. On the bunny they differ by a fraction of a percent.
TEST_F(ShippedBunny, EnvMappingWithAndWithoutTheDepthBufferCoverAlmostTheSameOutline) {
    std::vector<Pixel> white(64 * 64, 0xFFFF);  // no black texel: non-black means covered
    for (int32_t frame : {FIRST_FRAME, FIRST_FRAME + 28, FIRST_FRAME + 60, 0}) {
        bunnyMesh.angleX = 3.141517f;
        bunnyMesh.angleY = (float)(-(double)frame * 0.125);
        transformMesh(bunnyMesh);
        rotateFaceNormals(bunnyMesh);
        std::vector<bool> all = coverageOfAllFaces(bunnyMesh);
        std::vector<bool> clockwise = coverageOfFaces([](int32_t, const ScreenVertex& a, const ScreenVertex& b,
                                                         const ScreenVertex& c) {
            return ((int64_t)a.x - b.x) * ((int64_t)c.y - b.y) - ((int64_t)a.y - b.y) * ((int64_t)c.x - b.x) < 0;
        });
        std::vector<bool> facing = coverageOfFaces(
            [](int32_t i, const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {
                return rotatedFaceNormals[i].z >= 0;
            });
        std::vector<bool> sorted = nonBlack(renderIn(RENDER_ENVMAP, 0, nullptr, white.data(), 64));
        std::vector<bool> depth = nonBlack(renderIn(RENDER_ENVMAP, 1, nullptr, white.data(), 64));
        EXPECT_TRUE(sorted == clockwise) << frame;
        EXPECT_TRUE(depth == facing) << frame;
        int different = 0;
        for (int i = 0; i < SCREEN_PIXELS; i++) different += sorted[i] != depth[i];
        EXPECT_LE(different, countOf(all) / 100) << frame << ": " << different << " of " << countOf(all);
        EXPECT_GT(countOf(all), 5000);
    }
}

// A regression guard behind the tests above: the test's first frame as shipped, checked
// by eye once (an upright, turning bunny lit from the viewer).
TEST_F(ShippedBunny, FirstFrameChecksum) {
    std::vector<Pixel> frame = blankFrame(0x1234);
    renderBunny(FIRST_FRAME, frame.data());
#if defined(BENCH_PROFILE_HANDHELD)
    constexpr uint64_t EXPECTED = 0x22614868f34a478cull;
#else
    constexpr uint64_t EXPECTED = 0xb72263e93a0bc429ull;
#endif
    EXPECT_EQ(frameChecksum(frame), EXPECTED) << std::hex << frameChecksum(frame);
}

}  // namespace
