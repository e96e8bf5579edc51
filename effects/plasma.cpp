#include "effects/plasma.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "profile/profile.h"

int32_t plasmaColumnWave[PLASMA_WAVE_LENGTH];
int32_t plasmaRowWave[PLASMA_WAVE_LENGTH];
int32_t plasmaDiagonalWave[PLASMA_WAVE_LENGTH];
Pixel plasmaPalette[PLASMA_PALETTE_SIZE];

// The palette index is the low byte of the sum of the three waves, and the low byte of a sum
// is the sum of the low bytes modulo 256: the frame is drawn from these 8-bit copies.
alignas(16) static uint8_t columnWaveBytes[SCREEN_WIDTH];
static uint8_t rowWaveBytes[PLASMA_WAVE_LENGTH];
static uint8_t diagonalWaveBytes[PLASMA_WAVE_LENGTH];
// Two palette colours side by side as they lie in memory, indexed by two neighbouring index
// bytes read as one 16-bit value in the machine's byte order: one look-up and one 32-bit
// store draw two pixels.
static uint32_t palettePairs[PLASMA_PALETTE_SIZE * PLASMA_PALETTE_SIZE];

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
    for (int i = 0; i < SCREEN_WIDTH; i++) columnWaveBytes[i] = (uint8_t)plasmaColumnWave[i];
    for (int i = 0; i < PLASMA_WAVE_LENGTH; i++) {
        rowWaveBytes[i] = (uint8_t)plasmaRowWave[i];
        diagonalWaveBytes[i] = (uint8_t)plasmaDiagonalWave[i];
    }
    for (int first = 0; first < PLASMA_PALETTE_SIZE; first++)
        for (int second = 0; second < PLASMA_PALETTE_SIZE; second++) {
            const uint8_t indices[2] = {(uint8_t)first, (uint8_t)second};
            const Pixel colours[2] = {plasmaPalette[first], plasmaPalette[second]};
            uint16_t key;
            memcpy(&key, indices, sizeof key);
            memcpy(&palettePairs[key], colours, sizeof colours);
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

static_assert(SCREEN_WIDTH % 16 == 0, "rows are drawn sixteen pixels at a time");

// GCC would otherwise gather each pass's eight 32-bit stores into two 16-byte stores through
// lane shuffles: more instructions, and slower than the stores themselves.
#if defined(__GNUC__) && !defined(__clang__)
#define PLAIN_STORES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define PLAIN_STORES
#endif

void renderPlasmaPortable(int32_t frame, Pixel* framebuffer) {
    const int32_t rowPhase = plasmaRowPhase(frame);
    const int32_t diagonalPhase = plasmaDiagonalPhase(frame);
    Pixel* out = framebuffer;
    for (int y = 0; y < SCREEN_HEIGHT; y++, out += SCREEN_WIDTH) {
        const uint8_t rowTerm = rowWaveBytes[y + rowPhase];
        const uint8_t* diagonal = diagonalWaveBytes + y + diagonalPhase;
        // The row's palette indices first (a byte loop compilers vectorise), then two pixels
        // per look-up; memcpy reads and writes the pairs without alignment or aliasing
        // assumptions.
        uint8_t indices[SCREEN_WIDTH];
        for (int x = 0; x < SCREEN_WIDTH; x++) indices[x] = (uint8_t)(columnWaveBytes[x] + rowTerm + diagonal[x]);
        for (int x = 0; x < SCREEN_WIDTH; x += 2) {
            uint16_t key;
            memcpy(&key, indices + x, sizeof key);
            memcpy(out + x, &palettePairs[key], sizeof(uint32_t));
        }
    }
}

PLAIN_STORES void renderPlasma(int32_t frame, Pixel* framebuffer) {
#if defined(__SSE2__)
    const int32_t rowPhase = plasmaRowPhase(frame);
    const int32_t diagonalPhase = plasmaDiagonalPhase(frame);
    Pixel* out = framebuffer;
    for (int y = 0; y < SCREEN_HEIGHT; y++, out += SCREEN_WIDTH) {
        const __m128i row = _mm_set1_epi8((char)rowWaveBytes[y + rowPhase]);
        const uint8_t* diagonal = diagonalWaveBytes + y + diagonalPhase;
        // Sixteen indices per 16-byte add, taken out two at a time as 16-bit lanes (the
        // first index in the low byte: x86 is little-endian, as the pair table assumes).
        for (int x = 0; x < SCREEN_WIDTH; x += 16) {
            const __m128i column = _mm_load_si128((const __m128i*)(columnWaveBytes + x));
            const __m128i indices =
                _mm_add_epi8(_mm_add_epi8(column, row), _mm_loadu_si128((const __m128i*)(diagonal + x)));
            Pixel* pixels = out + x;
            memcpy(pixels + 0, &palettePairs[_mm_extract_epi16(indices, 0)], 4);
            memcpy(pixels + 2, &palettePairs[_mm_extract_epi16(indices, 1)], 4);
            memcpy(pixels + 4, &palettePairs[_mm_extract_epi16(indices, 2)], 4);
            memcpy(pixels + 6, &palettePairs[_mm_extract_epi16(indices, 3)], 4);
            memcpy(pixels + 8, &palettePairs[_mm_extract_epi16(indices, 4)], 4);
            memcpy(pixels + 10, &palettePairs[_mm_extract_epi16(indices, 5)], 4);
            memcpy(pixels + 12, &palettePairs[_mm_extract_epi16(indices, 6)], 4);
            memcpy(pixels + 14, &palettePairs[_mm_extract_epi16(indices, 7)], 4);
        }
    }
#else
    renderPlasmaPortable(frame, framebuffer);
#endif
}
