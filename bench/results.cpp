#include "bench/results.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/test_table.h"
#include "platform/atomic_file.h"
#include "platform/framebuffer.h"
#include "platform/input.h"
#include "platform/pacing.h"
#include "platform/run_state.h"
#include "platform/surface_bmp.h"
#include "profile/profile.h"
#include "text/font.h"

float resultsMaxFps() {
    float maxFps = 0;
    for (int t = 0; t < TEST_COUNT; t++)
        if (testTable[t].fps > maxFps) maxFps = testTable[t].fps;
    return maxFps;
}

void runResults(Pixel* framebuffer) {
    RunState = STATE_RESULTS;
    float maxFps = resultsMaxFps();
    for (int i = 0; !quitRequested; i++) {
        drawResultsGrid(i, framebuffer);
        drawResultRows(i, maxFps, framebuffer);
        presentFrame();
        waitFrame(20);
        pollInput();
    }
}

void drawResultsGrid(int i, Pixel* framebuffer) {
    int s = i >> 1;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        Pixel* row = &framebuffer[y * SCREEN_WIDTH];
        // AND on the two's-complement value: the remainder modulo 16 also when x - s < 0.
        bool lineRow = ((y - s) & 15) == 0;
        for (int x = 0; x < SCREEN_WIDTH; x++)
            row[x] = lineRow || ((x - s) & 15) == 0 ? RESULTS_GRID_COLOUR : 0;
    }
}

void drawResultRows(int i, float maxFps, Pixel* framebuffer) {
    float growth = (float)i / 64.0f;
    if (growth > 1.0f) growth = 1.0f;
    int y = 3;
    for (int t = 0; t < TEST_COUNT; t++) {
        snprintf(textBuffer, sizeof textBuffer, "%s", testTable[t].name);
        drawText(8, y, 32, 0, textBuffer, framebuffer);
        snprintf(textBuffer, sizeof textBuffer, "%.1f", (double)testTable[t].fps);
        drawText(RESULTS_FPS_COLUMN_X, y, 32, 0, textBuffer, framebuffer);
        y += 11;
        // With no result yet (maxFps 0) every ratio would be 0 / 0: draw 1-pixel bars instead.
        float ratio = maxFps > 0 ? (testTable[t].fps / maxFps) * growth : 0.0f;
        drawResultBar(t, ratio, framebuffer);
    }
}

void drawResultBar(int t, float ratio, Pixel* framebuffer) {
    int length = (int)(ratio * (float)RESULTS_FULL_BAR_LENGTH);
    // Callers pass 0 .. 1; keep any other value on the screen.
    if (!(length >= 0)) length = 0;
    if (length > RESULTS_FULL_BAR_LENGTH) length = RESULTS_FULL_BAR_LENGTH;
    for (int k = 0; k < 9; k++) {
        Pixel* row = &framebuffer[(11 * t + 2 + k) * SCREEN_WIDTH + 2];
        for (int j = 0; j <= length; j++) row[j] |= RESULTS_BAR_COLOUR;
    }
}

int saveFailed = 0;

void saveScreenshot() {
    // Whether the line reached standard output is reported only once the picture is saved: a
    // reader of stdout that has gone away (EPIPE, with SIGPIPE ignored) must not cost the file.
    const bool printed = fputs("Screening...\n", stdout) != EOF && fflush(stdout) == 0;
    const int printError = errno;
    std::vector<uint8_t> bmp;
    int error = 0;
    if (!surfaceBmpBytes(screenSurface, bmp)) {
        fprintf(stderr, "bench565: cannot write %s: %s\n", SCREENSHOT_PATH, SDL_GetError());
        saveFailed = 1;
    } else if (!writeFileAtomically(SCREENSHOT_PATH, bmp.data(), bmp.size(), error)) {
        fprintf(stderr, "bench565: cannot write %s: %s\n", SCREENSHOT_PATH, strerror(error));
        saveFailed = 1;
    }
    if (!printed) {
        fprintf(stderr, "bench565: cannot write to standard output: %s\n", strerror(printError));
        saveFailed = 1;
    }
}
