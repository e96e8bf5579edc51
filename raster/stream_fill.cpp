#include "raster/stream_fill.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Below this many bytes streamFill is memset.
constexpr size_t STREAM_FILL_MIN = 512 * 1024;

void streamFill(void* destination, uint8_t byte, size_t size) {
#if defined(__SSE2__)
    uint8_t* p = (uint8_t*)destination;
    // The bytes before the first 16-byte boundary and after the last one by memset; so is a
    // buffer small enough to stay in a core's own cache, where plain stores are faster.
    size_t head = (size_t)(-(uintptr_t)p & 15);
    if (size < STREAM_FILL_MIN || size < head + 64) {
        memset(p, byte, size);
        return;
    }
    memset(p, byte, head);
    __m128i* block = (__m128i*)(p + head);
    size_t blocks = (size - head) / 16;
    const __m128i value = _mm_set1_epi8((char)byte);
    for (size_t i = 0; i < blocks; i++) _mm_stream_si128(block + i, value);
    // Non-temporal stores are weakly ordered: fence them before any later store.
    _mm_sfence();
    memset(p + head + blocks * 16, byte, size - head - blocks * 16);
#else
    memset(destination, byte, size);
#endif
}
