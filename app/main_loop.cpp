/*
 * Draws, shows and counts one frame per turn; frameCount advances only after presentFrame, so
 * schedule and overlay see the same number.
 */
#include "app/main_loop.h"

#include "bench/fps_overlay.h"
#include "bench/schedule.h"
#include "platform/framebuffer.h"
#include "platform/input.h"
#include "platform/run_state.h"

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
