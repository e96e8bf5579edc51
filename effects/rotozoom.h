// Tests 2, 3, 4: a rotating, zooming view of the 128 x 128 palette texture.
#pragma once

#include <cstdint>

#include "app/pixel.h"

void loadPaletteTexture();
void renderRotozoomer(int32_t frame, Pixel* framebuffer);
void renderRotozoomerNear(int32_t frame, Pixel* framebuffer);
void renderRotozoomerFar(int32_t frame, Pixel* framebuffer);
