// The rasterizer's private tables, shared by the render pass and the triangle fillers only:
// the depth buffer and the per-vertex environment coordinates. Callers of the renderer use
// raster/render_mesh.h.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "profile/profile.h"

// One depth per Framebuffer pixel, smaller is nearer; 0xFFFFFFFF is "nothing drawn yet".
extern uint32_t depthBuffer[SCREEN_PIXELS];

// Texture coordinates (vertexTexCoords, the s and t words of a Face) are whole numbers of
// TEXTURE_COORDINATE_BITS bits, 0 .. 255, whatever the texture's size: with shift k they cover
// a texture of TEXTURE_COORDINATE_RANGE >> k texels a side once.
constexpr int TEXTURE_COORDINATE_BITS = 8;
constexpr int32_t TEXTURE_COORDINATE_RANGE = 1 << TEXTURE_COORDINATE_BITS;

// Environment-map coordinates per vertex, each 0 .. 255.
struct TexCoord {
    int32_t s;  // across the texture (column)
    int32_t t;  // down the texture (row)
};
extern TexCoord vertexTexCoords[MESH_CAPACITY];
