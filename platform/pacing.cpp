#include "platform/pacing.h"

#include <SDL.h>

uint32_t lastFrameTick = 0;

void waitFrame(uint32_t ms) {
    // Unsigned difference: still right when the millisecond counter wraps.
    while ((uint32_t)(SDL_GetTicks() - lastFrameTick) < ms) {
    }
    lastFrameTick = SDL_GetTicks();
}
