// The converter's scene checks: the poses and face tests it reports are the program's own
// (compared with what initBunny and renderBunny leave in the working arrays), and its own
// additions (the wrap-around flags, the sort into faces towards and away from the eye, the
// volume) on small hand-made models.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converters/mesh_3do/model_file.h"
#include "converters/mesh_3do/scene_check.h"
#include "converters/mesh_3do/tests/tool_runner.h"
#include "effects/bunny.h"
#include "geometry/transform.h"
#include "profile/profile.h"
#include "raster/reciprocal.h"
#include "raster/render_mesh.h"

namespace {

// What the program leaves in its working arrays after renderBunny draws a frame.
struct ProgramFrame {
    std::vector<Vertex> view, faceNormals;
    std::vector<ScreenVertex> screen;
    int32_t drawnByNormal = 0;   // faces the shipped mode (environment map, depth buffer) draws
    int32_t drawnByWinding = 0;  // faces the same mode without the depth buffer would draw
};

void freeBunnyMesh() {
    std::free(bunnyMesh.vertices);
    std::free(bunnyMesh.edges);
    std::free(bunnyMesh.faces);
    std::free(bunnyMesh.faceNormals);
    std::free(bunnyMesh.vertexNormals);
    bunnyMesh = Mesh{};
}

// initBunny on dir's bunnybig.3do, as the program starts.
void startProgram(const std::string& dir) {
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0) << dir;
    freeBunnyMesh();
    initReciprocalTable();
    LoadFailure failure{};
    const bool loaded = initBunny(failure);
    ASSERT_EQ(chdir(home), 0);
    ASSERT_TRUE(loaded) << failure.message;
}

ProgramFrame drawProgramFrame(int32_t frame) {
    std::vector<Pixel> framebuffer(SCREEN_PIXELS);
    renderBunny(frame, framebuffer.data());
    ProgramFrame out;
    out.view.assign(transformedVertices, transformedVertices + bunnyMesh.vertexCount);
    out.screen.assign(screenVertices, screenVertices + bunnyMesh.vertexCount);
    out.faceNormals.assign(rotatedFaceNormals, rotatedFaceNormals + bunnyMesh.faceCount);
    out.drawnByNormal = countDrawnFaces(bunnyMesh);
    const int32_t depth = depthBufferSetting;
    depthBufferSetting = 0;
    out.drawnByWinding = countDrawnFaces(bunnyMesh);
    depthBufferSetting = depth;
    return out;
}

bool sameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b, std::string& first) {
    if (a.size() != b.size()) return first = "counts differ", false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z)
            return first = "entry " + std::to_string(i), false;
    return true;
}

bool sameScreen(const std::vector<ScreenVertex>& a, const std::vector<ScreenVertex>& b, std::string& first) {
    if (a.size() != b.size()) return first = "counts differ", false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return first = "vertex " + std::to_string(i), false;
    return true;
}

// The report's line for angle 0, from the program's screen positions and depths of frame 0.
std::string reportLineOfFrame0(const ProgramFrame& program) {
    int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN}, nearest = INT32_MAX;
    for (size_t i = 0; i < program.screen.size(); i++) {
        const int32_t s[2] = {program.screen[i].x, program.screen[i].y};
        for (int k = 0; k < 2; k++) lo[k] = std::min(lo[k], s[k]), hi[k] = std::max(hi[k], s[k]);
        nearest = std::min(nearest, program.view[i].z);
    }
    char line[200];
    std::snprintf(line, sizeof line, "\nangleY 0: screen x %d..%d, y %d..%d (%d x %d px on %d x %d), nearest z %.1f\n",
                  lo[0], hi[0], lo[1], hi[1], hi[0] - lo[0] + 1, hi[1] - lo[1] + 1, SCREEN_WIDTH, SCREEN_HEIGHT,
                  nearest / 256.0);
    return line;
}

Model readShippedModel() {
    Model model;
    std::string error;
    EXPECT_TRUE(readModelFile(BENCH_SOURCE_DIR "/data/bunnybig.3do", model, error)) << error;
    return model;
}

// The shipped bunny at the frames of the bunny test (all of the handheld build's, the first of
// the desktop build's) and a few others: the converter's pose and face tests are what the
// program computes for the same file and frame, to the last unit.
TEST(SceneCheckTest, PosesAndFaceTestsAreTheProgramsForTheSameModelAndFrame) {
    const Model model = readShippedModel();
    ASSERT_EQ(model.vertices.size(), 34835u);
    startProgram(BENCH_SOURCE_DIR "/data");
    const LoadedModel loaded(model);

    // As loaded: the same coordinates, corners and face normals.
    ASSERT_EQ(bunnyMesh.vertexCount, loaded.mesh.vertexCount);
    ASSERT_EQ(bunnyMesh.faceCount, loaded.mesh.faceCount);
    long differing = 0;
    for (int32_t i = 0; i < bunnyMesh.vertexCount; i++) {
        const Vertex &p = bunnyMesh.vertices[i], &q = loaded.vertices[i];
        differing += p.x != q.x || p.y != q.y || p.z != q.z;
    }
    for (int32_t i = 0; i < bunnyMesh.faceCount; i++) {
        const Face &f = bunnyMesh.faces[i], &g = loaded.faces[i];
        const Vector3 &n = bunnyMesh.faceNormals[i], &m = loaded.mesh.faceNormals[i];
        differing += f.v0 != g.v0 || f.v1 != g.v1 || f.v2 != g.v2 || n.x != m.x || n.y != m.y || n.z != m.z;
    }
    EXPECT_EQ(differing, 0);

    std::vector<int32_t> frames = {0, 1, 2, 3, -8};
    for (int32_t frame = 12500; frame < 12580; frame++) frames.push_back(frame);
    for (int32_t frame = 37500; frame < 37540; frame++) frames.push_back(frame);
    for (int32_t frame : frames) {
        ProgramFrame program = drawProgramFrame(frame);
        ScenePose pose = poseScene(loaded, bunnyAngleY(frame));
        std::string first;
        EXPECT_TRUE(sameVertices(pose.view, program.view, first)) << "frame " << frame << ", turned: " << first;
        EXPECT_TRUE(sameScreen(pose.screen, program.screen, first)) << "frame " << frame << ", projected: " << first;
        EXPECT_TRUE(sameVertices(pose.faceNormals, program.faceNormals, first))
            << "frame " << frame << ", normals: " << first;
        EXPECT_FALSE(pose.overflow) << frame;

        // Every vertex is in front of the eye and on the screen, so the render pass's guard
        // band keeps every face and its count is that of the face tests alone.
        int32_t nearest = INT32_MAX;
        for (const Vertex& v : program.view) nearest = std::min(nearest, v.z);
        EXPECT_EQ(pose.minViewZ, nearest) << frame;
        ASSERT_GT(nearest, 0) << frame;
        ASSERT_GE(pose.screenMin[0], 0);
        ASSERT_LT(pose.screenMax[0], SCREEN_WIDTH);
        FaceCounts c = countFaces(loaded, pose);
        ASSERT_EQ(c.front + c.back, loaded.mesh.faceCount) << frame;
        EXPECT_EQ(c.frontNormal + c.backNormal, program.drawnByNormal) << frame;
        EXPECT_EQ(c.frontWinding + c.backWinding, program.drawnByWinding) << frame;
    }

    freeBunnyMesh();
}

// A model of one triangle, in file units.
Model triangle(std::array<int32_t, 3> a, std::array<int32_t, 3> b, std::array<int32_t, 3> c) {
    Model model;
    model.vertices = {a, b, c};
    model.faces = {{0, 1, 2}};
    return model;
}

// The same small model written to a file and loaded by initBunny: the converter loads it to
// the same coordinates and normals, and poses it the same, at any angle.
TEST(SceneCheckTest, LoadsAModelFileAsTheProgramDoes) {
    // Odd and negative coordinates, so that the divisor truncates toward zero.
    Model model;
    model.vertices = {{-301, 8001, -5}, {499, 7803, 211}, {3, 8999, 97}, {-17, 8203, -603}};
    model.faces = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    buildEdges(model);
    std::string dir = makeScratchDir();
    ASSERT_TRUE(writeModelFile((dir + "/bunnybig.3do").c_str(), model));
    startProgram(dir);
    const LoadedModel loaded(model);
    ASSERT_EQ(loaded.mesh.vertexCount, 4);
    EXPECT_EQ(loaded.vertices[0].x, -150);
    EXPECT_EQ(loaded.vertices[0].z, -2);
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(loaded.vertices[i].x, bunnyMesh.vertices[i].x) << i;
        EXPECT_EQ(loaded.vertices[i].y, bunnyMesh.vertices[i].y) << i;
        EXPECT_EQ(loaded.vertices[i].z, bunnyMesh.vertices[i].z) << i;
        EXPECT_EQ(loaded.faces[i].v0, bunnyMesh.faces[i].v0) << i;
        EXPECT_EQ(loaded.faces[i].v2, bunnyMesh.faces[i].v2) << i;
        EXPECT_EQ(loaded.mesh.faceNormals[i].x, bunnyMesh.faceNormals[i].x) << i;
        EXPECT_EQ(loaded.mesh.faceNormals[i].z, bunnyMesh.faceNormals[i].z) << i;
    }
    for (int32_t frame : {0, 5, 12500, 37501}) {
        ProgramFrame program = drawProgramFrame(frame);
        if (frame == 0) {
            // The report gives the program's screen extent and nearest depth.
            const std::string line = reportLineOfFrame0(program), report = sceneReport(model);
            EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        }
        ScenePose pose = poseScene(loaded, bunnyAngleY(frame));
        std::string first;
        EXPECT_TRUE(sameScreen(pose.screen, program.screen, first)) << frame << ": " << first;
        EXPECT_TRUE(sameVertices(pose.faceNormals, program.faceNormals, first)) << frame << ": " << first;
        FaceCounts c = countFaces(loaded, pose);
        EXPECT_EQ(c.frontNormal + c.backNormal, program.drawnByNormal) << frame;
        EXPECT_EQ(c.frontWinding + c.backWinding, program.drawnByWinding) << frame;
    }
    freeBunnyMesh();

    // Beyond the program's limit, where only the converter looks, the coordinates are still
    // the reader's: divided in double precision (in single precision 16777219 / 2 would round
    // to 8388610).
    const LoadedModel far(triangle({16777219, 0, -16777219}, {1, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(far.vertices[0].x, 8388609);
    EXPECT_EQ(far.vertices[0].z, -8388609);
    std::string error;
    EXPECT_FALSE(checkCoordinateLimit(triangle({16777219, 0, 0}, {1, 0, 0}, {0, 1, 0}), error));
    EXPECT_NE(error.find("vertex 0 has x = 16777219, 8388609 after the program's divisor 2"), std::string::npos)
        << error;
}

// Where the program's 32-bit arithmetic wraps, the converter says so; one unit short of it,
// it does not. The boundaries are worked out for angle 0, where the rotation is
// diag(256, -256, -256) and the position adds (0, 4096, 8192) x 256.
TEST(SceneCheckTest, FlagsEveryWrapOfThe32BitArithmeticAndNoOther) {
    using Corner = std::array<int32_t, 3>;
    const struct {
        const char* what;
        Corner a, b, c;  // file units: twice the loaded values
        bool loadWraps, poseWraps;
    } cases[] = {
        // The projection's y x 256: loaded y -28671 turns and moves to 28671 x 256 + 1048576 =
        // 8388352, and 8388352 x 256 = 2147418112; one more reaches 2^31.
        {"projected y", {0, -57342, 0}, {2, -57342, 0}, {0, -57340, 0}, false, false},
        {"projected y", {0, -57344, 0}, {2, -57344, 0}, {0, -57342, 0}, false, true},
        // The move, at and behind the eye (loaded z 8192 turns to depth 0; not projected):
        // 8384512 x 256 + 1048576 = 2^31.
        {"moved y", {0, -16769022, 16384}, {2, -16769022, 16386}, {0, -16769020, 16386}, false, false},
        {"moved y", {0, -16769024, 16384}, {2, -16769022, 16386}, {0, -16769022, 16386}, false, true},
        // The turn: 256 x 8388608 = 2^31.
        {"turned x", {16777214, 0, 16384}, {16777212, 0, 16386}, {16777212, 2, 16386}, false, false},
        {"turned x", {16777216, 0, 16384}, {16777212, 0, 16386}, {16777212, 2, 16386}, false, true},
        // The face normal of a right triangle with legs of a: its cross product a x a times 256
        // leaves 32 bits from a x a = 8388608 on; 2896 x 2896 = 8386816 stays inside. Well
        // within the coordinate limit, which the program checks.
        {"normal", {0, 8192, 0}, {5792, 8192, 0}, {0, 8192 + 5792, 0}, false, false},
        {"normal", {0, 8192, 0}, {5794, 8192, 0}, {0, 8192 + 5794, 0}, true, false},
    };
    for (const auto& c : cases) {
        const LoadedModel loaded(triangle(c.a, c.b, c.c));
        EXPECT_EQ(loaded.overflow, c.loadWraps) << c.what << " " << c.a[0] << "," << c.a[1];
        EXPECT_EQ(poseScene(loaded, 0.0f).overflow, c.poseWraps) << c.what << " " << c.a[0] << "," << c.a[1];
    }
    // The report says so.
    EXPECT_NE(sceneReport(triangle(cases[1].a, cases[1].b, cases[1].c)).find("32-bit overflow YES"),
              std::string::npos);
    EXPECT_NE(sceneReport(triangle(cases[0].a, cases[0].b, cases[0].c)).find("32-bit overflow none"),
              std::string::npos);
}

// The converter's sort into faces towards and away from the eye, and the area it reports.
TEST(SceneCheckTest, CountsFacesTowardsTheEyeAndTheirAreaOnTheScreen) {
    // The same triangle both ways round, facing +z (towards the eye at angle y 0) when
    // counter-clockwise seen from +z, about 100 model units across.
    Model model;
    model.vertices = {{-100, 8000, 0}, {100, 8000, 0}, {0, 8200, 0}};
    model.faces = {{0, 1, 2}, {0, 2, 1}};
    const LoadedModel loaded(model);
    ScenePose pose = poseScene(loaded, 0.0f);
    // Corners (159, 123), (161, 123), (160, 120): twice the area is 6.
    ASSERT_EQ(pose.screen[0].x, 159);
    ASSERT_EQ(pose.screen[1].x, 161);
    ASSERT_EQ(pose.screen[2].y, 120);
    FaceCounts counts = countFaces(loaded, pose);
    EXPECT_EQ(counts.front, 1);
    EXPECT_EQ(counts.frontNormal, 1);
    EXPECT_EQ(counts.frontWinding, 1);
    EXPECT_EQ(counts.frontBoth, 1);
    EXPECT_EQ(counts.frontCollapsed + counts.frontReversed, 0);
    EXPECT_DOUBLE_EQ(counts.frontArea, 3.0);
    EXPECT_DOUBLE_EQ(counts.frontAreaBoth, 3.0);
    EXPECT_EQ(counts.back, 1);
    EXPECT_EQ(counts.backNormal + counts.backWinding, 0);
    EXPECT_EQ(counts.worstNormalMiss, 0);

    // A half turn shows the other side: the reversed face is the one towards the eye.
    FaceCounts turned = countFaces(loaded, poseScene(loaded, 3.14159265f));
    EXPECT_EQ(turned.front, 1);
    EXPECT_EQ(turned.frontBoth, 1);
    EXPECT_EQ(turned.backNormal + turned.backWinding, 0);
}

// A vertex at or behind the eye keeps the program's screen position of an earlier frame; the
// converter puts it at (0, 0), whatever it posed before, and reports how near the model comes.
TEST(SceneCheckTest, VerticesAtOrBehindTheEyeAreNotProjected) {
    // Loaded z 8192 turns to depth 0, 9000 behind the eye.
    Model model = triangle({200, 8192, 16384}, {200, 8192, 18000}, {-200, 8192, 0});
    const LoadedModel loaded(model);
    ScenePose earlier = poseScene(loaded, 3.14159265f);
    ASSERT_GT(earlier.minViewZ, 0);
    ASSERT_NE(earlier.screen[0].x, 0);
    ScenePose pose = poseScene(loaded, 0.0f);
    EXPECT_EQ(pose.minViewZ, (8192 - 9000) * 256);
    EXPECT_EQ(pose.view[0].z, 0);
    for (int i : {0, 1}) {
        EXPECT_EQ(pose.screen[i].x, 0) << i;
        EXPECT_EQ(pose.screen[i].y, 0) << i;
    }
    // (-100, 0, 8192 x 256) lands 3 pixels left of the centre.
    EXPECT_EQ(pose.screen[2].x, SCREEN_WIDTH / 2 - 3);
    EXPECT_EQ(pose.screen[2].y, SCREEN_HEIGHT / 2);
    EXPECT_EQ(pose.screenMin[0], 0);
}

// The zero normals, the faces on one vertex and the sign of the volume.
TEST(SceneCheckTest, CountsZeroNormalsAndFindsTheCornerOrderFromTheVolume) {
    // An irregular tetrahedron, every face counter-clockwise seen from outside, and one face
    // that the divisor collapses to a point (corners 0 and 1 apart in file units).
    Model model;
    model.vertices = {{-200, 0, 0}, {300, 0, 0}, {0, 200, 0}, {0, 0, 500}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    model.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {4, 5, 6}};
    const LoadedModel loaded(model);
    EXPECT_EQ(loaded.zeroNormals, 1);
    EXPECT_EQ(loaded.maxFacesPerVertex, 3);
    EXPECT_FALSE(loaded.overflow);
    // Volume of the tetrahedron after the divisor: 250 x 100 / 2 x 250 / 3.
    EXPECT_NEAR(signedVolume(loaded), 250.0 * 100 / 2 * 250 / 3, 1e-6);
    for (auto& f : model.faces) std::swap(f[1], f[2]);
    EXPECT_NEAR(signedVolume(LoadedModel(model)), -250.0 * 100 / 2 * 250 / 3, 1e-6);
}

}  // namespace
