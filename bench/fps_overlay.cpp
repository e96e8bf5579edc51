#include "bench/fps_overlay.h"

#include <SDL.h>

#include <cstdio>

#include "platform/run_state.h"
#include "text/font.h"

uint32_t fpsLastTick = 0;
int32_t fpsLastFrame = 0;
int32_t fpsShown = 0;

void drawFpsOverlay(Pixel* framebuffer) {
    // Unsigned difference: still right when the millisecond counter wraps.
    if ((uint32_t)(SDL_GetTicks() - fpsLastTick) >= 1000) {
        fpsLastTick = SDL_GetTicks();
        fpsShown = frameCount - fpsLastFrame;
        fpsLastFrame = frameCount;
    }
    snprintf(textBuffer, sizeof textBuffer, "FPS = %d", (int)fpsShown);
    drawText(8, 8, 16, 0, textBuffer, framebuffer);
}
