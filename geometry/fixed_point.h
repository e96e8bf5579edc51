// The fixed-point formats of the 3D code, shared by the transform and the rasterizer.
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
