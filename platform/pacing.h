// The pacing of the screens that are not measured (intro and results).
#pragma once

#include <cstdint>

extern uint32_t lastFrameTick; // SDL_GetTicks at the last return from waitFrame

// Busy-wait until ms milliseconds have passed since the previous return.
void waitFrame(uint32_t ms);
