#include "effects/rotozoom.h"

#include <cmath>

#include "profile/profile.h"

static_assert(PALETTE_TEXTURE_SIZE == 128, "texel addresses are formed with shifts by 16 and masks of 127");

// The sines and cosines here are the double-precision sin and cos: the angle and zoom are
// worked out in floating point and only the results are handed over as floats.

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
    Pixel* out = framebuffer;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        rowU -= dv;
        rowV += du;
        uint32_t u = rowU, v = rowV;
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            u += du;
            v += dv;
            // Bits 16 .. 22 of each: the integer texel position modulo 128, negative values
            // included (two's complement).
            *out++ = paletteTexture[((v >> 16) & 127) * PALETTE_TEXTURE_SIZE + ((u >> 16) & 127)];
        }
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
