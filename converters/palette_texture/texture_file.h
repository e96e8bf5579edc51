// The palette texture file the rotozoomer reads: its record, and reading and writing it.
//
// Layout, all unsigned bytes, no magic number:
//   0      width (1 .. 128)
//   1      height (1 .. 128)
//   2      256 palette entries of red, green, blue, each a 6-bit level 0 .. 63
//   770    width x height palette indices, rows top to bottom, each row left to right
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const int TEXTURE_MAX_SIDE = 128;
const int PALETTE_ENTRIES = 256;
const int LEVEL_MAX = 63;
const int TEXTURE_HEADER_BYTES = 2 + PALETTE_ENTRIES * 3;

struct PaletteTexture {
    int width = 0;
    int height = 0;
    uint8_t levels[PALETTE_ENTRIES][3] = {};  // red, green, blue, 0 .. LEVEL_MAX
    std::vector<uint8_t> indices;             // width x height, row-major
};

// Empty when the texture can be stored in the format, else what is wrong with it.
std::string paletteTextureProblem(const PaletteTexture& texture);

// Writes the file; refuses (writing nothing) a texture the format cannot hold. A partial
// regular file left by a failed write is removed. False with a message naming the file.
bool writePaletteTexture(const char* path, const PaletteTexture& texture, std::string& error);
