// The companion command's frame dumps hold exactly what the draw functions draw in memory.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/start.h"
#include "bench/schedule.h"
#include "effects/bunny_texture.h"
#include "effects/palette_texture.h"
#include "effects/radial_blur_picture.h"
#include "sdl_test_support.h"
#include "text/font.h"

namespace {

// Runs the real command as a child process, reads back the picture file it wrote and compares it
// pixel for pixel with the same picture in this process's memory. The suite setup must come first,
// as the expected pixels come from tables and assets it prepares here, while the command loads its
// own through --data. Both file formats are reduced to a vector of 16-bit pixels, so one expected
// vector serves for raw and BMP.
class BenchcliFrameTest : public SdlTest {
protected:
    static void SetUpTestSuite() {
        // The data files, loaded here as the command loads them with --data.
        ASSERT_EQ(chdir(BENCH_SOURCE_DIR "/data"), 0);
        setupTestTable();
        buildGlyphMasks();
        initAssets();
    }
    // Runs the command; returns its exit status.
    static int cli(const std::string& args) {
        // The text goes through a shell, so an argument with spaces must arrive already quoted, as
        // the test names below do.
        std::string command = std::string(BENCHCLI_PATH) + " " + args + " --data " BENCH_SOURCE_DIR "/data";
        return WEXITSTATUS(system(command.c_str()));
    }
    // Joins byte pairs, low byte first: 0x1F, 0xF8 becomes 0xF81F. A missing file gives an empty
    // vector, which then fails the comparison, and an odd last byte is dropped.
    static std::vector<Pixel> readRaw(const std::string& path) {
        std::vector<Pixel> pixels;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return pixels;
        // Kept as int so that EOF stays distinct from the byte 0xFF.
        int lo, hi;
        while ((lo = fgetc(f)) != EOF && (hi = fgetc(f)) != EOF) pixels.push_back((Pixel)(lo | hi << 8));
        fclose(f);
        return pixels;
    }
    // Writes w and h only when the file loads, so callers set them beforehand.
    static std::vector<Pixel> readBmp(const std::string& path, int* w, int* h) {
        std::vector<Pixel> pixels;
        SDL_Surface* bmp = SDL_LoadBMP(path.c_str());
        if (!bmp) return pixels;
        // The blit converts whatever format the BMP has to 5-6-5 bits, the layout of the expected
        // pixels.
        SDL_Surface* rgb565 = SDL_CreateRGBSurface(0, bmp->w, bmp->h, 16, 0xF800, 0x07E0, 0x001F, 0);
        SDL_BlitSurface(bmp, nullptr, rgb565, nullptr);
        *w = bmp->w;
        *h = bmp->h;
        // Rows are found through pitch, in bytes, because a surface row may be padded beyond its
        // width.
        for (int y = 0; y < bmp->h; y++)
            for (int x = 0; x < bmp->w; x++)
                pixels.push_back(((Pixel*)((uint8_t*)rgb565->pixels + y * rgb565->pitch))[x]);
        SDL_FreeSurface(rgb565);
        SDL_FreeSurface(bmp);
        return pixels;
    }
    // The process id keeps test processes running at once from overwriting each other's files.
    std::string out(const char* name) { return "/tmp/bench565-frame-" + std::to_string(getpid()) + "-" + name; }
};

TEST_F(BenchcliFrameTest, EveryTestsFrameMatchesItsDrawFunction) {
    std::vector<Pixel> expected(SCREEN_PIXELS);
    for (int k = 0; k < TEST_COUNT; k++) {
        // A different offset into each test's range, such as 17 frames past the start for test 2.
        int32_t frame = testTable[k].startFrame + 7 * k + 3;
        testTable[k].draw(frame, expected.data());
        std::string raw = out("frame.raw"), bmp = out("frame.bmp");
        ASSERT_EQ(cli("frame " + std::to_string(k) + " " + std::to_string(frame) + " " + raw + " --raw"), 0);
        EXPECT_EQ(readRaw(raw), expected) << "raw frame of test " << k;
        // Picks the test by name this time, where the raw dump used its number, so both ways of
        // naming are covered.
        ASSERT_EQ(cli(std::string("frame '") + testTable[k].name + "' " + std::to_string(frame) + " " + bmp), 0);
        int w = 0, h = 0;
        EXPECT_EQ(readBmp(bmp, &w, &h), expected) << "BMP frame of test " << k;
        EXPECT_EQ(w, SCREEN_WIDTH);
        EXPECT_EQ(h, SCREEN_HEIGHT);
        remove(raw.c_str());
        remove(bmp.c_str());
    }
}

TEST_F(BenchcliFrameTest, BuiltInPicturesAreSavedWhole) {
    std::string raw = out("picture.raw"), bmp = out("picture.bmp");
    // Raw: stored order, bottom row first.
    ASSERT_EQ(cli("frame picture 0 " + raw + " --raw"), 0);
    std::vector<Pixel> stored(radialBlurPicture, radialBlurPicture + RADIAL_BLUR_PICTURE_PIXELS);
    EXPECT_EQ(readRaw(raw), stored);
    // BMP: upright, so its top row is the last stored row.
    ASSERT_EQ(cli("frame picture 0 " + bmp), 0);
    int w = 0, h = 0;
    std::vector<Pixel> upright = readBmp(bmp, &w, &h);
    // Must hold before the indexing below; a BMP that failed to load leaves w at 0.
    ASSERT_EQ(w, RADIAL_BLUR_PICTURE_WIDTH);
    ASSERT_EQ(h, RADIAL_BLUR_PICTURE_ROWS);
    // Compares the two end rows, which come out exchanged if the picture is saved without being
    // turned over.
    for (int x = 0; x < w; x++) {
        EXPECT_EQ(upright[x], radialBlurPicture[(h - 1) * w + x]);
        EXPECT_EQ(upright[(h - 1) * w + x], radialBlurPicture[x]);
    }

    ASSERT_EQ(cli("frame texture 0 " + raw + " --raw"), 0);
    EXPECT_EQ(readRaw(raw), std::vector<Pixel>(bunnyTexture.begin(), bunnyTexture.end()));
    ASSERT_EQ(cli("frame texture 0 " + bmp), 0);
    // Unlike the picture above, both textures are expected in stored order in the BMP as well.
    EXPECT_EQ(readBmp(bmp, &w, &h), std::vector<Pixel>(bunnyTexture.begin(), bunnyTexture.end()));
    EXPECT_EQ(w, BUNNY_TEXTURE_SIZE);

    ASSERT_EQ(cli("frame palette-texture 0 " + raw + " --raw"), 0);
    EXPECT_EQ(readRaw(raw), std::vector<Pixel>(paletteTexture, paletteTexture + PALETTE_TEXTURE_TEXELS));
    ASSERT_EQ(cli("frame palette-texture 0 " + bmp), 0);
    EXPECT_EQ(readBmp(bmp, &w, &h), std::vector<Pixel>(paletteTexture, paletteTexture + PALETTE_TEXTURE_TEXELS));
    EXPECT_EQ(w, PALETTE_TEXTURE_SIZE);
    remove(raw.c_str());
    remove(bmp.c_str());
}

}  // namespace
