// The results screen: the seven results as bars over a scrolling grid, and its screenshot.
#pragma once

#include "platform/pixel.h"

// The screenshot's path, relative to the working directory. The folder is not created.
#define SCREENSHOT_PATH "results/latest_results_screen.bmp"

constexpr Pixel RESULTS_GRID_COLOUR = 2279;  // 0x08E7: red 1, green 7, blue 7
constexpr Pixel RESULTS_BAR_COLOUR = 0x3BEF; // red 7, green 31, blue 15; OR-ed over text and grid

// The largest fps in the test table, 0 if none is above 0.
float resultsMaxFps();

// Blocks, paced to 20 ms a frame, until quitRequested is set.
void runResults(Pixel* framebuffer);

// "Screening..." on stdout, then the video surface saved as SCREENSHOT_PATH in SDL's BMP
// format, written whole to a temporary file and renamed into place. A picture that cannot be
// saved (no "results" folder, a full disk, ...) is reported on stderr, leaving whatever was at
// SCREENSHOT_PATH as it was; a line that cannot be printed is reported after the save. Either
// sets saveFailed; the run still ends normally.
void saveScreenshot();

// 0, or 1 once saveScreenshot could not save the picture or print its line: the program then
// exits with status 1, as a completed run whose result is missing has failed.
extern int saveFailed;

// Grid lines every 16 pixels both ways, moving right and down one pixel every two frames.
void drawResultsGrid(int frame, Pixel* framebuffer);

// Names, "%.1f" fps and bars of the seven tests; bars grow over the first 64 frames.
void drawResultRows(int frame, float maxFps, Pixel* framebuffer);

// Bar of row t, ratio 0 .. 1 of the full length; length + 1 pixels wide.
void drawResultBar(int test, float ratio, Pixel* framebuffer);
