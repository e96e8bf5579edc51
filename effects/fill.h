// Test 0: one flat grey written to every pixel.
#pragma once

#include <cstdint>

#include "app/pixel.h"

void renderFill(int32_t frame, Pixel* framebuffer);
