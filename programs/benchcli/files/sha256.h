// SHA-256 (FIPS 180-4), to record exactly which data files a run read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A digest being computed over bytes added piece by piece.
struct Sha256 {
    uint32_t h[8];
    unsigned char block[64];  // the bytes of a block not yet complete
    size_t used;              // how many of them
    uint64_t length;          // every byte added
};

void sha256Start(Sha256& s);
void sha256Add(Sha256& s, const unsigned char* bytes, size_t count);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256Finish(Sha256& s);

// The digest of 'bytes' in one call.
std::string sha256Hex(const std::string& bytes);
