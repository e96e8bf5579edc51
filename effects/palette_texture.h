// The rotozoomers' 128 x 128 RGB565 texture, read once from the palette image "draculf.bin".
#pragma once

#include "platform/load_failure.h"
#include "platform/pixel.h"

constexpr int PALETTE_TEXTURE_SIZE = 128;  // texels per row and rows; a power of two
constexpr int PALETTE_TEXTURE_TEXELS = PALETTE_TEXTURE_SIZE * PALETTE_TEXTURE_SIZE;
constexpr const char* PALETTE_TEXTURE_FILE = "draculf.bin";

// Reads "draculf.bin" from the current directory into paletteTexture. A missing, unreadable,
// truncated or oversized file, or one that is not a regular file (a FIFO, a device: refused
// without waiting on it), gives false with a message naming the file and the fault.
bool loadPaletteTexture(LoadFailure& failure);
// The set-up step of the rotozoomer that loads it, for the test table (the near and far ones
// draw the same texture and have none).
constexpr Preparation PALETTE_TEXTURE_PREPARATION = {{loadPaletteTexture}};

// The reading part of loadPaletteTexture, for callers that handle a bad file themselves:
// reads the palette image at path into texture (128 x 128 texels, row-major) and returns
// true, or returns false with the message loadPaletteTexture would give (naming path
// where it names "draculf.bin") and the file closed. A file whose header is bad leaves
// texture untouched; one that ends early leaves it partly written.
bool readPaletteTexture(const char* path, Pixel* texture, LoadFailure& failure);

// Row-major, 128 texels a row (index row * 128 + column). Black until loaded; texels the
// file does not cover stay black.
extern Pixel paletteTexture[PALETTE_TEXTURE_TEXELS];

// One 6-bit palette entry as RGB565: red and blue lose their lowest bit, green keeps six.
// The fields are ORed unmasked, so a level above 63 spills into the neighbouring field.
constexpr Pixel paletteColour(unsigned red, unsigned green, unsigned blue) {
    return rgb565(red >> 1, green, blue >> 1);
}
