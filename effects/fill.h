// Test 0: one flat grey written to every pixel.
#pragma once

#include <cstdint>

#include "platform/pixel.h"

// Writes the frame's grey to every pixel with a plain store loop; the Framebuffer is never read.
void renderFill(int32_t frame, Pixel* framebuffer);
