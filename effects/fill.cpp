#include "effects/fill.h"

#include <cstring>

#include "profile/profile.h"

// Placeholder: black.
void renderFill(int32_t, Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }
