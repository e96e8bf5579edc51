// Test 6: the turning, environment-mapped bunny.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "platform/pixel.h"

// The model, read from the current directory.
constexpr const char* BUNNY_MODEL_PATH = "./bunnybig.3do";

extern Mesh bunnyMesh;

// Loads the model (coordinates halved), reverses its winding and sets the starting pose.
void initBunny();
// Clears the Framebuffer and draws the bunny turned by -frame x 0.125 radians about y.
void renderBunny(int32_t frame, Pixel* framebuffer);

// Every pixel of framebuffer set to 0 (black).
void clearFramebuffer(Pixel* framebuffer);
