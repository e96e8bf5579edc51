#include "programs/benchcli/measure/checkpoints.h"

#include "effects/bunny.h"
#include "effects/palette_texture.h"
#include "profile/profile.h"

// Written by `verify --print` from a build whose pictures the unit tests show to be right,
// with the shipped data files: every test's first, middle and last frame, and the pictures.
const Checkpoint CHECKPOINTS[] = {
#if defined(BENCH_PROFILE_HANDHELD)
    {"picture", 0, 0x0e003752},
    {"texture", 0, 0x031e4339},
    {"palette-texture", 0, 0x4f542730},
    {"0", 0, 0x066e64a1},
    {"0", 1500, 0x3bca93e9},
    {"0", 2999, 0xff1d291b},
    {"1", 3000, 0x9774a79f},
    {"1", 4500, 0x9f29aa73},
    {"1", 5999, 0x5a0aa2a9},
    {"2", 6000, 0x9b8f9125},
    {"2", 7000, 0x161dae60},
    {"2", 7999, 0xf973ec81},
    {"3", 8000, 0xbf8567c4},
    {"3", 9250, 0x28196cab},
    {"3", 10499, 0xef7d6871},
    {"4", 10500, 0x4fe67c14},
    {"4", 11250, 0x82279102},
    {"4", 11999, 0x2e26e2cf},
    {"5", 12000, 0xd7329ce3},
    {"5", 12250, 0x5fe868a0},
    {"5", 12499, 0xb33719b4},
    {"6", 12500, 0x2d0947ab},
    {"6", 12540, 0x1ee3a6db},
    {"6", 12579, 0xfaeb623d},
#else
    {"picture", 0, 0xd4d54085},
    {"texture", 0, 0x031e4339},
    {"palette-texture", 0, 0x4f542730},
    {"0", 0, 0xc656b350},
    {"0", 4500, 0xf5b6288f},
    {"0", 8999, 0xf7f4fc97},
    {"1", 9000, 0xd8a2d438},
    {"1", 13500, 0x0ce931a0},
    {"1", 17999, 0x71af8b41},
    {"2", 18000, 0xa31ff394},
    {"2", 21000, 0x51110f98},
    {"2", 23999, 0x11e4c1c2},
    {"3", 24000, 0x5e46228d},
    {"3", 27750, 0x054f24a4},
    {"3", 31499, 0xfc32b830},
    {"4", 31500, 0x9b03b8ca},
    {"4", 33750, 0x7a3b84f9},
    {"4", 35999, 0x3b2b629b},
    {"5", 36000, 0x36883ae9},
    {"5", 36750, 0x82f7701b},
    {"5", 37499, 0x99e7f410},
    {"6", 37500, 0x6b572665},
    {"6", 37900, 0xfd570e48},
    {"6", 38299, 0xbc4aaf36},
#endif
};
const int CHECKPOINT_COUNT = sizeof CHECKPOINTS / sizeof CHECKPOINTS[0];

// sha256sum data/draculf.bin data/bunnybig.3do, the files the values above were drawn with.
const ShippedDataFile SHIPPED_DATA_FILES[2] = {
    {PALETTE_TEXTURE_FILE, "aea5658124c80552f44316a72c51f9d67d9ad542f0ddc04646f4d9a7a9389e69"},
    {BUNNY_MODEL_PATH, "2c0efcc4a9fe38f98a59d9b758cc4473796e41ee8bfb6a569f57e7c5e585785b"},
};
