// The Framebuffer's pixel format: one RGB565 word, its packing and unpacking.
#pragma once

#include <cstdint>

// One RGB565 pixel: red in bits 15-11, green in 10-5, blue in 4-0.
// A Framebuffer is SCREEN_WIDTH x SCREEN_HEIGHT of these, row-major;
// pixel (x, y) is element y * SCREEN_WIDTH + x.
typedef uint16_t Pixel;

// A per-frame draw function: (absolute frame number, Framebuffer).
typedef void (*DrawFunction)(int32_t frame, Pixel* framebuffer);

// Pack 5/6/5-bit fields (no masking: callers pass fields already in range).
constexpr Pixel rgb565(unsigned red5, unsigned green6, unsigned blue5) {
    return (Pixel)((red5 << 11) | (green6 << 5) | blue5);
}

// Split into 8-bit channels: R5 << 3, G6 << 2, B5 << 3 (low bits zero).
constexpr uint8_t rgb565Red8(Pixel p) { return (uint8_t)((p >> 11) << 3); }
constexpr uint8_t rgb565Green8(Pixel p) { return (uint8_t)(((p >> 5) & 63) << 2); }
constexpr uint8_t rgb565Blue8(Pixel p) { return (uint8_t)((p & 31) << 3); }

// Pack 8-bit channels back by the reverse shifts.
constexpr Pixel rgb565FromRgb8(unsigned red8, unsigned green8, unsigned blue8) {
    return (Pixel)(((red8 >> 3) << 11) | ((green8 >> 2) << 5) | (blue8 >> 3));
}
