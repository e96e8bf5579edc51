#include "effects/rotozoom.h"

#include <cmath>

#include "profile/profile.h"

static_assert(PALETTE_TEXTURE_SIZE == 128, "texel addresses are formed with shifts by 16 and masks of 127");

// The texture repeats every PALETTE_TEXTURE_SIZE texels both ways.
constexpr uint32_t TEXEL_MASK = PALETTE_TEXTURE_SIZE - 1;

// The sines and cosines here are the double-precision sin and cos: the angle and zoom are
// worked out in floating point and only the results are handed over as floats.

// The step formula, forced inline: renderRotozoom then reaches the inliner as the one plain
// function it is, and the three draw functions take it in whole, set-up and loop together.
[[gnu::always_inline]] static inline RotozoomSteps stepsFor(float angleDegrees, float zoom) {
    // 57.29716057904549 is 180 / 3.14151693, slightly above 180 / pi: the picture turns a
    // little less than the angle given.
    const double radians = angleDegrees / 57.29716057904549;
    return {(int32_t)(cos(radians) * zoom * FIXED16_ONE), (int32_t)(sin(radians) * zoom * FIXED16_ONE)};
}

RotozoomSteps rotozoomSteps(float angleDegrees, float zoom) { return stepsFor(angleDegrees, zoom); }

void renderRotozoom(float angleDegrees, float zoom, Pixel* framebuffer) {
    // At most 8 x FIXED16_ONE in size, so every sum below stays far inside 32 bits; the
    // walkers are unsigned all the same, so that their wrap-around is defined.
    const RotozoomSteps steps = stepsFor(angleDegrees, zoom);
    const uint32_t du = (uint32_t)steps.du;
    const uint32_t dv = (uint32_t)steps.dv;
    uint32_t rowU = 50u << FIXED16_SHIFT;  // texel column 50.0
    uint32_t rowV = 20u << FIXED16_SHIFT;  // texel row 20.0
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
            *out++ = paletteTexture[((v >> FIXED16_SHIFT) & TEXEL_MASK) * PALETTE_TEXTURE_SIZE +
                                    ((u >> FIXED16_SHIFT) & TEXEL_MASK)];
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
