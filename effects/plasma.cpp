#include "effects/plasma.h"

#include <cstring>

#include "profile/profile.h"

// Placeholders: no tables, black frames.
void initPlasma() {}
void renderPlasma(int32_t, Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }
