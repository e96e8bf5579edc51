#include "geometry/bunny.h"

#include <cstring>

#include "profile/profile.h"

// Placeholders: no model, black frames.
void initBunny() {}
void renderBunny(int32_t, Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }
