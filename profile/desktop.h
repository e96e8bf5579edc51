// Desktop profile: desktop Linux, 640 x 480, hardware surface with async blits, long runs.
#pragma once

#define BENCH_PROFILE_NAME "desktop"

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

// SDL_SetVideoMode flags: SDL_HWSURFACE (1) | SDL_ASYNCBLIT (4).
constexpr unsigned VIDEO_MODE_FLAGS = 5;

// Frames per test, tests 0 .. 6.
constexpr int PROFILE_FRAME_BUDGETS[] = {9000, 9000, 6000, 7500, 4500, 1500, 800};

// Results screen: x of the fps column.
constexpr int RESULTS_FPS_COLUMN_X = 576;

// Radial blur: rows carried in the built-in picture (256 pixels a row).
constexpr int RADIAL_BLUR_PICTURE_ROWS = 500;

#define PROFILE_SINGLE_PRECISION_SETUP 0
