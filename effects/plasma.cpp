#include "effects/plasma.h"

#include <cmath>

#include "profile/profile.h"

int32_t plasmaColumnWave[PLASMA_WAVE_LENGTH];
int32_t plasmaRowWave[PLASMA_WAVE_LENGTH];
int32_t plasmaDiagonalWave[PLASMA_WAVE_LENGTH];
Pixel plasmaPalette[PLASMA_PALETTE_SIZE];

// The largest indices a frame can use: row y + rowPhase, diagonal x + y + diagonalPhase.
static_assert(SCREEN_HEIGHT - 1 + PLASMA_ROW_PERIOD < PLASMA_WAVE_LENGTH, "row wave covers every row phase");
static_assert(SCREEN_WIDTH + SCREEN_HEIGHT - 2 + PLASMA_DIAGONAL_PERIOD < PLASMA_WAVE_LENGTH,
              "diagonal wave covers every diagonal phase");

void initPlasma() {
    for (int i = 0; i < PLASMA_WAVE_LENGTH; i++) {
        // Conversions truncate toward zero; the sums are never negative.
        plasmaColumnWave[i] = (int32_t)(96.0 + 96.0 * sin(i / 60.0));
        plasmaRowWave[i] = (int32_t)(112.0 + 112.0 * sin(i / 80.0));
        plasmaDiagonalWave[i] = (int32_t)(128.0 + 128.0 * sin(i / 140.0));
    }
    for (unsigned i = 0; i < 64; i++) {
        const unsigned h = i >> 1, q = i >> 2;  // 0 .. 31 and 0 .. 15
        plasmaPalette[i] = rgb565(h, h, 0);                  // black to dark orange
        plasmaPalette[64 + i] = rgb565(31 - q, 32 + h, h);   // orange to pale cyan-white
        plasmaPalette[128 + i] = rgb565(16 - q, 63 - h, 31); // pale cyan to blue-cyan
        plasmaPalette[192 + i] = rgb565(0, 31 - h, 31 - h);  // dark cyan to black
    }
}

// Frames are never negative in a run; a negative one still gets a phase inside the table.
static int32_t wrapPhase(int64_t value, int32_t period) {
    if (value >= 0 && value <= period) return (int32_t)value;
    const int64_t rest = value % period;
    return (int32_t)(rest < 0 ? rest + period : rest);
}

// frame itself up to 503 (inclusive), else frame mod 503.
int32_t plasmaRowPhase(int32_t frame) { return wrapPhase(frame, PLASMA_ROW_PERIOD); }

// 3 frame up to 880 (inclusive), else (3 frame) mod 880; formed in 64 bits so that it cannot overflow.
int32_t plasmaDiagonalPhase(int32_t frame) { return wrapPhase(3 * (int64_t)frame, PLASMA_DIAGONAL_PERIOD); }

void renderPlasma(int32_t frame, Pixel* framebuffer) {
    const int32_t rowPhase = plasmaRowPhase(frame);
    const int32_t diagonalPhase = plasmaDiagonalPhase(frame);
    Pixel* out = framebuffer;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        // The row term is the same across the row: read once per row.
        const int32_t rowTerm = plasmaRowWave[y + rowPhase];
        const int32_t* diagonal = plasmaDiagonalWave + y + diagonalPhase;
        // Every wave is 0 .. 255, so the sum (at most 669) cannot overflow; its low byte is
        // the palette index.
        for (int x = 0; x < SCREEN_WIDTH; x++)
            *out++ = plasmaPalette[(plasmaColumnWave[x] + rowTerm + diagonal[x]) & 255];
    }
}
