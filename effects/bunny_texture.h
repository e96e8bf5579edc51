// The bunny's built-in environment map: a soft radial glow, nearly white in the middle,
// fading through blue and violet to black at the rim. 64 x 64 RGB565, row-major.
#pragma once

#include <array>

#include "platform/pixel.h"

constexpr int BUNNY_TEXTURE_SIZE = 64;
constexpr int BUNNY_TEXTURE_PIXELS = BUNNY_TEXTURE_SIZE * BUNNY_TEXTURE_SIZE;

extern const std::array<Pixel, BUNNY_TEXTURE_PIXELS> bunnyTexture;
