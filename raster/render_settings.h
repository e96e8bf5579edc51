// The render configuration, the same in both profiles: what a caller of the renderer sets (the
// program never writes these) and the modes it selects from. Defined with the renderer
// (raster/render_mesh.cpp); read by it and by its culling.
#pragma once

#include <cstdint>

extern int32_t renderModeSetting;   // base mode: a RenderMode without RENDER_DEPTH (16)
extern int32_t depthBufferSetting;  // 1: the filled modes use the depth buffer (1)
extern int32_t guardBand;           // margin in pixels of the face visibility test (8)

enum RenderMode : int32_t {
    RENDER_POINTS = 1,
    RENDER_LINES = 2,
    RENDER_FLAT = 4,
    RENDER_GOURAUD = 8,
    RENDER_ENVMAP = 16,
    RENDER_TEXTURED = 32,
    RENDER_DEPTH = 0x100,
};
