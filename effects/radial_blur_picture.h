// The radial blur's built-in picture, made at compile time by the project's own generator.
#pragma once

#include "platform/pixel.h"
#include "profile/profile.h"

constexpr int RADIAL_BLUR_PICTURE_WIDTH = 256;  // pixels a row; a power of two
constexpr int RADIAL_BLUR_PICTURE_PIXELS = RADIAL_BLUR_PICTURE_WIDTH * RADIAL_BLUR_PICTURE_ROWS;

// RGB565, 256 pixels a row, stored bottom row first (stored row 0 is the bottom of the
// picture). Handheld: 256 x 256, a sunset sky with dark clouds over a dark mountain ridge.
// Desktop: 256 x 500, a regular grid of framed green-and-blue rectangles.
extern const Pixel (&radialBlurPicture)[RADIAL_BLUR_PICTURE_PIXELS];
