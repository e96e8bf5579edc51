// The pictures a correct build draws, as CRC-32 values recorded for each profile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pixel.h"

struct Checkpoint {
    const char* what;  // a test's index, or a built-in picture's name
    int32_t frame;     // the absolute frame number; unused for pictures
    uint32_t crc;
};

extern const Checkpoint CHECKPOINTS[];
extern const int CHECKPOINT_COUNT;

// The data files the checkpoints were recorded with, the shipped ones (data/): as the loader
// names each, and its SHA-256.
struct ShippedDataFile {
    const char* path;
    const char* sha256;
};
extern const ShippedDataFile SHIPPED_DATA_FILES[2];

// CRC-32 (the zlib polynomial) of a picture's pixels taken as little-endian 16-bit words.
uint32_t pictureCrc32(const Pixel* pixels, size_t count);

// The picture a checkpoint names drawn (into 'screen' for a test's frame); its CRC-32.
// The tests' data must be loaded.
uint32_t drawCheckpoint(const Checkpoint& c, Pixel* screen);

// How many checkpoints this build draws differently from the recorded values. Where
// 'stopped' is given and returns non-zero between two checkpoints, the count stops there.
int countFailedCheckpoints(int (*stopped)() = nullptr);

// The slowest of test 'test''s checkpoint frames as countFailedCheckpoints drew them, in ms (0
// where it drew none): what one frame of the test costs on this machine, before any timing.
double slowestCheckpointMs(int test);
