// The shipped data/bunnybig.3do: a well-formed closed mesh that the bunny scene shows
// upright, facing the viewer, in the middle of the handheld screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "converters/mesh_3do/model_file.h"
#include "converters/mesh_3do/scene_check.h"
#include "converters/mesh_3do/tests/tool_runner.h"
#include "effects/bunny.h"
#include "geometry/mesh.h"

namespace {

class ShippedModelTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(readModelFile(BENCH_SOURCE_DIR "/data/bunnybig.3do", model, error)) << error;
    }
    static Model model;
};
Model ShippedModelTest::model;

TEST_F(ShippedModelTest, IsTheWholeBunnyAsAClosedConsistentlyWoundSurface) {
    EXPECT_EQ(model.vertices.size(), 34835u);
    EXPECT_EQ(model.faces.size(), 69666u);
    // Every side of every face is shared by exactly two faces running it in opposite
    // directions, and the edge records are those sides, each once.
    std::map<std::pair<int32_t, int32_t>, int> directed;
    for (const auto& f : model.faces)
        for (int k = 0; k < 3; k++) directed[{f[k], f[(k + 1) % 3]}]++;
    long unmatched = 0;
    for (const auto& [side, uses] : directed)
        if (uses != 1 || !directed.count({side.second, side.first})) unmatched++;
    EXPECT_EQ(unmatched, 0);
    EXPECT_EQ(model.edges.size(), directed.size() / 2);
    std::map<std::pair<int32_t, int32_t>, int> edgeUses;
    for (const auto& e : model.edges) edgeUses[{std::min(e[0], e[1]), std::max(e[0], e[1])}]++;
    EXPECT_EQ(edgeUses.size(), model.edges.size());
    for (const auto& [edge, uses] : edgeUses) EXPECT_TRUE(directed.count(edge)) << edge.first << "-" << edge.second;
}

TEST_F(ShippedModelTest, LoadsWithinTheProgramsLimits) {
    const LoadedModel loaded(model);
    EXPECT_FALSE(loaded.overflow);
    EXPECT_LE(loaded.maxFacesPerVertex, 255);
    EXPECT_EQ(loaded.zeroNormals, 0);
    // Counter-clockwise seen from outside.
    EXPECT_GT(signedVolume(loaded), 0);
    // Well inside the program's coordinate limit: the largest coordinate is the model's top,
    // y = 6496 after the divisor.
    std::string error;
    EXPECT_TRUE(checkCoordinateLimit(model, error)) << error;
    int32_t largest = 0;
    for (const Vertex& v : loaded.vertices)
        for (int32_t c : {v.x, v.y, v.z}) largest = std::max(largest, std::abs(c));
    EXPECT_LT(largest, MESH_COORDINATE_LIMIT * 3 / 4);
}

TEST_F(ShippedModelTest, StandsCentredAndAbout180PixelsTallAtAngleZero) {
    const LoadedModel loaded(model);
    ScenePose pose = poseScene(loaded, 0.0f);
    int height = pose.screenMax[1] - pose.screenMin[1] + 1;
    EXPECT_GE(height, 170);
    EXPECT_LE(height, 190);
    EXPECT_NEAR((pose.screenMin[0] + pose.screenMax[0]) / 2.0, 160, 4);
    EXPECT_NEAR((pose.screenMin[1] + pose.screenMax[1]) / 2.0, 120, 8);
    // Taller than wide when seen from the front; seen from the side (a quarter turn) the
    // body is longer, so the outline widens.
    ScenePose side = poseScene(loaded, -3.14159265f / 2);
    EXPECT_LT(pose.screenMax[0] - pose.screenMin[0], height);
    EXPECT_GT(side.screenMax[0] - side.screenMin[0], pose.screenMax[0] - pose.screenMin[0]);
}

TEST_F(ShippedModelTest, FacesTowardsTheEyePassBothFaceTestsAllRound) {
    const LoadedModel loaded(model);
    std::vector<float> angles;
    for (int i = 0; i < 16; i++) angles.push_back(-i * 3.14159265f / 8);
    // The first frames of the bunny test in the handheld and desktop builds.
    angles.push_back(bunnyAngleY(12500));
    angles.push_back(bunnyAngleY(37500));
    for (float angle : angles) {
        ScenePose pose = poseScene(loaded, angle);
        FaceCounts c = countFaces(loaded, pose);
        // Most of the faces are below a pixel, so the area on whole pixels is what counts;
        // what is missed are slivers turned over by rounding and faces seen edge-on.
        EXPECT_GT(c.frontAreaBoth, 0.95 * c.frontArea) << angle;
        EXPECT_LT(c.worstNormalMiss, 0.35) << angle;
        // Faces turned away almost never pass the winding test.
        EXPECT_LT(c.backWinding, c.back / 50) << angle;
    }
}

TEST_F(ShippedModelTest, StaysInFrontOfTheEyeAndOnTheScreenAllRound) {
    const LoadedModel loaded(model);
    for (int i = 0; i < 64; i++) {
        ScenePose pose = poseScene(loaded, -i * 3.14159265f / 32);
        EXPECT_FALSE(pose.overflow);
        // At least half the distance to the centre in front of the eye.
        EXPECT_GT(pose.minViewZ, 4096 * 256) << i;
        EXPECT_GE(pose.screenMin[0], 0) << i;
        EXPECT_LT(pose.screenMax[0], 320) << i;
        EXPECT_GE(pose.screenMin[1], 0) << i;
        EXPECT_LT(pose.screenMax[1], 240) << i;
    }
}

// The converter rebuilds the shipped file from its source with scripts/make-bunny-model.sh's
// command, byte for byte.
TEST(ShippedModelSource, IsRebuiltByteForByteFromItsSource) {
    const std::string source = "/usr/share/glmark2/models/bunny.obj";
    if (!std::ifstream(source).good()) GTEST_SKIP() << source << " not installed (scripts/setup.sh data)";
    std::string dir = makeScratchDir();
    ToolRun run =
        runTool(dir, {"--turn", "90", "--height", "9600", "--center", "0,8192,0", source, dir + "/bunnybig.3do"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readBytes(dir + "/bunnybig.3do") == readBytes(BENCH_SOURCE_DIR "/data/bunnybig.3do"));
}

}  // namespace
