/*
 * Passes each input through one reused in-memory file, so a returned path shows only the latest
 * input, and aborts if that file cannot be made or filled.
 */
#include "fuzz/fuzz_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

const char* inputFile(const uint8_t* data, size_t size) {
    // One memory-backed file for the whole run; opening it through /proc gives the reader a
    // descriptor and position of its own, as a file on disk would.
    static int descriptor = -1;
    static char path[64];
    if (descriptor < 0) {
        descriptor = memfd_create("fuzz-input", 0);
        REQUIRE(descriptor >= 0, "cannot make the in-memory input file");
        snprintf(path, sizeof(path), "/proc/self/fd/%d", descriptor);
    }
    // Without this, a shorter input would keep the tail of a longer one before it.
    REQUIRE(ftruncate(descriptor, 0) == 0, "cannot empty the in-memory input file");
    size_t written = 0;
    while (written < size) {
        // A short write resumes at the first byte not yet written.
        ssize_t n = pwrite(descriptor, data + written, size - written, (off_t)written);
        REQUIRE(n > 0, "cannot write the in-memory input file");
        written += (size_t)n;
    }
    return path;
}

int lowestFreeDescriptor() {
    int probe = open("/dev/null", O_RDONLY);
    REQUIRE(probe >= 0, "cannot open /dev/null");
    close(probe);
    return probe;
}

void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("fuzz target: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    abort();
}

int32_t wordAt(const uint8_t* data, size_t index) {
    const uint8_t* b = data + 4 * index;
    // Widening to unsigned first keeps a top byte of 128 or more from overflowing a signed shift;
    // bytes FF FF FF FF give -1.
    return (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
}
