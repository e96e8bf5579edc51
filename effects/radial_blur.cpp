#include "effects/radial_blur.h"

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/radial_blur_picture.h"

uint8_t sourcePlanes[RADIAL_BLUR_PLANES][SCREEN_PIXELS];
int16_t mainDiagonalOffsets[RADIAL_BLUR_LEVELS][SCREEN_PIXELS];
int16_t antiDiagonalOffsets[RADIAL_BLUR_LEVELS][SCREEN_PIXELS];

constexpr int W = SCREEN_WIDTH;
constexpr int H = SCREEN_HEIGHT;

// The centre swings by at most 160 columns and 120 rows about the screen centre, so no
// row distance beyond H / 2 + 119 and no column distance beyond W / 2 + 159 is ever used.
constexpr int CENTRE_SWING_X = 160;
constexpr int CENTRE_SWING_Y = 120;
constexpr int MAX_ROW_DISTANCE = (H / 2 + CENTRE_SWING_Y - 1 < H - 1) ? H / 2 + CENTRE_SWING_Y - 1 : H - 1;
constexpr int MAX_COLUMN_DISTANCE = (W / 2 + CENTRE_SWING_X - 1 < W - 1) ? W / 2 + CENTRE_SWING_X - 1 : W - 1;

// Shift right rounding toward minus infinity, written so that it is the same on every
// compiler: for negative v, ~v = -v - 1 is not negative.
constexpr int32_t shiftRightFloor(int32_t v, int s) { return v >= 0 ? v >> s : ~(~v >> s); }

constexpr int32_t mainDiagonalOffset(int k, int j, int s) {
    return shiftRightFloor(-(k >> 2), s) * W + shiftRightFloor(-(j >> 2), s);
}
constexpr int32_t antiDiagonalOffset(int k, int j, int s) {
    return shiftRightFloor(k >> 2, s) * W + shiftRightFloor(-(j >> 2), s);
}

// The largest offsets ever read (level 1, farthest corner) fit in 16 bits. Entries for larger
// distances are stored wrapped to 16 bits (the desktop's level 1 beyond row distance 411)
// but are never read.
static_assert(-mainDiagonalOffset(MAX_ROW_DISTANCE, MAX_COLUMN_DISTANCE, 1) <= INT16_MAX, "offsets read fit");
static_assert(antiDiagonalOffset(MAX_ROW_DISTANCE, 0, 1) <= INT16_MAX, "offsets read fit");
static_assert(-antiDiagonalOffset(0, MAX_COLUMN_DISTANCE, 1) <= INT16_MAX, "offsets read fit");
static_assert(RADIAL_BLUR_PICTURE_ROWS >= H, "the picture covers the screen");

// A pixel's three channels packed in one word: green in bits 0 .. 7, blue in 10 .. 17, red in
// 21 .. 28. Each field has two spare bits above it, so the four words of a pixel and its
// samples add up without carries between fields (at most 4 x 255 = 1020 in each), and one
// shift by 2 with a mask takes the four averages (floor of sum / 4) at once.
constexpr int GREEN_SHIFT = 0, BLUE_SHIFT = 10, RED_SHIFT = 21;
constexpr uint32_t CHANNELS = 0xFFu << GREEN_SHIFT | 0xFFu << BLUE_SHIFT | 0xFFu << RED_SHIFT;
// The bits RGB565 keeps: green's top six, blue's and red's top five.
constexpr uint32_t RGB565_BITS = 0xFCu << GREEN_SHIFT | 0xF8u << BLUE_SHIFT | 0xF8u << RED_SHIFT;

// Kept bits times 0x10001 (the word plus itself shifted up by 16): blue's five bits stay at
// 13 .. 17, green's six land at 18 .. 23, red's five stay at 24 .. 28, and nothing else
// touches bits 13 .. 28: they are the RGB565 pixel.
static inline Pixel rgb565FromPacked(uint32_t word) { return (Pixel)(((word & RGB565_BITS) * 0x10001u) >> 13); }

static inline uint32_t averageOfSum(uint32_t sum) { return (sum >> 2) & CHANNELS; }

// The picture packed (filled once), and the words blurred in place each frame. A frame reads
// a work word only where it has already blurred it in that frame (or, for a pixel whose
// sample is the pixel itself, where it has just copied the source word), so the work words
// need no fresh copy of the picture per frame.
static uint32_t sourcePixels[SCREEN_PIXELS];
static uint32_t workPixels[SCREEN_PIXELS];

void initRadialBlurFromPicture(const Pixel* picture) {
    for (int y = 0; y < H; y++) {
        // Stored bottom row first: screen row y is stored row H - 1 - y.
        const Pixel* row = picture + (H - 1 - y) * RADIAL_BLUR_PICTURE_WIDTH;
        for (int x = 0; x < W; x++) {
            const Pixel p = row[x & (RADIAL_BLUR_PICTURE_WIDTH - 1)];
            sourcePlanes[0][y * W + x] = rgb565Red8(p);
            sourcePlanes[1][y * W + x] = rgb565Green8(p);
            sourcePlanes[2][y * W + x] = rgb565Blue8(p);
        }
    }
    for (int i = 0; i < SCREEN_PIXELS; i++)
        sourcePixels[i] = (uint32_t)sourcePlanes[1][i] << GREEN_SHIFT | (uint32_t)sourcePlanes[2][i] << BLUE_SHIFT |
                          (uint32_t)sourcePlanes[0][i] << RED_SHIFT;
    for (int s = 1; s <= RADIAL_BLUR_LEVELS; s++)
        for (int k = 0; k < H; k++)
            for (int j = 0; j < W; j++)
                mainDiagonalOffsets[s - 1][k * W + j] = (int16_t)mainDiagonalOffset(k, j, s);
    for (int s = 1; s <= RADIAL_BLUR_LEVELS; s++)
        for (int k = 0; k < H; k++)
            for (int j = 0; j < W; j++)
                antiDiagonalOffsets[s - 1][k * W + j] = (int16_t)antiDiagonalOffset(k, j, s);
}

void initRadialBlur() { initRadialBlurFromPicture(radialBlurPicture); }

void radialBlurCentre(int32_t frame, int* cx, int* cy) {
#if PROFILE_SINGLE_PRECISION_SETUP
    const double quotientX = (float)frame / 23.0f;
    const double quotientY = (float)frame * 0.03125f;
#else
    const double quotientX = frame / 23.0;
    const double quotientY = frame * 0.03125;
#endif
    *cx = W / 2 + (int)(CENTRE_SWING_X * sin(quotientX));
    *cy = H / 2 + (int)(CENTRE_SWING_Y * sin(quotientY));
}

// Quadrant rows closer to the centre than this (in row distance) have samples in their own
// row: main diagonal rows below 4 at every level, anti diagonal rows below 4 x 2^s at level
// s, so up to 32 at level 3. There a group of four pixels at column distance 4 g has its
// level-s samples ceil(g / 2^s) columns nearer the centre, so all of them already blurred
// once that is at least 4 at every level: from g = 25 (column distance 100) on. Below that a
// pixel needs the one blurred one to three columns before it, and the row is blurred pixel by
// pixel: this stretch is bound by that chain of reads, not by the arithmetic.
constexpr int SAME_ROW_FIRST_GROUP = 25;

// Four pixels of a row, column distances j = 4 g .. 4 g + 3, share j / 4 and so their
// sample offsets: table[s][j] = -ceil(g / 2^s), the level's column distance below.
constexpr int groupDistance(int g, int s) { return (g + (1 << s) - 1) >> s; }

// The first count (at most 4) pixels of a group, one after another: a pixel's sample may be
// the one just before it. source, work, out point at the group's pixel of column distance
// 4 g, level1 .. 3 at that pixel's samples; the other pixels follow columnStep apart.
template <int columnStep>
static inline void blurPixelsPlain(const uint32_t* source, uint32_t* work, Pixel* out, const uint32_t* level1,
                                   const uint32_t* level2, const uint32_t* level3, int count) {
    for (int n = 0; n < count; n++) {
        const int m = columnStep * n;
        const uint32_t average = averageOfSum(source[m] + level1[m] + level2[m] + level3[m]);
        work[m] = average;
        out[m] = rgb565FromPacked(average);
    }
}

// The first count pixels of group g of the row whose column-0 pixel is rowStart, with the
// levels' row parts rowOffset1 .. 3.
template <int columnStep>
static inline void blurGroupPlain(int rowStart, int g, int count, int rowOffset1, int rowOffset2, int rowOffset3,
                                  Pixel* framebuffer) {
    const int i = rowStart + columnStep * 4 * g;
    blurPixelsPlain<columnStep>(sourcePixels + i, workPixels + i, framebuffer + i,
                                workPixels + (i + rowOffset1 - columnStep * groupDistance(g, 1)),
                                workPixels + (i + rowOffset2 - columnStep * groupDistance(g, 2)),
                                workPixels + (i + rowOffset3 - columnStep * groupDistance(g, 3)), count);
}

// Groups 0 .. end - 1 of a row, pixel by pixel; eight groups (32 pixels) at a time, where
// group 8 b + h has level-s column distance 8 b / 2^s + ceil(h / 2^s), so that every sample
// address is one per-block index per level plus a constant.
template <int columnStep>
static void blurGroupsPlain(int rowStart, int end, int rowOffset1, int rowOffset2, int rowOffset3, Pixel* framebuffer) {
    int g = 0;
    // Running indices of the block's pixel of column distance 8 b and of its level samples;
    // a block moves them 32 columns on, the samples 32 - 8 / 2^s.
    ptrdiff_t at = rowStart, level1 = rowStart + rowOffset1, level2 = rowStart + rowOffset2, level3 = rowStart + rowOffset3;
    for (; g + 8 <= end; g += 8) {
#define GROUP(h)                                                                                                      \
    blurPixelsPlain<columnStep>(sourcePixels + (at + columnStep * 4 * (h)), workPixels + (at + columnStep * 4 * (h)), \
                                framebuffer + (at + columnStep * 4 * (h)),                                            \
                                workPixels + (level1 + columnStep * (4 * (h) - groupDistance(h, 1))),                 \
                                workPixels + (level2 + columnStep * (4 * (h) - groupDistance(h, 2))),                 \
                                workPixels + (level3 + columnStep * (4 * (h) - groupDistance(h, 3))), 4)
        GROUP(0);
        GROUP(1);
        GROUP(2);
        GROUP(3);
        GROUP(4);
        GROUP(5);
        GROUP(6);
        GROUP(7);
#undef GROUP
        at += columnStep * 32;
        level1 += columnStep * 28;
        level2 += columnStep * 30;
        level3 += columnStep * 31;
    }
    for (; g < end; g++) blurGroupPlain<columnStep>(rowStart, g, 4, rowOffset1, rowOffset2, rowOffset3, framebuffer);
}

#if defined(__SSE2__)
// The samples of each level of a group are four neighbouring words too. Blurs the four
// pixels whose words start at source, work (the lowest address) from the level samples
// starting at sample1 .. sample3; stores the averages and returns them.
static inline __m128i blurFour(const uint32_t* source, uint32_t* work, const uint32_t* sample1, const uint32_t* sample2,
                               const uint32_t* sample3) {
    __m128i sum = _mm_loadu_si128((const __m128i*)source);
    sum = _mm_add_epi32(sum, _mm_loadu_si128((const __m128i*)sample1));
    sum = _mm_add_epi32(sum, _mm_loadu_si128((const __m128i*)sample2));
    sum = _mm_add_epi32(sum, _mm_loadu_si128((const __m128i*)sample3));
    const __m128i average = _mm_and_si128(_mm_srli_epi32(sum, 2), _mm_set1_epi32((int32_t)CHANNELS));
    _mm_storeu_si128((__m128i*)work, average);
    return average;
}

// The RGB565 pixels of four averages in the upper halves of their lanes, sign-extended down
// so that a signed pack keeps them exact: kept bits shifted up by 3 put blue at 16 .. 20 and
// red at 27 .. 31, shifted up by 19 put green at 21 .. 26.
static inline __m128i rgb565High(__m128i average) {
    const __m128i kept = _mm_and_si128(average, _mm_set1_epi32((int32_t)RGB565_BITS));
    return _mm_srai_epi32(_mm_or_si128(_mm_slli_epi32(kept, 3), _mm_slli_epi32(kept, 19)), 16);
}

// Index of the lowest of the four words of group g in a row (columnStep +1: words 4 g ..
// 4 g + 3 from rowStart; -1: the same pixels lie below rowStart).
template <int columnStep>
constexpr int groupAt(int rowStart, int g) { return columnStep > 0 ? rowStart + 4 * g : rowStart - 4 * g - 3; }

// One group on its own, its distances worked out here, its four pixels stored alone.
template <int columnStep>
static inline void blurSingleGroup(int rowStart, int g, int rowOffset1, int rowOffset2, int rowOffset3,
                                   Pixel* framebuffer) {
    const int at = groupAt<columnStep>(rowStart, g);
    const __m128i average =
        blurFour(sourcePixels + at, workPixels + at, workPixels + (at + rowOffset1 - columnStep * groupDistance(g, 1)),
                 workPixels + (at + rowOffset2 - columnStep * groupDistance(g, 2)),
                 workPixels + (at + rowOffset3 - columnStep * groupDistance(g, 3)));
    _mm_storel_epi64((__m128i*)(framebuffer + at), _mm_packs_epi32(rgb565High(average), _mm_setzero_si128()));
}

// Groups first .. end - 1 of a row, rowOffset1 .. 3 the levels' row parts. Eight at a time
// (32 pixels) from a multiple of 8 on: within such a block starting at group 8 b, group 8 b + h
// has level-s column distance 8 b / 2^s + ceil(h / 2^s), so every sample address is one
// per-block pointer per level plus a constant.
template <int columnStep>
static void blurGroups(int rowStart, int first, int end, int rowOffset1, int rowOffset2, int rowOffset3,
                       Pixel* framebuffer) {
    int g = first;
    for (; g < end && (g & 7) != 0; g++) blurSingleGroup<columnStep>(rowStart, g, rowOffset1, rowOffset2, rowOffset3, framebuffer);
    // Running indices of the block's lowest words and of its level samples at h = 0; a block
    // moves them 32 columns on, the samples 32 - 8 / 2^s.
    ptrdiff_t at = groupAt<columnStep>(rowStart, g);
    ptrdiff_t level1 = at + rowOffset1 - columnStep * (g >> 1);
    ptrdiff_t level2 = at + rowOffset2 - columnStep * (g >> 2);
    ptrdiff_t level3 = at + rowOffset3 - columnStep * (g >> 3);
    for (; g + 8 <= end; g += 8) {
        // Group h: its words lie 4 h columns on, its level-s samples ceil(h / 2^s) columns back.
#define GROUP(h)                                                                                 \
    blurFour(sourcePixels + (at + columnStep * 4 * (h)), workPixels + (at + columnStep * 4 * (h)), \
             workPixels + (level1 + columnStep * (4 * (h) - groupDistance(h, 1))),                 \
             workPixels + (level2 + columnStep * (4 * (h) - groupDistance(h, 2))),                 \
             workPixels + (level3 + columnStep * (4 * (h) - groupDistance(h, 3))))
        // Two groups to the Framebuffer in one store, the lower address first.
#define STORE_PAIR(h, first, second)                                                                     \
    _mm_storeu_si128((__m128i*)(framebuffer + (at + columnStep * 4 * (columnStep > 0 ? (h) : (h) + 1))), \
                     columnStep > 0 ? _mm_packs_epi32(rgb565High(first), rgb565High(second))             \
                                    : _mm_packs_epi32(rgb565High(second), rgb565High(first)))
        const __m128i a0 = GROUP(0), a1 = GROUP(1);
        STORE_PAIR(0, a0, a1);
        const __m128i a2 = GROUP(2), a3 = GROUP(3);
        STORE_PAIR(2, a2, a3);
        const __m128i a4 = GROUP(4), a5 = GROUP(5);
        STORE_PAIR(4, a4, a5);
        const __m128i a6 = GROUP(6), a7 = GROUP(7);
        STORE_PAIR(6, a6, a7);
#undef GROUP
#undef STORE_PAIR
        at += columnStep * 32;
        level1 += columnStep * 28;
        level2 += columnStep * 30;
        level3 += columnStep * 31;
    }
    for (; g < end; g++) blurSingleGroup<columnStep>(rowStart, g, rowOffset1, rowOffset2, rowOffset3, framebuffer);
}
#endif

// One quadrant, walked away from the centre: rows by increasing row distance k, each row by
// increasing column distance j. start is the quadrant's pixel nearest the centre; rowStep
// (+W or -W) and columnStep (+1 or -1) lead away from it. The level-s sample of pixel i is
// i + columnStep * table[s][k * W + j]; the tables split into a row part (entry k * W) and a
// column part (entry j). The sample lies between the pixel and the centre, in the same
// quadrant, where the walk has already blurred it in this frame, or is the pixel itself.
template <int rowStep, int columnStep, bool vectors>
static void blurQuadrant(int start, int rows, int columns, const int16_t (*table)[SCREEN_PIXELS], Pixel* framebuffer) {
    const int groups = columns / 4, rest = columns % 4;
    for (int k = 0; k < rows; k++) {
        const int rowStart = start + k * rowStep;
        const int rowOffset1 = columnStep * table[0][k * W], rowOffset2 = columnStep * table[1][k * W],
                  rowOffset3 = columnStep * table[2][k * W];
        // Level 3's row part is the last to leave zero: once it has, no sample is in this row.
        const bool sameRow = rowOffset3 == 0;
        if (sameRow)  // column distances below 4 sample the pixel itself where the row part is zero
            for (int j = 0; j < 4 && j < columns; j++) workPixels[rowStart + j * columnStep] = sourcePixels[rowStart + j * columnStep];
        int firstVectorGroup = groups;
#if defined(__SSE2__)
        if (vectors) firstVectorGroup = !sameRow ? 0 : groups < SAME_ROW_FIRST_GROUP ? groups : SAME_ROW_FIRST_GROUP;
#endif
        blurGroupsPlain<columnStep>(rowStart, firstVectorGroup, rowOffset1, rowOffset2, rowOffset3, framebuffer);
#if defined(__SSE2__)
        if (vectors) blurGroups<columnStep>(rowStart, firstVectorGroup, groups, rowOffset1, rowOffset2, rowOffset3, framebuffer);
#endif
        if (rest) blurGroupPlain<columnStep>(rowStart, groups, rest, rowOffset1, rowOffset2, rowOffset3, framebuffer);
    }
}

template <bool vectors>
static void blurFrame(int32_t frame, Pixel* framebuffer) {
    int cx, cy;
    radialBlurCentre(frame, &cx, &cy);
    // cx lies in 0 .. W and cy in 0 .. H; the quadrants x < cx / x >= cx and y < cy / y >= cy
    // share no pixel and cover the screen. An empty one is skipped by its zero count.
    const int left = cx, right = W - cx, up = cy, down = H - cy;
    blurQuadrant<-W, -1, vectors>((cy - 1) * W + cx - 1, up, left, mainDiagonalOffsets, framebuffer);
    blurQuadrant<-W, +1, vectors>((cy - 1) * W + cx, up, right, antiDiagonalOffsets, framebuffer);
    blurQuadrant<+W, +1, vectors>(cy * W + cx, down, right, mainDiagonalOffsets, framebuffer);
    blurQuadrant<+W, -1, vectors>(cy * W + cx - 1, down, left, antiDiagonalOffsets, framebuffer);
}

void renderRadialBlurPortable(int32_t frame, Pixel* framebuffer) { blurFrame<false>(frame, framebuffer); }

void renderRadialBlur(int32_t frame, Pixel* framebuffer) {
#if defined(__SSE2__)
    blurFrame<true>(frame, framebuffer);
#else
    blurFrame<false>(frame, framebuffer);
#endif
}
