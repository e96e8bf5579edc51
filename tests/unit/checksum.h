// FNV-1a over a frame's pixels: the whole-frame regression guards.
#pragma once

#include <cstdint>

#include "app/pixel.h"
#include "profile/profile.h"

inline uint64_t frameChecksum(const Pixel* frame, int pixels = SCREEN_PIXELS) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < pixels; i++) {
        h = (h ^ (frame[i] & 0xFF)) * 1099511628211ull;
        h = (h ^ (frame[i] >> 8)) * 1099511628211ull;
    }
    return h;
}
