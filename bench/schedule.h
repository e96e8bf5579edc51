// The per-frame scheduler over the test table.
#pragma once

#include <cstdint>

#include "bench/test_table.h"
#include "platform/pixel.h"

extern uint32_t testStartTick;  // SDL_GetTicks after the current test's intro

// One turn of the schedule: intro at a test's first frame, its result at its last,
// results screen when asked or when the schedule is over, else one test frame. Everything
// goes by frame (the main loop passes frameCount), which is also what the test draws with.
void runFrame(int32_t frame, Pixel* framebuffer);

// frameBudget / seconds in 32-bit floats, seconds = (now - start) / 1000 as an unsigned
// 32-bit millisecond difference. A span under 1 ms counts as 1 ms, so the result stays finite.
float computeFps(int32_t frameBudget, uint32_t startTick, uint32_t nowTick);
