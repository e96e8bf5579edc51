// The palette texture loader with real files in a temporary directory: good files, the
// spill of levels above 63, and the message for every kind of bad file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "effects/palette_texture.h"
#include "effects_test_support.h"
#include "file_test_support.h"

namespace {

// The message loadPaletteTexture gives for ./draculf.bin, or "" once it loads.
std::string loadFailureMessage() {
    LoadFailure failure{};
    return loadPaletteTexture(failure) ? "" : failure.message;
}


#define EXPECT_LOAD_FAILS(pattern) EXPECT_PRED2(matchesMessage, loadFailureMessage(), pattern)

}  // namespace

using PaletteTexture = TemporaryDirectoryTest;

TEST_F(PaletteTexture, FullFileFillsEveryTexelFromItsPalette) {
    writeFile("draculf.bin", textureFileBytes(testTexture(128, 128)));
    ASSERT_EQ(loadFailureMessage(), "");
    for (int row = 0; row < 128; row++)
        for (int column = 0; column < 128; column++)
            ASSERT_EQ(paletteTexture[row * 128 + column], testPaletteColour(testIndex(column, row)))
                << "column " << column << " row " << row;
}

TEST_F(PaletteTexture, SmallerPicturesFillTheTopLeftAndLeaveTheRestBlack) {
    const struct {
        int width, height;
    } sizes[] = {{64, 64}, {1, 1}, {128, 3}, {5, 128}, {37, 90}};
    for (const auto& size : sizes) {
        // A full picture first, so that texels left from an earlier load would show.
        writeFile("draculf.bin", textureFileBytes(testTexture(128, 128)));
        ASSERT_EQ(loadFailureMessage(), "");
        writeFile("draculf.bin", textureFileBytes(testTexture(size.width, size.height)));
        ASSERT_EQ(loadFailureMessage(), "");
        for (int row = 0; row < 128; row++)
            for (int column = 0; column < 128; column++) {
                const bool covered = column < size.width && row < size.height;
                ASSERT_EQ(paletteTexture[row * 128 + column], covered ? testPaletteColour(testIndex(column, row)) : 0)
                    << size.width << " x " << size.height << ": column " << column << " row " << row;
            }
    }
}

TEST_F(PaletteTexture, BytesAfterThePixelsAreIgnored) {
    std::vector<uint8_t> bytes = textureFileBytes(testTexture(3, 2));
    bytes.resize(bytes.size() + 100, 0xAB);
    writeFile("draculf.bin", bytes);
    ASSERT_EQ(loadFailureMessage(), "");
    EXPECT_EQ(paletteTexture[1 * 128 + 2], testPaletteColour(testIndex(2, 1)));
    EXPECT_EQ(paletteTexture[0 * 128 + 3], 0);
    EXPECT_EQ(paletteTexture[2 * 128 + 0], 0);
}

TEST_F(PaletteTexture, LevelsAbove63SpillIntoTheNeighbouringField) {
    // Entry e gets the levels of case e; pixel j of the single row shows entry j.
    const struct {
        uint8_t red, green, blue;
        Pixel colour;  // (red >> 1) << 11 | green << 5 | blue >> 1, kept to 16 bits, by hand
    } cases[] = {
        {63, 63, 63, 0xFFFF},  // the largest regular levels: red and blue lose their low bit
        {0, 64, 0, 0x0800},    // green 64 sets the lowest red bit
        {0, 0, 64, 0x0020},    // blue 64 sets the lowest green bit
        {64, 0, 0, 0x0000},    // red 64 loses its top bit
        {200, 100, 70, 0x2CA3},
        {255, 255, 255, 0xFFFF},
        {2, 1, 3, 0x0821},
    };
    TextureFileContent content = testTexture(7, 1);
    for (int e = 0; e < 7; e++) {
        content.levels[3 * e] = cases[e].red;
        content.levels[3 * e + 1] = cases[e].green;
        content.levels[3 * e + 2] = cases[e].blue;
        content.indices[e] = (uint8_t)e;
    }
    writeFile("draculf.bin", textureFileBytes(content));
    ASSERT_EQ(loadFailureMessage(), "");
    for (int e = 0; e < 7; e++) EXPECT_EQ(paletteTexture[e], cases[e].colour) << "case " << e;
}

using PaletteTextureFailure = TemporaryDirectoryTest;



TEST_F(PaletteTextureFailure, MissingFileStopsWithAMessage) {
    EXPECT_LOAD_FAILS("cannot open draculf\\.bin: No such file or directory");
}

TEST_F(PaletteTextureFailure, DirectoryInPlaceOfTheFileIsAReadError) {
    ASSERT_EQ(mkdir("draculf.bin", 0755), 0);
    EXPECT_LOAD_FAILS("cannot (open|read) draculf\\.bin: Is a directory");
}

TEST_F(PaletteTextureFailure, BadFilesStopWithAMessageNamingTheProblem) {
    const std::vector<uint8_t> full = textureFileBytes(testTexture(64, 64));  // 770 + 4096 bytes
    auto prefix = [&](size_t n) { return std::vector<uint8_t>(full.begin(), full.begin() + n); };
    auto header = [&](int width, int height) {
        std::vector<uint8_t> bytes = full;
        bytes[0] = (uint8_t)width;
        bytes[1] = (uint8_t)height;
        return bytes;
    };
    const struct {
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {{}, "draculf\\.bin is truncated: it ends after 0 of the 2 bytes of width and height"},
        {prefix(1), "draculf\\.bin is truncated: it ends after 1 of the 2 bytes of width and height"},
        {prefix(2), "draculf\\.bin is truncated: 64 x 64 pixels need 4866 bytes, the file ends after 2"},
        {prefix(769), "draculf\\.bin is truncated: 64 x 64 pixels need 4866 bytes, the file ends after 769"},
        {prefix(4865), "draculf\\.bin is truncated: 64 x 64 pixels need 4866 bytes, the file ends after 4865"},
        {header(0, 5), "draculf\\.bin declares an empty picture \\(0 x 5 pixels\\)"},
        {header(5, 0), "draculf\\.bin declares an empty picture \\(5 x 0 pixels\\)"},
        {header(129, 1), "draculf\\.bin declares 129 x 1 pixels, more than the 128 x 128 texture"},
        {header(1, 255), "draculf\\.bin declares 1 x 255 pixels, more than the 128 x 128 texture"},
    };
    for (const auto& c : cases) {
        writeFile("draculf.bin", c.bytes);
        EXPECT_LOAD_FAILS(c.message);
    }
}

TEST_F(PaletteTexture, ExactlyTheBytesTheHeaderAsksForAreEnough) {
    writeFile("draculf.bin", textureFileBytes(testTexture(64, 64)));
    ASSERT_EQ(loadFailureMessage(), "");
    EXPECT_EQ(paletteTexture[63 * 128 + 63], testPaletteColour(testIndex(63, 63)));
}

TEST_F(PaletteTexture, ReadingStepFillsTheGivenTextureAndNamesItsFileInReports) {
    std::vector<Pixel> texture(PALETTE_TEXTURE_TEXELS, 0x1234);
    paletteTexture[0] = 0x4321;  // the program's texture is not the one read into
    LoadFailure failure;
    writeFile("other.bin", textureFileBytes(testTexture(2, 1)));
    ASSERT_TRUE(readPaletteTexture("other.bin", texture.data(), failure));
    EXPECT_EQ(texture[1], testPaletteColour(testIndex(1, 0)));
    EXPECT_EQ(texture[2], 0);
    EXPECT_EQ(texture[128], 0);
    EXPECT_EQ(paletteTexture[0], 0x4321);

    // A bad header is reported before the texture is touched; a short file names the file.
    std::vector<uint8_t> wide = textureFileBytes(testTexture(2, 1));
    wide[0] = 200;
    writeFile("other.bin", wide);
    std::fill(texture.begin(), texture.end(), 0x1234);
    EXPECT_FALSE(readPaletteTexture("other.bin", texture.data(), failure));
    EXPECT_STREQ(failure.message, "other.bin declares 200 x 1 pixels, more than the 128 x 128 texture");
    EXPECT_EQ(std::count(texture.begin(), texture.end(), 0x1234), PALETTE_TEXTURE_TEXELS);
    writeFile("other.bin", {7});
    EXPECT_FALSE(readPaletteTexture("other.bin", texture.data(), failure));
    EXPECT_STREQ(failure.message, "other.bin is truncated: it ends after 1 of the 2 bytes of width and height");
}
