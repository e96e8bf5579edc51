// Handheld profile: a Linux phone, 320 x 240, software surface, short runs,
// wrapped in the phone framework's application object.
#pragma once

#define BENCH_PROFILE_NAME "handheld"

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

// SDL_SetVideoMode flags: SDL_SWSURFACE.
constexpr unsigned VIDEO_MODE_FLAGS = 0;

// Frames per test, tests 0 .. 6.
constexpr int PROFILE_FRAME_BUDGETS[] = {3000, 3000, 2000, 2500, 1500, 500, 80};

// Results screen: x of the fps column.
constexpr int RESULTS_FPS_COLUMN_X = 215;

// Radial blur: rows carried in the built-in picture (256 pixels a row).
constexpr int RADIAL_BLUR_PICTURE_ROWS = 256;

// The effects' per-frame set-up forms some quotients in single precision on
// this profile (float frame / float divisor) where the desktop one does not.
#define PROFILE_SINGLE_PRECISION_SETUP 1
