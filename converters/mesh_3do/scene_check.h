// A model in the bunny scene, worked out by the program's own code: its coordinate
// conversion, face normals and winding reversal as initBunny loads the model, and its
// transform and face tests as renderBunny draws a frame, with the scene's constants
// (effects/bunny.h) on the handheld screen. What the converter adds on top: where the 32-bit
// arithmetic would wrap (the program does not check), which faces really face the eye, and
// the report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "converters/mesh_3do/model.h"
#include "geometry/mesh.h"
#include "geometry/transform.h"

// The model as initBunny leaves it: coordinates divided by BUNNY_LOAD_SCALE, face normals from
// the file's corner order, then every face's v0 and v2 swapped. mesh is the core's record over
// the arrays below (and face normals the core allocates), at the scene's position; it cannot be
// copied, as the record points into its own arrays.
struct LoadedModel {
    explicit LoadedModel(const Model& model);
    ~LoadedModel();
    LoadedModel(const LoadedModel&) = delete;
    LoadedModel& operator=(const LoadedModel&) = delete;

    std::vector<Vertex> vertices;  // model units
    std::vector<Face> faces;       // v0, v1, v2 = the file's v2, v1, v0
    Mesh mesh = {};
    long zeroNormals = 0;          // faces whose normal is (0, 0, 0)
    int maxFacesPerVertex = 0;
    bool overflow = false;         // a 32-bit difference, cross product or product with 256 of the normals wraps
};

// The program refuses a model with a coordinate that, converted as it loads it, lies beyond
// MESH_COORDINATE_LIMIT. Returns false with a reason naming the first such vertex.
bool checkCoordinateLimit(const Model& model, std::string& error);

// One pose of the scene at angle y: what the program's transform leaves in its working arrays,
// copied out.
struct ScenePose {
    float angleY = 0;
    std::vector<Vertex> view;          // transformedVertices: turned and moved, model units x FIXED8_ONE
    std::vector<ScreenVertex> screen;  // screenVertices; (0, 0) for a vertex at or behind the eye
    std::vector<Vertex> faceNormals;   // rotatedFaceNormals, about ROTATED_NORMAL_ONE long
    int32_t minViewZ = 0;              // nearest vertex, in transformed units
    int32_t screenMin[2] = {0, 0}, screenMax[2] = {0, 0};
    bool overflow = false;             // a 32-bit product or sum of the turn, the move or the projection wraps
};

// The pose the scene draws with angleY (bunnyAngleY(frame) for a frame of the test). The
// program leaves a vertex at or behind the eye where an earlier frame put it; here it is put
// at (0, 0), so that a pose does not depend on the poses taken before it.
ScenePose poseScene(const LoadedModel& loaded, float angleY);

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
// corners (right-hand rule) points towards the eye — and counts which pass the render pass's
// tests: the normal test of the depth-buffered modes, the winding test of the sorted ones.
FaceCounts countFaces(const LoadedModel& loaded, const ScenePose& pose);

// Signed volume enclosed by the faces (right-hand rule of the file's corners): positive
// when the corners run counter-clockwise seen from outside.
double signedVolume(const LoadedModel& loaded);

// A readable report on the model in the scene at a few angles and over whole turns.
std::string sceneReport(const Model& model);
