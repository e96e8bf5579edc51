// The converter's copy of the bunny scene's integer pipeline, on values worked out by hand.
#include <gtest/gtest.h>

#include "tools/mesh_3do/scene_check.h"

namespace {

TEST(SceneCheckTest, LoadingHalvesTowardZeroAndTakesNormalsFromTheFileOrder) {
    Model model;
    // One face in the plane z = 0 running counter-clockwise seen from +z.
    model.vertices = {{3, -3, 0}, {1003, -3, 0}, {3, 997, 0}};
    model.faces = {{0, 1, 2}};
    LoadedModel loaded = loadForScene(model);
    // 3 / 2 and -3 / 2 truncate toward zero.
    EXPECT_EQ(loaded.vertices[0], (std::array<int32_t, 3>{1, -1, 0}));
    EXPECT_EQ(loaded.vertices[1], (std::array<int32_t, 3>{501, -1, 0}));
    // (P2 - P1) x (P1 - P0) = (-500, 500, 0) x (500, 0, 0) = (0, 0, -250000): length 256 along -z.
    EXPECT_EQ(loaded.faceNormals[0], (std::array<int32_t, 3>{0, 0, -256}));
    EXPECT_EQ(loaded.zeroNormals, 0);
    EXPECT_GT(signedVolume(loaded), -1);  // one open face: volume 0
}

TEST(SceneCheckTest, PoseProjectsThroughTheFlipAndTheFixedPosition) {
    Model model;
    // File units are twice model units. Model points (0, 4096, 0) and (512, 4608, 0).
    model.vertices = {{0, 8192, 0}, {1024, 9216, 0}, {0, 8192, 2048}};
    LoadedModel loaded = loadForScene(model);
    ScenePose pose = poseScene(loaded, 0.0f, SceneScreen{});
    // y and z change sign, then (0, 4096, 8192) x 256 is added: (0, 0, 8192) x 256.
    EXPECT_EQ(pose.view[0], (std::array<int32_t, 3>{0, 0, 2097152}));
    EXPECT_EQ(pose.screen[0], (std::array<int32_t, 2>{160, 120}));
    // (512, -512, 8192) x 256: 512 x 256 / 8192 = 16 pixels right and up.
    EXPECT_EQ(pose.screen[1], (std::array<int32_t, 2>{176, 104}));
    // Model z = 1024 comes towards the eye: depth 8192 - 1024.
    EXPECT_EQ(pose.view[2][2], (8192 - 1024) * 256);
    EXPECT_EQ(pose.minViewZ, (8192 - 1024) * 256);
    EXPECT_FALSE(pose.overflow);

    // A half turn about the vertical axis: x and z turn over, depth 8192 + 1024.
    ScenePose back = poseScene(loaded, 3.14159265f, SceneScreen{});
    EXPECT_NEAR(back.view[2][2], (8192 + 1024) * 256, 256);
    EXPECT_LT(back.screen[1][0], 160);
}

TEST(SceneCheckTest, FaceTestsKeepTheFaceTowardsTheEyeAndDropItsReverse) {
    Model model;
    // The same triangle both ways round, facing +z (towards the eye at angle y 0) when
    // counter-clockwise seen from +z, about 100 model units across.
    model.vertices = {{-100, 8000, 0}, {100, 8000, 0}, {0, 8200, 0}};
    model.faces = {{0, 1, 2}, {0, 2, 1}};
    LoadedModel loaded = loadForScene(model);
    ScenePose pose = poseScene(loaded, 0.0f, SceneScreen{});
    // Screen: (0, 8000) x 1/2 -> y 4000 -> 120 + 96 x 256 / 8192 = 123; x -50 -> 160 - 1.56 -> 159.
    EXPECT_EQ(pose.screen[0], (std::array<int32_t, 2>{159, 123}));
    EXPECT_EQ(pose.screen[1], (std::array<int32_t, 2>{161, 123}));
    EXPECT_EQ(pose.screen[2], (std::array<int32_t, 2>{160, 120}));
    EXPECT_TRUE(passesNormalTest(pose, 0));
    EXPECT_TRUE(passesWindingTest(pose, model.faces[0]));
    EXPECT_FALSE(passesNormalTest(pose, 1));
    EXPECT_FALSE(passesWindingTest(pose, model.faces[1]));
    FaceCounts counts = countFaces(loaded, pose);
    EXPECT_EQ(counts.front, 1);
    EXPECT_EQ(counts.frontBoth, 1);
    EXPECT_EQ(counts.back, 1);
    EXPECT_EQ(counts.backNormal + counts.backWinding, 0);
    // Corners (159, 123), (161, 123), (160, 120): twice the area is 6.
    EXPECT_DOUBLE_EQ(counts.frontArea, 3.0);
}

}  // namespace
