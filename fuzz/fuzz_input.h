// What the fuzz targets share: the input as a file that the readers open by name, a probe
// for files left open, and the report of a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>

// Puts the input into an in-memory file and returns a path that opens it.
const char* inputFile(const uint8_t* data, size_t size);

// The descriptor the next opened file would get (the lowest free one): a file left open
// by a reader shows as a change.
int lowestFreeDescriptor();

// Prints the message about a broken invariant and aborts, so that the fuzzer keeps the
// input as a crash.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The message's arguments are only worked out when the invariant does not hold: the checks
// run over every texel and vertex of every input.
#define REQUIRE(holds, ...) \
    do {                     \
        if (!(holds)) fail(__VA_ARGS__); \
    } while (0)

// The little-endian 32-bit word at byte offset 4 * index.
int32_t wordAt(const uint8_t* data, size_t index);
