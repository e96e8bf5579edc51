// The rasterizer's tables that the render pass and the triangle fillers share: the depth
// buffer, the per-vertex environment coordinates and the guard band of the face tests.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "profile/profile.h"

// Margin in pixels of the face visibility test (8), a word of the render configuration
// beside the two in raster/render_mesh.h. The program never writes it.
extern int32_t guardBand;

// One depth per Framebuffer pixel, smaller is nearer; 0xFFFFFFFF is "nothing drawn yet".
extern uint32_t depthBuffer[SCREEN_PIXELS];

// Environment-map coordinates per vertex, each 0 .. 255.
struct TexCoord {
    int32_t s;  // across the texture (column)
    int32_t t;  // down the texture (row)
};
extern TexCoord vertexTexCoords[MESH_CAPACITY];
