// The bunny scene's integer pipeline, done the way the program does it, to check a model
// for that scene: load with divisor 2, face normals from the file's corner order, corners
// reversed, turned upside down about x, moved to (0, 4096, 8192), projected with focal
// length 256; then the face tests of the depth-buffered and the sorted render modes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mesh_3do/model.h"

constexpr float SCENE_ANGLE_X = 3.141517f;
constexpr float SCENE_POS_Y = 4096.0f;
constexpr float SCENE_POS_Z = 8192.0f;
constexpr float SCENE_LOAD_SCALE = 2.0f;

struct SceneScreen {
    int32_t width = 320;
    int32_t height = 240;
};

// The model after the program's loading: coordinates divided by the divisor (truncated),
// face normals of length 256 from (P2 - P1) x (P1 - P0) of the file's corners.
struct LoadedModel {
    std::vector<std::array<int32_t, 3>> vertices;
    std::vector<std::array<int32_t, 3>> faces;        // file order v0, v1, v2
    std::vector<std::array<int32_t, 3>> faceNormals;
    long zeroNormals = 0;                             // faces whose integer normal is (0, 0, 0)
    int maxFacesPerVertex = 0;
    bool overflow = false;                            // a 32-bit product or sum would wrap
};

LoadedModel loadForScene(const Model& model);

// The program refuses a model with a coordinate that, divided by SCENE_LOAD_SCALE and
// truncated toward zero as it loads it, lies beyond MESH_COORDINATE_LIMIT. Returns false
// with a reason naming the first such vertex.
bool checkCoordinateLimit(const Model& model, std::string& error);

// One pose of the scene at angle y.
struct ScenePose {
    float angleY = 0;
    std::vector<std::array<int32_t, 3>> view;    // transformed vertices, model units x 256
    std::vector<std::array<int32_t, 2>> screen;  // projected x, y
    std::vector<int32_t> normalZ;                // z of each rotated face normal
    int32_t minViewZ = 0;                        // nearest vertex, in transformed units
    int32_t screenMin[2] = {0, 0}, screenMax[2] = {0, 0};
    bool overflow = false;
};

ScenePose poseScene(const LoadedModel& loaded, float angleY, const SceneScreen& screen);

// The depth-buffered modes draw a face if the z of its rotated normal is not negative.
bool passesNormalTest(const ScenePose& pose, size_t face);
// The sorted modes draw a face if its corners, taken after the corner reversal, run
// clockwise on the screen: (xA - xB)(yC - yB) - (yA - yB)(xC - xB) < 0 with A, B, C the
// screen positions of the file's v2, v1, v0. The value is 0 for a face that collapses to a
// line or a point on the screen.
int64_t windingValue(const ScenePose& pose, const std::array<int32_t, 3>& fileFace);
bool passesWindingTest(const ScenePose& pose, const std::array<int32_t, 3>& fileFace);

struct FaceCounts {
    long front = 0, frontNormal = 0, frontWinding = 0, frontBoth = 0;
    long frontCollapsed = 0;  // winding value 0: no area on the screen, nothing to draw
    long frontReversed = 0;   // winding value above 0: would be culled although facing the eye
    // Screen area of the faces towards the eye with their corners on whole pixels, in square
    // pixels, and the part of it that passes both tests. Most faces are smaller than a pixel,
    // so rounding collapses many and turns some over: the share of the area is the measure
    // that matters.
    double frontArea = 0, frontAreaBoth = 0;
    long back = 0, backNormal = 0, backWinding = 0;
    // The most head-on front face that fails the normal test, as |cos| of the angle between
    // its normal and the eye ray (0 if there is none).
    double worstNormalMiss = 0;
};

// Sorts the faces by geometry in floating point — front if the outward normal of the file's
// corners (right-hand rule) points towards the eye — and counts which pass the tests.
FaceCounts countFaces(const LoadedModel& loaded, const ScenePose& pose);

// Signed volume enclosed by the faces (right-hand rule of the file's corners): positive
// when the corners run counter-clockwise seen from outside.
double signedVolume(const LoadedModel& loaded);

// A readable report on the model in the scene at a few angles and over whole turns.
std::string sceneReport(const Model& model);
