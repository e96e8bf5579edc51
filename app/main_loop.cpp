#include "app/main_loop.h"

#include <SDL.h>

#include "bench/fps_overlay.h"
#include "bench/schedule.h"
#include "platform/framebuffer.h"

int32_t RunState = 0;
int quitRequested = 0;
int skipRequested = 0;
int32_t frameCount = 0;
uint32_t lastFrameTick = 0;

void mainLoop() {
    while (!quitRequested) {
        drawTurn();
        presentFrame();
        frameCount++;
    }
}

void drawTurn() {
    RunState = STATE_RUNNING;
    pollInput();
    Pixel* framebuffer = currentFramebuffer();
    runFrame(frameCount, framebuffer);
    drawFpsOverlay(framebuffer);
}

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

void waitFrame(uint32_t ms) {
    // Unsigned difference: still right when the millisecond counter wraps.
    while ((uint32_t)(SDL_GetTicks() - lastFrameTick) < ms) {
    }
    lastFrameTick = SDL_GetTicks();
}
