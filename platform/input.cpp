/*
 * Empties SDL's queue in one call, leaving flags and RunState for the loops to read. Two Escapes
 * in one drain, pressed while a test is running, first switch to the results and then request
 * quitting.
 */
#include "platform/input.h"

#include <SDL.h>

#include "platform/run_state.h"

void pollInput() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                if (RunState == STATE_RESULTS)
                    quitRequested = 1;
                else if (RunState == STATE_RUNNING)
                    RunState = STATE_RESULTS;
            }
            if (RunState == STATE_INTRO) skipRequested = 1;
            break;
        case SDL_QUIT:
            quitRequested = 1;
            break;
        default:
            break;  // key releases, mouse, joystick, window events: no effect
        }
    }
}
