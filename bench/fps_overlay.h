// The live frame counter in the top-left corner.
#pragma once

#include "app/pixel.h"

void drawFpsOverlay(Pixel* framebuffer);
