// The build profile: the one header that differs between the two programs.
// Exactly one of BENCH_PROFILE_HANDHELD / BENCH_PROFILE_DESKTOP is defined by the build.
#pragma once

#include <cstdint>

#if defined(BENCH_PROFILE_HANDHELD) && defined(BENCH_PROFILE_DESKTOP)
#error "select exactly one build profile"
#elif defined(BENCH_PROFILE_HANDHELD)
#include "profile/handheld.h"
#elif defined(BENCH_PROFILE_DESKTOP)
#include "profile/desktop.h"
#else
#error "unknown build profile: define BENCH_PROFILE_HANDHELD or BENCH_PROFILE_DESKTOP"
#endif

// Everything below follows from the profile's screen size.
constexpr int SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr int SCREEN_BITS_PER_PIXEL = 16;

// Intro: the scrolling description's row.
constexpr int INTRO_DESCRIPTION_ROW = SCREEN_HEIGHT - 80;
// Results: a bar of ratio 1 is this many pixels long (plus one).
constexpr int RESULTS_FULL_BAR_LENGTH = SCREEN_WIDTH - 4;

constexpr int TEST_COUNT = 7;

static_assert(sizeof(PROFILE_FRAME_BUDGETS) / sizeof(PROFILE_FRAME_BUDGETS[0]) == TEST_COUNT,
              "one frame budget per test");
static_assert(RADIAL_BLUR_PICTURE_ROWS >= SCREEN_HEIGHT, "the radial blur picture covers the screen");
static_assert(RESULTS_FPS_COLUMN_X + 8 <= SCREEN_WIDTH, "fps column lies on the screen");
