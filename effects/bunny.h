// Test 6: the turning, environment-mapped bunny.
#pragma once

#include <bit>
#include <cstdint>

#include "geometry/mesh.h"
#include "platform/load_failure.h"
#include "platform/pixel.h"
#include "raster/reciprocal.h"

// The model, read from the current directory.
constexpr const char* BUNNY_MODEL_PATH = "./bunnybig.3do";

// The scene, for initBunny and renderBunny and for the converter that checks a model for it.
// Stored coordinates are divided by BUNNY_LOAD_SCALE as the model loads; its normals are
// taken from the file's corner order (flip flag BUNNY_FLIP_NORMALS) before the winding is
// reversed.
constexpr float BUNNY_LOAD_SCALE = 2.0f;
constexpr int32_t BUNNY_FLIP_NORMALS = 0;
// The fixed position, in model units: posZ in front of the eye, posY below the eye line
// (screen y grows downwards).
constexpr float BUNNY_POS_X = 0.0f;
constexpr float BUNNY_POS_Y = 4096.0f;
constexpr float BUNNY_POS_Z = 8192.0f;
// Slightly below pi; its single-precision cosine is exactly -1, so the model is turned
// upside down and front to back.
constexpr float BUNNY_ANGLE_X = std::bit_cast<float>(0x40490E9Du);
static_assert(BUNNY_ANGLE_X == 3.141517f, "the upside-down angle");
// Radians the model turns about y per frame: angleY is -frame x this.
constexpr double BUNNY_ANGLE_Y_STEP = 0.125;

// angleY of a frame: from the frame number alone, never accumulated, so every frame can be
// drawn by itself; formed in double precision and stored as a 32-bit float.
inline float bunnyAngleY(int32_t frame) { return (float)(-(double)frame * BUNNY_ANGLE_Y_STEP); }

extern Mesh bunnyMesh;

// Loads the model (coordinates halved), reverses its winding and sets the starting pose.
// False, with the loader's message in failure, if the model cannot be used.
bool initBunny(LoadFailure& failure);
// The bunny's set-up, for the test table: the rasterizer's reciprocal table, which only the
// bunny uses, then the model.
constexpr Preparation BUNNY_PREPARATION = {{cannotFail<initReciprocalTable>, initBunny}};
// Clears the Framebuffer and draws the bunny turned by bunnyAngleY(frame) about y.
void renderBunny(int32_t frame, Pixel* framebuffer);
