// The renderer's interface: what a caller sets (the render configuration, in
// raster/render_settings.h) and calls (the render pass). Its working tables (the depth
// buffer, the environment coordinates) are the rasterizer's own, in raster/tables.h.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "platform/pixel.h"
#include "raster/render_settings.h"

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
