// The results screen and the screenshot of it.
#pragma once

#include "app/pixel.h"

// Blocks until quitRequested is set.
void runResults(Pixel* framebuffer);

// The last step of a completed run.
void saveScreenshot();
