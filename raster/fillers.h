// The eight triangle fillers: one projected face into the Framebuffer, flat, Gouraud,
// environment-mapped or textured, each with or without the depth buffer.
//
// Corners come from the face's v0, v1, v2: screen positions from screenVertices, depths
// (z of transformedVertices) for the depth-buffered fillers, shades from screenVertices for
// the Gouraud fillers, texture coordinates from vertexTexCoords (environment-mapped) or
// the face's s/t words (textured). A texture with shift k is 256 >> k texels wide and
// high. Only pixels inside the screen are written.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "platform/pixel.h"

// Faces the render pass has already tested against the guard band.
void fillFlat(const Face& face, Pixel* framebuffer, Pixel colour);
void fillFlatDepth(const Face& face, Pixel* framebuffer, Pixel colour);
void fillGouraud(const Face& face, Pixel* framebuffer, const Pixel* palette);
void fillGouraudDepth(const Face& face, Pixel* framebuffer, const Pixel* palette);
void fillEnvMapped(const Face& face, Pixel* framebuffer, int32_t textureShift, const Pixel* texture);

// These apply the guard-band test themselves and return without drawing if it fails.
void fillEnvMappedDepth(Face face, Pixel* framebuffer, int32_t textureShift, const Pixel* texture);
void fillTextured(Face face, Pixel* framebuffer, int32_t textureShift, const Pixel* texture);
void fillTexturedDepth(Face face, Pixel* framebuffer, int32_t textureShift, const Pixel* texture);
