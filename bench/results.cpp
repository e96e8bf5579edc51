#include "bench/results.h"

#include <cstring>

#include "app/framebuffer.h"
#include "app/main_loop.h"
#include "profile/profile.h"

// Placeholder until the results screen lands: black frames, paced, until quit.
void runResults(Pixel* framebuffer) {
    RunState = STATE_RESULTS;
    while (!quitRequested) {
        memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel));
        presentFrame();
        waitFrame(20);
        pollInput();
    }
}

// Placeholder until the results screen lands: saves nothing.
void saveScreenshot() {}
