#include "effects/fill.h"

#include "profile/profile.h"

// level = (frame AND 255) >> 3 steps 0 .. 31 every 8 frames; level x 0x0841 puts it into red,
// blue and (doubled) green: a neutral grey. A plain store loop: the Framebuffer is never read.
void renderFill(int32_t frame, Pixel* framebuffer) {
    const unsigned level = ((uint32_t)frame & 255u) >> 3;
    const Pixel colour = (Pixel)(level * 0x0841u);
    for (int i = 0; i < SCREEN_PIXELS; i++) framebuffer[i] = colour;
}
