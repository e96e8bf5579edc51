// Test 1: a palette plasma from three integer sine tables.
#pragma once

#include <cstdint>

#include "platform/load_failure.h"
#include "platform/pixel.h"

// Builds the three wave tables and the palette; once, before the first frame.
void initPlasma();
// Its set-up step, for the test table.
constexpr Preparation PLASMA_PREPARATION = {{cannotFail<initPlasma>}};
// Draws one plasma frame: every pixel from three wave reads and a palette look-up.
void renderPlasma(int32_t frame, Pixel* framebuffer);

constexpr int PLASMA_WAVE_LENGTH = 4096;
constexpr int PLASMA_PALETTE_SIZE = 256;

// Integer sine waves, filled by initPlasma, read-only afterwards.
extern int32_t plasmaColumnWave[PLASMA_WAVE_LENGTH];    // 96 + 96 sin(i / 60): 0 .. 191
extern int32_t plasmaRowWave[PLASMA_WAVE_LENGTH];       // 112 + 112 sin(i / 80): 0 .. 223
extern int32_t plasmaDiagonalWave[PLASMA_WAVE_LENGTH];  // 128 + 128 sin(i / 140): 0 .. 255
// Four 64-entry RGB565 ramps forming a closed loop.
extern Pixel plasmaPalette[PLASMA_PALETTE_SIZE];

// The row and diagonal phases of a frame: below 504 and below 881.
constexpr int PLASMA_ROW_PERIOD = 503;
constexpr int PLASMA_DIAGONAL_PERIOD = 880;
int32_t plasmaRowPhase(int32_t frame);
int32_t plasmaDiagonalPhase(int32_t frame);
