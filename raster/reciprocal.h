// The rasterizer's reciprocal table: division-free edge and span steps.
#pragma once

#include <cstdint>

#include "platform/fixed_point.h"

constexpr int32_t RECIPROCAL_MIN = -2048;  // smallest difference the table covers
constexpr int32_t RECIPROCAL_MAX = 2047;   // largest
constexpr int32_t RECIPROCAL_ENTRIES = RECIPROCAL_MAX - RECIPROCAL_MIN + 1;
static_assert(RECIPROCAL_ENTRIES == 4096, "the table covers -2048 .. 2047");

// The entries are in the RECIPROCAL_SHIFT format (platform/fixed_point.h). Entry 2048 + d holds RECIPROCAL_ONE / d (65536 / d, truncated toward zero); entry 2048
// (d = 0) holds RECIPROCAL_ONE.
extern int32_t reciprocalTable[RECIPROCAL_ENTRIES];

void initReciprocalTable();

constexpr bool reciprocalCovers(int64_t d) { return d >= RECIPROCAL_MIN && d <= RECIPROCAL_MAX; }

// RECIPROCAL_ONE / d for d in -2048 .. 2047 (callers check reciprocalCovers first).
inline int32_t reciprocal(int32_t d) { return reciprocalTable[d - RECIPROCAL_MIN]; }
