// The one-sweep pass of the bunny's mode (RENDER_ENVMAP with RENDER_DEPTH) against the plain
// pass it replaces, kept here as the reference: rotate both normal arrays, clear the depth
// buffer, the environment coordinates, then fillEnvMappedDepth with shift 2 for the faces
// from the last to the first whose rotated normal's z is not negative. Both must leave the
// same pixels, the same depths and the same environment coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/bunny.h"
#include "geometry/bunny_texture.h"
#include "geometry/transform.h"
#include "mesh_test_support.h"
#include "profile/profile.h"
#include "raster/fillers.h"
#include "raster/reciprocal.h"
#include "raster/envmap_depth_pass.h"
#include "raster/render_mesh.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;

struct PassResult {
    std::vector<Pixel> frame;
    std::vector<uint32_t> depth;
    std::vector<TexCoord> coordinates;
};

PassResult captured(const Mesh& mesh, const std::vector<Pixel>& frame) {
    PassResult r{frame, std::vector<uint32_t>(depthBuffer, depthBuffer + SCREEN_PIXELS), {}};
    for (int32_t i = 0; i < mesh.vertexCount; i++) r.coordinates.push_back(vertexTexCoords[i]);
    return r;
}

// The plain pass, step by step as the render pass table gives it.
PassResult referencePass(Mesh& mesh, const Pixel* texture, Pixel background) {
    std::vector<Pixel> frame(SCREEN_PIXELS, background);
    rotateFaceNormals(mesh);
    rotateVertexNormals(mesh);
    std::fill(depthBuffer, depthBuffer + SCREEN_PIXELS, 0xFFFFFFFFu);
    for (int32_t i = mesh.vertexCount - 1; i >= 0; i--)
        vertexTexCoords[i] = {envCoordinate(rotatedVertexNormals[i].x), envCoordinate(rotatedVertexNormals[i].y)};
    for (int32_t i = mesh.faceCount - 1; i >= 0; i--)
        if (rotatedFaceNormals[i].z >= 0) fillEnvMappedDepth(mesh.faces[i], frame.data(), 2, texture);
    return captured(mesh, frame);
}

PassResult fastPass(Mesh& mesh, const Pixel* texture, Pixel background) {
    std::vector<Pixel> frame(SCREEN_PIXELS, background);
    // Stale values that the pass must overwrite.
    std::fill(depthBuffer, depthBuffer + SCREEN_PIXELS, 12345u);
    for (int32_t i = 0; i < mesh.vertexCount; i++) vertexTexCoords[i] = {-1, -1};
    renderMesh(mesh, nullptr, texture, 64, frame.data());
    return captured(mesh, frame);
}

// Where the two differ first, for the failure message.
std::string firstDifference(const PassResult& fast, const PassResult& plain) {
    for (int i = 0; i < SCREEN_PIXELS; i++) {
        if (fast.frame[i] != plain.frame[i] || fast.depth[i] != plain.depth[i])
            return "pixel (" + std::to_string(i % W) + ", " + std::to_string(i / W) + "): " +
                   std::to_string(fast.frame[i]) + " / " + std::to_string(plain.frame[i]) + ", depth " +
                   std::to_string(fast.depth[i]) + " / " + std::to_string(plain.depth[i]);
    }
    for (size_t v = 0; v < plain.coordinates.size(); v++)
        if (fast.coordinates[v].s != plain.coordinates[v].s || fast.coordinates[v].t != plain.coordinates[v].t)
            return "coordinates of vertex " + std::to_string(v);
    return "none";
}

bool samePass(const PassResult& a, const PassResult& b) {
    if (a.frame != b.frame || a.depth != b.depth || a.coordinates.size() != b.coordinates.size()) return false;
    for (size_t v = 0; v < a.coordinates.size(); v++)
        if (a.coordinates[v].s != b.coordinates[v].s || a.coordinates[v].t != b.coordinates[v].t) return false;
    return true;
}

// A texture whose every texel differs, so that a wrong texel address shows.
std::vector<Pixel> numberedTexture() {
    std::vector<Pixel> t(64 * 64);
    for (int i = 0; i < 64 * 64; i++) t[i] = (Pixel)(i * 7 + 1);
    return t;
}

class EnvMappedDepthPass : public ::testing::Test {
protected:
    void SetUp() override {
        initReciprocalTable();
        saved = {renderModeSetting, depthBufferSetting, guardBand};
        renderModeSetting = RENDER_ENVMAP;
        depthBufferSetting = 1;
    }
    void TearDown() override {
        renderModeSetting = saved[0];
        depthBufferSetting = saved[1];
        guardBand = saved[2];
    }
    std::array<int32_t, 3> saved;
    std::vector<Pixel> texture = numberedTexture();
};

// Random faces in a scene: corners spread over a box around the screen, depths, normals
// pointing every way (so the normal test and the environment coordinates vary).
struct Scene {
    const char* name;
    int32_t faces;
    int32_t xMin, xMax, yMin, yMax;  // corner positions
    int32_t zMin, zMax;
    int32_t size;  // 0: corners anywhere in the box; else each face within size pixels of its first corner
    int32_t guardBand;
    bool drawsSomething = true;
};

void buildScene(TestMesh& mesh, const Scene& scene, uint32_t seed) {
    std::mt19937 random(seed);
    auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    for (int32_t f = 0; f < scene.faces; f++) {
        int32_t corner[3];
        int32_t x0 = uniform(scene.xMin, scene.xMax), y0 = uniform(scene.yMin, scene.yMax);
        for (int k = 0; k < 3; k++) {
            int32_t x = x0, y = y0;
            if (k > 0 || scene.size == 0) {
                x = scene.size ? x0 + uniform(-scene.size, scene.size) : uniform(scene.xMin, scene.xMax);
                y = scene.size ? y0 + uniform(-scene.size, scene.size) : uniform(scene.yMin, scene.yMax);
            }
            corner[k] = mesh.addVertex(0, 0, 0);
            mesh.vertexNormals[corner[k]] = {uniform(-256, 256), uniform(-256, 256), uniform(-256, 256)};
            screenVertices[corner[k]] = {x, y, 0};
            transformedVertices[corner[k]] = {0, 0, uniform(scene.zMin, scene.zMax), 0};
        }
        int32_t face = mesh.addFace(corner[0], corner[1], corner[2]);
        mesh.faceNormals[face] = {0, 0, uniform(-3, 8)};  // mostly facing, some edge-on, some away
    }
}

TEST_F(EnvMappedDepthPass, DrawsWhatThePlainPassDrawsForRandomScenes) {
    const Scene scenes[] = {
        // Tiny faces on and around the screen, like a detailed model's: heights 0 .. 3.
        {"tiny", 4000, -12, W + 12, -12, H + 12, 100, 5000, 2, 8},
        // Tiny faces crowded at the edges, where the rows and columns are clipped.
        {"tiny at the edges", 3000, -3, 3, -3, H + 3, 100, 200, 3, 8},
        {"tiny at the bottom", 3000, -3, W + 3, H - 4, H + 3, 100, 200, 3, 8},
        // Medium faces crossing the edges; equal depths for the first-drawn-keeps rule.
        {"medium", 600, -60, W + 60, -60, H + 60, 500, 500, 60, 8},
        // Big faces reaching far off the screen on every side.
        {"big", 200, -700, W + 700, -700, H + 700, 1, 1 << 30, 0, 8},
        // Mostly taller than the reciprocal table, or with spans wider than it: not drawn.
        {"huge", 100, -2500, 2500, -2500, 2500, -1000, 1 << 30, 0, 8, false},
        // Negative depths, read as unsigned: behind every positive one.
        {"negative depth", 500, -20, W + 20, -20, H + 20, -100000, 100000, 30, 8},
        // Other guard bands: none, the whole plane, and one that keeps nothing.
        {"no guard band", 1500, -20, W + 20, -20, H + 20, 100, 5000, 12, 0},
        {"wide guard band", 300, -5000, W + 5000, -5000, H + 5000, 100, 5000, 400, 1 << 30},
        {"empty guard band", 300, -20, W + 20, -20, H + 20, 100, 5000, 12, -W, false},
    };
    for (const Scene& scene : scenes) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            TestMesh mesh;
            buildScene(mesh, scene, seed);
            mesh.bind();
            guardBand = scene.guardBand;
            PassResult fast = fastPass(mesh.mesh, texture.data(), 0x1234);
            PassResult plain = referencePass(mesh.mesh, texture.data(), 0x1234);
            EXPECT_TRUE(samePass(fast, plain)) << scene.name << " seed " << seed << ": " << firstDifference(fast, plain);
            if (scene.drawsSomething) {
                EXPECT_GT(std::count_if(plain.frame.begin(), plain.frame.end(), [](Pixel p) { return p != 0x1234; }), 0)
                    << scene.name << ": the scene draws something";
            }
        }
    }
}

// The compact face records and packed vertex normals against the mesh's arrays: a prepared
// mesh draws the same, a face or vertex normal that does not fit the packing leaves the mesh
// drawn from its arrays, and so does a mesh whose arrays are not the prepared ones.
TEST_F(EnvMappedDepthPass, PreparedFacesDrawWhatTheArraysDraw) {
    const Scene scenes[] = {
        {"tiny", 4000, -12, W + 12, -12, H + 12, 100, 5000, 2, 8},
        {"medium", 600, -60, W + 60, -60, H + 60, 500, 500, 60, 8},
    };
    for (const Scene& scene : scenes) {
        struct Wide {
            int32_t face, vertex;  // a component too wide for the packing, or 0
        };
        for (Wide wide : {Wide{0, 0}, Wide{600, 0}, Wide{-513, 0}, Wide{0, 512}}) {
            TestMesh mesh;
            buildScene(mesh, scene, 5);
            // Normals pointing every way, some too wide for the records if asked, and a turn
            // that makes every component count in the normal test.
            for (int32_t f = 0; f < (int32_t)mesh.faceNormals.size(); f++) {
                mesh.faceNormals[f] = {(f * 37) % 513 - 256, (f * 91) % 513 - 256, (f * 53) % 9 - 2};
                if (wide.face != 0 && f % 7 == 0) mesh.faceNormals[f].x = wide.face;
            }
            for (size_t v = 0; v < mesh.vertexNormals.size(); v += 5)
                if (wide.vertex != 0) mesh.vertexNormals[v].y = wide.vertex;
            mesh.bind();
            mesh.mesh.angleX = 0.3f;
            mesh.mesh.angleY = 1.1f;
            guardBand = scene.guardBand;
            prepareEnvMappedDepthPass(mesh.mesh);
            PassResult fast = fastPass(mesh.mesh, texture.data(), 0x1234);
            PassResult plain = referencePass(mesh.mesh, texture.data(), 0x1234);
            EXPECT_TRUE(samePass(fast, plain))
                << scene.name << " " << wide.face << " " << wide.vertex << ": " << firstDifference(fast, plain);
            // The same faces in other arrays: drawn from those.
            TestMesh copy = mesh;
            std::swap(copy.faces[0], copy.faces[1]);
            copy.bind();
            fast = fastPass(copy.mesh, texture.data(), 0x1234);
            plain = referencePass(copy.mesh, texture.data(), 0x1234);
            EXPECT_TRUE(samePass(fast, plain)) << scene.name << " copy: " << firstDifference(fast, plain);
        }
    }
    prepareEnvMappedDepthPass(Mesh{});  // nothing left prepared from this test's storage
}

// The small faces' spans assume reciprocal(1) and reciprocal(2) as initReciprocalTable fills
// them; with any other table the pass still draws what the plain pass draws with it.
TEST_F(EnvMappedDepthPass, DrawsWhatThePlainPassDrawsWithAnotherReciprocalTable) {
    const Scene scene = {"tiny", 4000, -12, W + 12, -12, H + 12, 100, 5000, 2, 8};
    for (int32_t d : {1, 2}) {
        TestMesh mesh;
        buildScene(mesh, scene, 9);
        mesh.bind();
        guardBand = scene.guardBand;
        reciprocalTable[d - RECIPROCAL_MIN] -= 1;
        PassResult fast = fastPass(mesh.mesh, texture.data(), 0x1234);
        PassResult plain = referencePass(mesh.mesh, texture.data(), 0x1234);
        initReciprocalTable();
        EXPECT_TRUE(samePass(fast, plain)) << "reciprocal(" << d << ") - 1: " << firstDifference(fast, plain);
    }
}

// The shipped model over frames of the test and poses it never takes (other tilts), so that
// other faces are near the outline.
TEST_F(EnvMappedDepthPass, DrawsWhatThePlainPassDrawsForTheShippedBunny) {
    ASSERT_NO_FATAL_FAILURE(loadShippedBunny());
    struct Pose {
        float angleX, angleY, angleZ, posZ;
    } poses[] = {
        {3.141517f, -1562.5f, 0.0f, 8192.0f}, {3.141517f, -4687.5f, 0.0f, 8192.0f}, {3.141517f, 0.0f, 0.0f, 8192.0f},
        {3.141517f, -1.0f, 0.0f, 8192.0f},    {2.5f, 0.7f, 0.3f, 8192.0f},        {3.141517f, 2.0f, 0.0f, 2500.0f},
        {1.0f, -3.0f, 2.0f, 1200.0f},  // close enough to reach off the screen
    };
    for (const Pose& p : poses) {
        bunnyMesh.angleX = p.angleX;
        bunnyMesh.angleY = p.angleY;
        bunnyMesh.angleZ = p.angleZ;
        bunnyMesh.posZ = p.posZ;
        transformMesh(bunnyMesh);
        PassResult fast = fastPass(bunnyMesh, bunnyTexture.data(), 0);
        PassResult plain = referencePass(bunnyMesh, bunnyTexture.data(), 0);
        EXPECT_TRUE(samePass(fast, plain)) << "pose " << p.angleX << " " << p.angleY << ": " << firstDifference(fast, plain);
        EXPECT_GT(std::count_if(plain.frame.begin(), plain.frame.end(), [](Pixel q) { return q != 0; }), 5000);
    }
    freeMeshArrays(bunnyMesh);
}

}  // namespace
