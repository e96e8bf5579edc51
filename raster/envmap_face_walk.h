// The whole walk of one face of the environment-mapped depth pass, for the faces that are
// not drawn as small faces.
#pragma once

#include "raster/envmap_pass_common.h"

namespace envmap_detail {

// fillEnvMappedDepth's walk (see raster/triangle_walker.h) for one face that passed the
// guard band: the same corner order, edge steps and spans, with the rows off the screen
// skipped in one step and the interpolated values formed only where a pixel shows.
void drawFace(const Corner* a, const Corner* b, const Corner* c, Pixel* framebuffer, const Pixel* texture);

}  // namespace envmap_detail
