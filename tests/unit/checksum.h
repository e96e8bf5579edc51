// FNV-1a over a frame's bytes, low byte of each pixel first: the whole-frame regression guards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pixel.h"
#include "profile/profile.h"

inline uint64_t frameChecksum(const Pixel* frame, size_t pixels = SCREEN_PIXELS) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < pixels; i++) {
        h = (h ^ (frame[i] & 0xFF)) * 1099511628211ull;
        h = (h ^ (frame[i] >> 8)) * 1099511628211ull;
    }
    return h;
}

inline uint64_t frameChecksum(const std::vector<Pixel>& frame) { return frameChecksum(frame.data(), frame.size()); }

// The same with the 32-bit FNV-1a constants.
inline uint32_t frameChecksum32(const std::vector<Pixel>& frame) {
    uint32_t h = 2166136261u;
    for (Pixel p : frame) {
        h = (h ^ (p & 0xFFu)) * 16777619u;
        h = (h ^ (p >> 8)) * 16777619u;
    }
    return h;
}
