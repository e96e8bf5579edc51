// The intro screen shown before each test.
#pragma once

#include "app/pixel.h"

// Blocks until the intro of the given test (0 .. 6) is over.
void runIntro(int test, Pixel* framebuffer);
