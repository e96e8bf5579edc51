// Filling a large buffer that is not read again soon (the Framebuffer and the depth buffer at
// the start of a frame).
#pragma once

#include <cstddef>
#include <cstdint>

// memset(destination, byte, size): the same bytes. Where SSE2 is available and the buffer is
// larger than a core's own cache (512 KiB or more), the aligned middle is written with
// non-temporal stores, which skip reading the old contents into the cache first; otherwise
// it is memset.
void streamFill(void* destination, uint8_t byte, size_t size);
