// The renderer's interface: what a caller sets (the render configuration) and calls (the
// render pass). Its working tables (the depth buffer, the environment coordinates) are the
// rasterizer's own, in raster/tables.h.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "platform/pixel.h"

// The render configuration, the same in both profiles. The program never writes these.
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

// The effective mode: the base mode, with RENDER_DEPTH added for the filled modes when the
// depth buffer is selected.
int32_t effectiveRenderMode();

// Draws mesh into framebuffer (never clears it). transformMesh must have run for this
// frame. palette: 256 RGB565 entries, read by the flat and Gouraud modes; texture: row-major
// RGB565, textureSize texels wide and high (a power of two, 1 .. 256). A mode whose palette
// or texture is missing or too small, or a mode outside the table, draws nothing.
void renderMesh(Mesh& mesh, const Pixel* palette, const Pixel* texture, int32_t textureSize, Pixel* framebuffer);

// log2(TEXTURE_COORDINATE_RANGE / textureSize), truncated; -1 for a size outside 1 .. 256.
int32_t textureShiftFor(int32_t textureSize);

// The faces that the last renderMesh of mesh handed to a filler and that passed every
// culling test, counted afresh from the working arrays (for reports; not used in drawing).
int32_t countDrawnFaces(const Mesh& mesh);
