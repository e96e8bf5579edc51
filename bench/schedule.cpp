#include "bench/schedule.h"

#include <SDL.h>

#include "bench/intro.h"
#include "bench/results.h"
#include "platform/run_state.h"

uint32_t testStartTick = 0;

float computeFps(int32_t frameBudget, uint32_t startTick, uint32_t nowTick) {
    uint32_t elapsedMs = nowTick - startTick;
    if (elapsedMs == 0) elapsedMs = 1;
    float seconds = (float)elapsedMs / 1000.0f;
    return (float)frameBudget / seconds;
}

// start(i): the first frame of test i, and totalFrames for i = TEST_COUNT.
static int32_t scheduleStart(int i) { return i < TEST_COUNT ? testTable[i].startFrame : totalFrames; }

void runFrame(int32_t frame, Pixel* framebuffer) {
    for (int i = 0; i <= TEST_COUNT; i++) {
        int32_t start = scheduleStart(i);
        if (frame == start) {
            if (i < TEST_COUNT) runIntro(i, framebuffer);
            testStartTick = SDL_GetTicks();
        }
        // The last frame of test i - 1 is due: its result is taken before that frame is drawn.
        if (i >= 1 && frame == start - 1)
            testTable[i - 1].fps = computeFps(testTable[i - 1].frameBudget, testStartTick, SDL_GetTicks());
    }

    if (RunState == STATE_RESULTS) runResults(framebuffer);

    for (int k = 0; k < TEST_COUNT; k++) {
        if (scheduleStart(k) <= frame && frame < scheduleStart(k + 1)) {
            testTable[k].draw(frame, framebuffer);
            return;
        }
    }

    runResults(framebuffer);
    saveScreenshot();
}
