#include "effects/fill.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "profile/profile.h"

// level = (frame AND 255) >> 3 steps 0 .. 31 every 8 frames; level x 0x0841 puts it into red,
// blue and (doubled) green: a neutral grey.
static Pixel fillColour(int32_t frame) {
    const unsigned level = ((uint32_t)frame & 255u) >> 3;
    return (Pixel)(level * 0x0841u);
}

// A plain store loop: the Framebuffer is never read.
void renderFillPortable(int32_t frame, Pixel* framebuffer) {
    const Pixel colour = fillColour(frame);
    for (int i = 0; i < SCREEN_PIXELS; i++) framebuffer[i] = colour;
}

void renderFill(int32_t frame, Pixel* framebuffer) {
#if defined(__SSE2__)
    // Single pixels up to the first 16-byte boundary, then aligned 16-byte stores, four (64
    // bytes, a cache line) per pass, then the pixels after the last whole pass.
    const Pixel colour = fillColour(frame);
    const __m128i eight = _mm_set1_epi16((short)colour);
    Pixel* p = framebuffer;
    Pixel* const end = framebuffer + SCREEN_PIXELS;
    while (((uintptr_t)p & 15) != 0 && p < end) *p++ = colour;
    Pixel* const passesEnd = p + (end - p) / 32 * 32;
    for (; p != passesEnd; p += 32) {
        _mm_store_si128((__m128i*)p, eight);
        _mm_store_si128((__m128i*)(p + 8), eight);
        _mm_store_si128((__m128i*)(p + 16), eight);
        _mm_store_si128((__m128i*)(p + 24), eight);
    }
    while (p < end) *p++ = colour;
#else
    renderFillPortable(frame, framebuffer);
#endif
}
