// The live frame counter in the top-left corner, drawn over every test frame.
#pragma once

#include <cstdint>

#include "platform/pixel.h"

extern uint32_t fpsLastTick;  // SDL_GetTicks of the last update of the shown value
extern int32_t fpsLastFrame;  // frameCount at the last update
extern int32_t fpsShown;      // frames counted between the last two updates

// "FPS = n", updated at most once per second; n is a plain count of frames since the last
// update, not divided by the interval's actual length.
void drawFpsOverlay(Pixel* framebuffer);

// The same with the millisecond clock read through clock instead of SDL_GetTicks, so that a
// test can set the time.
void drawFpsOverlayWithClock(uint32_t (*clock)(), Pixel* framebuffer);
