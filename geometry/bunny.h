// Test 6: the turning, environment-mapped bunny.
#pragma once

#include <cstdint>

#include "app/pixel.h"

void initBunny();
void renderBunny(int32_t frame, Pixel* framebuffer);
