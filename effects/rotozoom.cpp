#include "effects/rotozoom.h"

#include <cstring>

#include "profile/profile.h"

// Placeholders: no texture, black frames.
void loadPaletteTexture() {}
void renderRotozoomer(int32_t, Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }
void renderRotozoomerNear(int32_t, Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }
void renderRotozoomerFar(int32_t, Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }
