// Test 5: a true-colour radial blur of a built-in picture from a wandering centre.
#pragma once

#include <cstdint>

#include "app/pixel.h"

void initRadialBlur();
void renderRadialBlur(int32_t frame, Pixel* framebuffer);
