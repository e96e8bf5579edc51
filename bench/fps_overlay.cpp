#include "bench/fps_overlay.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "app/main_loop.h"
#include "profile/profile.h"
#include "text/font.h"

uint32_t fpsLastTick = 0;
int32_t fpsLastFrame = 0;
int32_t fpsShown = 0;

// The overlay's text at (8, 8), 16 characters at most: its ink lies in rows 8 .. 15 and
// columns 8 .. 135.
constexpr int OVERLAY_X = 8;
constexpr int OVERLAY_Y = 8;
constexpr int OVERLAY_MAX_CHARS = 16;
constexpr int OVERLAY_ROWS = 8;
static_assert(OVERLAY_X + 8 * OVERLAY_MAX_CHARS <= SCREEN_WIDTH, "the overlay fits the screen's width");
static_assert(OVERLAY_Y + OVERLAY_ROWS <= SCREEN_HEIGHT - 1, "the overlay clears the bottom row");

// The text changes at most once a second, so it is drawn once onto black rows and kept as
// the glyph rows that hold ink: each is 8 pixels at a multiple of 8 columns from x, and every
// frame ORs those rows into the Framebuffer. drawText only ORs values that do not depend on
// what is underneath, so the result is the same as drawing the text afresh each frame.
constexpr int OVERLAY_MAX_ROWS = OVERLAY_MAX_CHARS * OVERLAY_ROWS;
static Pixel overlayCanvas[(OVERLAY_Y + OVERLAY_ROWS) * SCREEN_WIDTH];
static int32_t inkOffset[OVERLAY_MAX_ROWS];  // Framebuffer index of each glyph row's first pixel
static uint64_t inkRow[OVERLAY_MAX_ROWS][2];  // the row's 8 pixels, as they lie in memory
static int inkRows = 0;
static int32_t overlayValue = 0;   // the value the kept rows show
static uint32_t overlayGlyphs = 0; // glyphMasksGeneration when they were drawn; 0: never

static void drawOverlayInk(int32_t value) {
    snprintf(textBuffer, sizeof textBuffer, "FPS = %d", (int)value);
    memset(overlayCanvas, 0, sizeof overlayCanvas);
    drawText(OVERLAY_X, OVERLAY_Y, OVERLAY_MAX_CHARS, 0, textBuffer, overlayCanvas);
    inkRows = 0;
    for (int cell = 0; cell < OVERLAY_MAX_CHARS; cell++)
        for (int y = OVERLAY_Y; y < OVERLAY_Y + OVERLAY_ROWS; y++) {
            const int32_t offset = y * SCREEN_WIDTH + OVERLAY_X + 8 * cell;
            bool ink = false;
            for (int j = 0; j < 8; j++) ink |= overlayCanvas[offset + j] != 0;
            if (!ink) continue;
            inkOffset[inkRows] = offset;
            memcpy(inkRow[inkRows], &overlayCanvas[offset], sizeof inkRow[0]);
            inkRows++;
        }
    overlayValue = value;
    overlayGlyphs = glyphMasksGeneration;
}

void drawFpsOverlay(Pixel* framebuffer) {
    if ((uint32_t)(SDL_GetTicks() - fpsLastTick) >= 1000) {
        fpsLastTick = SDL_GetTicks();
        fpsShown = frameCount - fpsLastFrame;
        fpsLastFrame = frameCount;
    }
    if (overlayGlyphs != glyphMasksGeneration || overlayValue != fpsShown) drawOverlayInk(fpsShown);
    // Each row is ORed as two 64-bit words: the Framebuffer is read and written once each.
    for (int i = 0; i < inkRows; i++) {
        uint64_t pixels[2];
        memcpy(pixels, &framebuffer[inkOffset[i]], sizeof pixels);
        pixels[0] |= inkRow[i][0];
        pixels[1] |= inkRow[i][1];
        memcpy(&framebuffer[inkOffset[i]], pixels, sizeof pixels);
    }
}
