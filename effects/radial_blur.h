// Test 5: a true-colour radial blur of a built-in picture from a wandering centre.
#pragma once

#include <cstdint>

#include "platform/load_failure.h"
#include "platform/pixel.h"
#include "profile/profile.h"

// Splits radialBlurPicture into the source planes and builds the offset tables; once.
void initRadialBlur();
// Its set-up step, for the test table.
constexpr Preparation RADIAL_BLUR_PREPARATION = {{cannotFail<initRadialBlur>}};
// Same, from any picture of 256 RGB565 pixels a row, bottom row first, at least
// SCREEN_HEIGHT rows (initRadialBlur passes radialBlurPicture; tests pass their own).
void initRadialBlurFromPicture(const Pixel* picture);
// Blurs a fresh copy of the picture outward from this frame's centre, writing every pixel once.
void renderRadialBlur(int32_t frame, Pixel* framebuffer);

// The frame's blur centre: cx = W / 2 + trunc(160 sin(frame / 23)),
// cy = H / 2 + trunc(120 sin(frame / 32)).
void radialBlurCentre(int32_t frame, int* cx, int* cy);

// Colour planes (red, green, blue) of W x H bytes, position y * W + x; 8-bit channels with
// their low bits zero.
constexpr int RADIAL_BLUR_PLANES = 3;
extern uint8_t sourcePlanes[RADIAL_BLUR_PLANES][SCREEN_PIXELS];  // the picture, filled once
extern uint8_t workPlanes[RADIAL_BLUR_PLANES][SCREEN_PIXELS];    // blurred in place each frame

// Sample offsets for shift levels 1, 2, 3 (index level - 1), indexed by row distance k and
// column distance j as k * W + j. Main diagonal: up-left and down-right quadrants; anti
// diagonal: up-right and down-left.
constexpr int RADIAL_BLUR_LEVELS = 3;
extern int16_t mainDiagonalOffsets[RADIAL_BLUR_LEVELS][SCREEN_PIXELS];
extern int16_t antiDiagonalOffsets[RADIAL_BLUR_LEVELS][SCREEN_PIXELS];
