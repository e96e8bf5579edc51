/*
 * Reserves static, zero-initialised storage for the rasterizer's depths and environment
 * coordinates.
 */
#include "raster/tables.h"

uint32_t depthBuffer[SCREEN_PIXELS];
TexCoord vertexTexCoords[MESH_CAPACITY];

static_assert(sizeof(depthBuffer) == SCREEN_PIXELS * 4, "one 32-bit depth per pixel");
