#include "effects/radial_blur.h"

#include <cmath>
#include <cstring>

#include "effects/radial_blur_picture.h"

uint8_t sourcePlanes[RADIAL_BLUR_PLANES][SCREEN_PIXELS];
uint8_t workPlanes[RADIAL_BLUR_PLANES][SCREEN_PIXELS];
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

// One quadrant, walked away from the centre: rows by increasing row distance k, each row by
// increasing column distance j. start is the quadrant's pixel nearest the centre; rowStep
// (+W or -W) and columnStep (+1 or -1) lead away from it. The level-s sample is
// i + sampleSign * table[s][k * W + j]; it lies between the pixel and the centre, in the same
// quadrant, where the walk has already blurred it in this frame.
template <int rowStep, int columnStep, int sampleSign>
static void blurQuadrant(int start, int rows, int columns, const int16_t (*table)[SCREEN_PIXELS],
                         Pixel* framebuffer) {
    uint8_t* red = workPlanes[0];
    uint8_t* green = workPlanes[1];
    uint8_t* blue = workPlanes[2];
    for (int k = 0; k < rows; k++) {
        const int16_t* level1 = table[0] + k * W;
        const int16_t* level2 = table[1] + k * W;
        const int16_t* level3 = table[2] + k * W;
        int i = start + k * rowStep;
        for (int j = 0; j < columns; j++, i += columnStep) {
            const int p1 = i + sampleSign * level1[j];
            const int p2 = i + sampleSign * level2[j];
            const int p3 = i + sampleSign * level3[j];
            const unsigned r = (unsigned)(red[i] + red[p1] + red[p2] + red[p3]) >> 2;
            const unsigned g = (unsigned)(green[i] + green[p1] + green[p2] + green[p3]) >> 2;
            const unsigned b = (unsigned)(blue[i] + blue[p1] + blue[p2] + blue[p3]) >> 2;
            red[i] = (uint8_t)r;
            green[i] = (uint8_t)g;
            blue[i] = (uint8_t)b;
            framebuffer[i] = rgb565FromRgb8(r, g, b);
        }
    }
}

void renderRadialBlur(int32_t frame, Pixel* framebuffer) {
    int cx, cy;
    radialBlurCentre(frame, &cx, &cy);
    memcpy(workPlanes, sourcePlanes, sizeof(workPlanes));
    // cx lies in 0 .. W and cy in 0 .. H; the quadrants x < cx / x >= cx and y < cy / y >= cy
    // share no pixel and cover the screen. An empty one is skipped by its zero count.
    const int left = cx, right = W - cx, up = cy, down = H - cy;
    blurQuadrant<-W, -1, -1>((cy - 1) * W + cx - 1, up, left, mainDiagonalOffsets, framebuffer);
    blurQuadrant<-W, +1, +1>((cy - 1) * W + cx, up, right, antiDiagonalOffsets, framebuffer);
    blurQuadrant<+W, +1, +1>(cy * W + cx, down, right, mainDiagonalOffsets, framebuffer);
    blurQuadrant<+W, -1, -1>(cy * W + cx - 1, down, left, antiDiagonalOffsets, framebuffer);
}
