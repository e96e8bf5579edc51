#include "effects/radial_blur.h"

#include <cstring>

#include "profile/profile.h"

// Placeholders: no tables, black frames.
void initRadialBlur() {}
void renderRadialBlur(int32_t, Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }
