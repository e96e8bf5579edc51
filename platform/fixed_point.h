// Every fixed-point format of the drawing code, and the explicit 32-bit wrap-around they rely on.
#pragma once

#include <cstdint>

// 8 fraction bits: a value x is carried as x * 256. Rotation terms, unit normals (length
// FIXED8_ONE), rotated and moved positions (model units x 256), and the rasterizer's
// interpolated x, shades and texture coordinates.
constexpr int FIXED8_SHIFT = 8;
constexpr int32_t FIXED8_ONE = 1 << FIXED8_SHIFT;

// A unit normal (length FIXED8_ONE) turned by rotation terms x FIXED8_ONE: 16 fraction bits,
// length about 65536. Shifting right by ROTATED_NORMAL_SHIFT - FIXED8_SHIFT brings such a
// component back to 8 fraction bits.
constexpr int ROTATED_NORMAL_SHIFT = 2 * FIXED8_SHIFT;
constexpr int32_t ROTATED_NORMAL_ONE = 1 << ROTATED_NORMAL_SHIFT;

static_assert(FIXED8_ONE == 256 && ROTATED_NORMAL_ONE == 65536, "the 3D code's scales");

// 16.16, 16 fraction bits: the rotozoomer's texture positions and steps, and the fractions
// (0 .. FIXED16_ONE for 0 .. 1) the radial blur's built-in picture is mixed with.
constexpr int FIXED16_SHIFT = 16;
constexpr int32_t FIXED16_ONE = 1 << FIXED16_SHIFT;

// The rasterizer's reciprocal table entries, 16 fraction bits: a product with reciprocal(d),
// shifted right by RECIPROCAL_SHIFT, divides by d.
constexpr int RECIPROCAL_SHIFT = 16;
constexpr int32_t RECIPROCAL_ONE = 1 << RECIPROCAL_SHIFT;

// The line mode's position along a line's minor axis: 12 fraction bits.
constexpr int LINE_STEP_SHIFT = 12;
constexpr int32_t LINE_STEP_ONE = 1 << LINE_STEP_SHIFT;

// 32-bit two's-complement wrap-around, made explicit: the fixed-point walkers
// rely on it, and in C++ signed overflow would be undefined.
constexpr int32_t wrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
constexpr int32_t wrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
constexpr int32_t wrapMul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
