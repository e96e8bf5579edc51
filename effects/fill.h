// Test 0: one flat grey written to every pixel.
#pragma once

#include <cstdint>

#include "app/pixel.h"

// Writes the frame's grey to every pixel: aligned 16-byte SSE2 stores where the target has
// them, else renderFillPortable.
void renderFill(int32_t frame, Pixel* framebuffer);
// The same with a plain store loop, built on every target.
void renderFillPortable(int32_t frame, Pixel* framebuffer);
