#include "bench/intro.h"

#include <cstring>

#include "app/framebuffer.h"
#include "app/main_loop.h"
#include "profile/profile.h"

// Placeholder until the intro screen lands: one black frame.
void runIntro(int, Pixel* framebuffer) {
    RunState = STATE_INTRO;
    skipRequested = 0;
    memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel));
    presentFrame();
}
