#include "effects/rotozoom.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "profile/profile.h"

static_assert(PALETTE_TEXTURE_SIZE == 128, "texel addresses are formed with shifts by 16 and masks of 127");

// The sines and cosines here are the double-precision sin and cos: the angle and zoom are
// worked out in floating point and only the results are handed over as floats.

// One texel: bits 16 .. 22 of each walker, the integer texel position modulo 128, negative
// positions included (two's complement).
static inline Pixel texelAt(uint32_t u, uint32_t v) {
    return paletteTexture[((v >> 16) & 127) * PALETTE_TEXTURE_SIZE + ((u >> 16) & 127)];
}

void rotozoomRowPortable(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int count, Pixel* out) {
    for (int x = 0; x < count; x++) {
        u += du;
        v += dv;
        out[x] = texelAt(u, v);
    }
}

#if defined(__SSE2__)
// Eight pixels a pass, in SSE2 lanes. Even pixels' walkers sit in one register, odd pixels'
// in another, four 32-bit lanes each, all stepping by 8 du, 8 dv with the same wrap-around as
// the scalar sums. The v walkers hold 128 v (mod 2^32, which stays exact under addition), so
// that v's bits 16 .. 22 lie in bits 23 .. 29, just above u's bits 16 .. 22: one mask of each
// and an OR put a pixel's texel index, row * 128 + column (below 16384), into the upper
// 16-bit half of its lane. Each index is taken out, its texel inserted into its output lane,
// and the eight go out in one store.
struct RotozoomLanes {
    __m128i uEven, uOdd, vEven, vOdd;  // (n + 1) du and 128 (n + 1) dv for pixels n = 0 .. 7
    __m128i uStep, vStep;              // 8 du and 128 * 8 dv
};

static RotozoomLanes rotozoomLanes(uint32_t du, uint32_t dv) {
    const uint32_t dv7 = dv << 7;
    RotozoomLanes lanes;
    lanes.uEven = _mm_setr_epi32((int32_t)du, (int32_t)(3 * du), (int32_t)(5 * du), (int32_t)(7 * du));
    lanes.uOdd = _mm_setr_epi32((int32_t)(2 * du), (int32_t)(4 * du), (int32_t)(6 * du), (int32_t)(8 * du));
    lanes.vEven = _mm_setr_epi32((int32_t)dv7, (int32_t)(3 * dv7), (int32_t)(5 * dv7), (int32_t)(7 * dv7));
    lanes.vOdd = _mm_setr_epi32((int32_t)(2 * dv7), (int32_t)(4 * dv7), (int32_t)(6 * dv7), (int32_t)(8 * dv7));
    lanes.uStep = _mm_set1_epi32((int32_t)(8 * du));
    lanes.vStep = _mm_set1_epi32((int32_t)(8 * dv7));
    return lanes;
}

// The eight texels of one pass, from the walkers of its pixels.
static inline __m128i eightTexels(__m128i uEven, __m128i uOdd, __m128i vEven, __m128i vOdd) {
    const __m128i uMask = _mm_set1_epi32(0x007F0000), vMask = _mm_set1_epi32(0x3F800000);
    const __m128i even = _mm_or_si128(_mm_and_si128(uEven, uMask), _mm_and_si128(vEven, vMask));
    const __m128i odd = _mm_or_si128(_mm_and_si128(uOdd, uMask), _mm_and_si128(vOdd, vMask));
    const Pixel* texture = paletteTexture;
    __m128i texels = _mm_insert_epi16(_mm_setzero_si128(), texture[_mm_extract_epi16(even, 1)], 0);
    texels = _mm_insert_epi16(texels, texture[_mm_extract_epi16(odd, 1)], 1);
    texels = _mm_insert_epi16(texels, texture[_mm_extract_epi16(even, 3)], 2);
    texels = _mm_insert_epi16(texels, texture[_mm_extract_epi16(odd, 3)], 3);
    texels = _mm_insert_epi16(texels, texture[_mm_extract_epi16(even, 5)], 4);
    texels = _mm_insert_epi16(texels, texture[_mm_extract_epi16(odd, 5)], 5);
    texels = _mm_insert_epi16(texels, texture[_mm_extract_epi16(even, 7)], 6);
    return _mm_insert_epi16(texels, texture[_mm_extract_epi16(odd, 7)], 7);
}

static inline void rotozoomRowSse2(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, const RotozoomLanes& lanes,
                                   int count, Pixel* out) {
    const __m128i uStart = _mm_set1_epi32((int32_t)u), vStart = _mm_set1_epi32((int32_t)(v << 7));
    __m128i uEven = _mm_add_epi32(uStart, lanes.uEven), uOdd = _mm_add_epi32(uStart, lanes.uOdd);
    __m128i vEven = _mm_add_epi32(vStart, lanes.vEven), vOdd = _mm_add_epi32(vStart, lanes.vOdd);
    int x = 0;
    // Two passes per loop round, so that the loop's own count, compare and branch come once
    // per sixteen pixels; then one more pass if eight or more pixels are left.
    for (; x + 16 <= count; x += 16) {
        _mm_storeu_si128((__m128i*)(out + x), eightTexels(uEven, uOdd, vEven, vOdd));
        uEven = _mm_add_epi32(uEven, lanes.uStep);
        uOdd = _mm_add_epi32(uOdd, lanes.uStep);
        vEven = _mm_add_epi32(vEven, lanes.vStep);
        vOdd = _mm_add_epi32(vOdd, lanes.vStep);
        _mm_storeu_si128((__m128i*)(out + x + 8), eightTexels(uEven, uOdd, vEven, vOdd));
        uEven = _mm_add_epi32(uEven, lanes.uStep);
        uOdd = _mm_add_epi32(uOdd, lanes.uStep);
        vEven = _mm_add_epi32(vEven, lanes.vStep);
        vOdd = _mm_add_epi32(vOdd, lanes.vStep);
    }
    if (x + 8 <= count) {
        _mm_storeu_si128((__m128i*)(out + x), eightTexels(uEven, uOdd, vEven, vOdd));
        x += 8;
    }
    // The rest of a row whose length is not a multiple of 8, from pixel x on.
    rotozoomRowPortable(u + (uint32_t)x * du, v + (uint32_t)x * dv, du, dv, count - x, out + x);
}
#endif

void rotozoomRow(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int count, Pixel* out) {
#if defined(__SSE2__)
    rotozoomRowSse2(u, v, du, dv, rotozoomLanes(du, dv), count, out);
#else
    rotozoomRowPortable(u, v, du, dv, count, out);
#endif
}

void renderRotozoom(float angleDegrees, float zoom, Pixel* framebuffer) {
    // 57.29716057904549 is 180 / 3.14151693, slightly above 180 / pi: the picture turns a
    // little less than the angle given.
    const double radians = angleDegrees / 57.29716057904549;
    // Texture steps per screen pixel, 16.16 fixed point, truncated toward zero. At most
    // 8 x 65536 in size, so every sum below stays far inside 32 bits; the walkers are
    // unsigned all the same, so that their wrap-around is defined.
    const uint32_t du = (uint32_t)(int32_t)(cos(radians) * zoom * 65536.0);
    const uint32_t dv = (uint32_t)(int32_t)(sin(radians) * zoom * 65536.0);
    uint32_t rowU = 0x320000;  // texel column 50.0, 16.16
    uint32_t rowV = 0x140000;  // texel row 20.0, 16.16
#if defined(__SSE2__)
    const RotozoomLanes lanes = rotozoomLanes(du, dv);
#endif
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        rowU -= dv;
        rowV += du;
#if defined(__SSE2__)
        rotozoomRowSse2(rowU, rowV, du, dv, lanes, SCREEN_WIDTH, framebuffer + y * SCREEN_WIDTH);
#else
        rotozoomRowPortable(rowU, rowV, du, dv, SCREEN_WIDTH, framebuffer + y * SCREEN_WIDTH);
#endif
    }
}

// 280 sin(f / 478). On the handheld the quotient is a float division. On the desktop it is
// formed in extended precision: long double (the x87 80-bit format on x86; on targets where
// long double is no wider than double this is the double quotient), rounded to double for sin.
float rotozoomerAngle(int32_t frame) {
#if PROFILE_SINGLE_PRECISION_SETUP
    const double quotient = (float)frame / 478.0f;
#else
    const double quotient = (double)((long double)frame / 478.0L);
#endif
    return (float)(280.0 * sin(quotient));
}

// 0.76 + 0.75 sin(f / 227), 0.76 being the float 0.7599999904632568. On the handheld the
// quotient is a float division; on the desktop it divides f converted to float, in extended
// precision as above.
float rotozoomerZoom(int32_t frame) {
#if PROFILE_SINGLE_PRECISION_SETUP
    const double quotient = (float)frame / 227.0f;
#else
    const double quotient = (double)((long double)(float)frame / 227.0L);
#endif
    return (float)(0.76f + 0.75 * sin(quotient));
}

void renderRotozoomer(int32_t frame, Pixel* framebuffer) {
    renderRotozoom(rotozoomerAngle(frame), rotozoomerZoom(frame), framebuffer);
}

void renderRotozoomerNear(int32_t frame, Pixel* framebuffer) {
    renderRotozoom(rotozoomerAngle(frame), 0.05f, framebuffer);
}

void renderRotozoomerFar(int32_t frame, Pixel* framebuffer) { renderRotozoom(rotozoomerAngle(frame), 8.0f, framebuffer); }
