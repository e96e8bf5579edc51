// Helpers shared by the effects tests: frame buffers, checksums, texture files in a
// temporary directory.
#pragma once

#include "checksum.h"
#include "temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/pixel.h"
#include "profile/profile.h"

// A whole frame, filled with a pattern no effect draws (so unwritten pixels show).
inline std::vector<Pixel> garbageFrame(uint32_t seed = 1) {
    std::vector<Pixel> frame(SCREEN_PIXELS);
    for (Pixel& p : frame) {
        seed = seed * 1664525u + 1013904223u;
        p = (Pixel)(seed >> 16);
    }
    return frame;
}


// One palette texture file: width, height, 256 (red, green, blue) levels, indices row by row.
struct TextureFileContent {
    int width = 0, height = 0;
    std::vector<uint8_t> levels;   // 768 bytes
    std::vector<uint8_t> indices;  // width * height bytes
};

inline std::vector<uint8_t> textureFileBytes(const TextureFileContent& content) {
    std::vector<uint8_t> bytes(2 + content.levels.size() + content.indices.size());
    bytes[0] = (uint8_t)content.width;
    bytes[1] = (uint8_t)content.height;
    std::copy(content.levels.begin(), content.levels.end(), bytes.begin() + 2);
    std::copy(content.indices.begin(), content.indices.end(), bytes.begin() + 2 + content.levels.size());
    return bytes;
}

inline void writeFile(const char* name, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(name, "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    fclose(file);
}

// A deterministic picture: 256 distinct, non-black palette colours (levels within 0 .. 63) and
// an asymmetric index pattern, so flips, swaps and offsets show.
inline uint8_t testRedLevel(int i) { return (uint8_t)((i & 31) << 1); }
inline uint8_t testGreenLevel(int i) { return (uint8_t)((i >> 5) * 9 + 1); }
inline uint8_t testBlueLevel(int i) { return (uint8_t)(((i * 7) & 31) << 1); }
inline uint8_t testIndex(int column, int row) { return (uint8_t)(((column * 5) ^ (row * 11 + (column >> 3))) & 255); }

inline TextureFileContent testTexture(int width, int height) {
    TextureFileContent content;
    content.width = width;
    content.height = height;
    for (int i = 0; i < 256; i++) {
        content.levels.push_back(testRedLevel(i));
        content.levels.push_back(testGreenLevel(i));
        content.levels.push_back(testBlueLevel(i));
    }
    for (int row = 0; row < height; row++)
        for (int column = 0; column < width; column++) content.indices.push_back(testIndex(column, row));
    return content;
}

// The RGB565 colour of test palette entry i, worked out from the conversion rule
// (red and blue lose their lowest bit, green keeps all six).
inline Pixel testPaletteColour(int i) {
    return (Pixel)(((testRedLevel(i) >> 1) << 11) | (testGreenLevel(i) << 5) | (testBlueLevel(i) >> 1));
}

// A fresh temporary directory made the current one for the test's lifetime.
class TemporaryDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.entered()); }
    void TearDown() override { EXPECT_TRUE(directory.leave()); }
    TemporaryDirectory directory{"bench565-effects"};
};
