#include "bench/fps_overlay.h"

#include <SDL.h>

#include <cstdio>

#include "platform/run_state.h"
#include "text/font.h"

uint32_t fpsLastTick = 0;
int32_t fpsLastFrame = 0;
int32_t fpsShown = 0;

// The clock is a template argument, so that drawFpsOverlay calls SDL_GetTicks directly.
template <uint32_t (*clock)()>
static void drawWithClock(Pixel* framebuffer) {
    // Unsigned difference: still right when the millisecond counter wraps.
    if ((uint32_t)(clock() - fpsLastTick) >= 1000) {
        fpsLastTick = clock();
        fpsShown = frameCount - fpsLastFrame;
        fpsLastFrame = frameCount;
    }
    snprintf(textBuffer, sizeof textBuffer, "FPS = %d", (int)fpsShown);
    drawText(8, 8, 16, 0, textBuffer, framebuffer);
}

void drawFpsOverlay(Pixel* framebuffer) { drawWithClock<SDL_GetTicks>(framebuffer); }

static uint32_t (*givenClock)() = nullptr;
static uint32_t readGivenClock() { return givenClock(); }

void drawFpsOverlayWithClock(uint32_t (*clock)(), Pixel* framebuffer) {
    givenClock = clock;
    drawWithClock<readGivenClock>(framebuffer);
}
