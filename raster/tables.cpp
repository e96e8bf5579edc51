#include "raster/tables.h"

int32_t guardBand = 8;

uint32_t depthBuffer[SCREEN_PIXELS];
TexCoord vertexTexCoords[MESH_CAPACITY];

static_assert(sizeof(depthBuffer) == SCREEN_PIXELS * 4, "one 32-bit depth per pixel");
