#include "bench/intro.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/test_table.h"
#include "platform/framebuffer.h"
#include "platform/input.h"
#include "platform/pacing.h"
#include "platform/run_state.h"
#include "profile/profile.h"
#include "text/font.h"

int introLength(int test) { return 2 * (int)strlen(testTable[test].description) + 112; }

void runIntro(int test, Pixel* framebuffer) {
    RunState = STATE_INTRO;
    skipRequested = 0;
    srand(SDL_GetTicks());
    int redShift = rand() % 2 + 1;
    int greenShift = rand() % 2 + 1;
    int blueShift = rand() % 2 + 1;
    int length = introLength(test);
    // skipRequested is tested before each frame: a key pressed during frame i ends the
    // intro before frame i + 1 is drawn.
    for (int i = 0; i < length && !skipRequested; i++) {
        drawIntroBackground(i, redShift, greenShift, blueShift, framebuffer);
        drawIntroText(test, i, framebuffer);
        presentFrame();
        waitFrame(20);
        pollInput();
    }
}

void drawIntroBackground(int t, int redShift, int greenShift, int blueShift, Pixel* framebuffer) {
    for (int r = 0; r < SCREEN_HEIGHT; r++) {
        // The sine's pattern moves up one row a frame, the cosine's down three quarters of one.
        float a = ((float)r + 4.0f * (0.25f * (float)t)) / 15.0f;
        float b = ((float)r - 3.0f * (0.25f * (float)t)) / 63.0f;
        int g = (int)(16.0 + 15.0 * sin((double)a) * cos((double)b));  // 1 .. 31
        // Red and blue at most 15, green at most 31: no field overflows.
        Pixel colour = rgb565(g >> redShift, (2 * g) >> greenShift, g >> blueShift);
        Pixel* row = &framebuffer[r * SCREEN_WIDTH];
        for (int x = 0; x < SCREEN_WIDTH; x++) row[x] = colour;
    }
}

void drawIntroText(int test, int i, Pixel* framebuffer) {
    snprintf(textBuffer, sizeof textBuffer, "%s", testTable[test].name);
    drawText(8, 8, 16, 1, textBuffer, framebuffer);
    snprintf(textBuffer, sizeof textBuffer, "%s", testTable[test].description);
    drawText(384 - 4 * i, INTRO_DESCRIPTION_ROW, 256, 0, textBuffer, framebuffer);
}
