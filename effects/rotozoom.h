// Tests 2, 3, 4: a rotating, zooming view of the 128 x 128 palette texture.
#pragma once

#include <cstdint>

#include "effects/palette_texture.h"
#include "platform/fixed_point.h"
#include "platform/pixel.h"

// The texture steps per screen pixel that renderRotozoom walks by, 16.16 (FIXED16_ONE a texel): one pixel to the
// right moves (du, dv), one down (-dv, du).
struct RotozoomSteps {
    int32_t du;  // cos(angle) x zoom, truncated toward zero
    int32_t dv;  // sin(angle) x zoom, truncated toward zero
};
RotozoomSteps rotozoomSteps(float angleDegrees, float zoom);

// The shared worker: one whole frame of paletteTexture turned by angleDegrees about the
// screen's top-left corner, zoom texels per screen pixel, repeating both ways.
void renderRotozoom(float angleDegrees, float zoom, Pixel* framebuffer);

// Test 2: the zoom swings between close and far.
void renderRotozoomer(int32_t frame, Pixel* framebuffer);
// Test 3: very close up (0.05 texels per pixel).
void renderRotozoomerNear(int32_t frame, Pixel* framebuffer);
// Test 4: far away (8 texels per pixel), the cache test.
void renderRotozoomerFar(int32_t frame, Pixel* framebuffer);

// The angle in degrees that all three tests turn by at a frame.
float rotozoomerAngle(int32_t frame);
// The swinging zoom of test 2 at a frame.
float rotozoomerZoom(int32_t frame);
