// The pictures a correct build draws, as CRC-32 values recorded for each profile.
#pragma once

#include <cstdint>

struct Checkpoint {
    const char* what;  // a test's index, or a built-in picture's name
    int32_t frame;     // the absolute frame number; unused for pictures
    uint32_t crc;
};

extern const Checkpoint CHECKPOINTS[];
extern const int CHECKPOINT_COUNT;
