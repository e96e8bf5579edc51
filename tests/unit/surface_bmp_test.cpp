// A surface's BMP file made in memory is, byte for byte, the file SDL_SaveBMP writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "platform/surface_bmp.h"
#include "sdl_test_support.h"

namespace {


// Every byte of the surface's rows set from its position, so that a swapped channel, a
// flipped row or a lost padding byte shows.
void fillAsymmetric(SDL_Surface* s) {
    // Each channel follows its own formula so that entries differ by channel; the third wraps at
    // 256, so entry 100 is (100, 155, 44).
    if (s->format->palette)
        for (int i = 0; i < s->format->palette->ncolors; i++)
            s->format->palette->colors[i] = SDL_Color{(Uint8)i, (Uint8)(255 - i), (Uint8)(i * 3), 0};
    SDL_LockSurface(s);
    // Counts bytes, not pixels, and stops at the row's visible end: a 5-pixel 16-bit row fills 10
    // bytes and leaves the rest of the pitch untouched. Byte 1 of row 1 gets 13 + 71 + 5 = 89.
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w * s->format->BytesPerPixel; x++)
            ((uint8_t*)s->pixels)[y * s->pitch + x] = (uint8_t)(x * 13 + y * 71 + 5);
    SDL_UnlockSurface(s);
}

using SurfaceBmp = SdlTest;

TEST_F(SurfaceBmp, BytesAreWhatSdlSaveBmpWrites) {
    struct Case {
        const char* what;
        SDL_Surface* surface;
    };
    // BMP rows are padded to four bytes, so the narrow widths exercise the padding: 11 palette
    // bytes take 12 in the file.
    const Case cases[] = {
        {"the video surface", surface},
        {"RGB565, odd width", SDL_CreateRGBSurface(0, 5, 3, 16, 0xF800, 0x07E0, 0x001F, 0)},
        {"BGR565", SDL_CreateRGBSurface(0, 7, 4, 16, 0x001F, 0x07E0, 0xF800, 0)},
        {"XRGB8888", SDL_CreateRGBSurface(0, 9, 2, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0)},
        {"ARGB8888", SDL_CreateRGBSurface(SDL_SRCALPHA, 6, 5, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000)},
        {"BGR888, width 1", SDL_CreateRGBSurface(0, 1, 6, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0)},
        {"RGB888", SDL_CreateRGBSurface(0, 3, 3, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0)},
        {"8-bit palette", SDL_CreateRGBSurface(0, 11, 3, 8, 0, 0, 0, 0)},
    };
    char folder[] = "/tmp/bench565-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/sdl.bmp";
    for (const Case& c : cases) {
        ASSERT_NE(c.surface, nullptr) << c.what << ": " << SDL_GetError();
        fillAsymmetric(c.surface);
        ASSERT_EQ(SDL_SaveBMP(c.surface, path.c_str()), 0) << c.what << ": " << SDL_GetError();
        const std::vector<uint8_t> bySdl = fileBytes(path.c_str());
        // Starts non-empty, so the comparison also fails if the bytes are appended rather than
        // replacing the old contents.
        std::vector<uint8_t> inMemory = {1, 2, 3};
        ASSERT_TRUE(surfaceBmpBytes(c.surface, inMemory)) << c.what << ": " << SDL_GetError();
        // A BMP's two headers take 14 + 40 = 54 bytes; requiring more proves pixel data was read
        // back, so two empty results can't pass as equal.
        EXPECT_GT(bySdl.size(), 54u) << c.what;
        EXPECT_EQ(inMemory, bySdl) << c.what;
        // The video surface belongs to SDL, which frees it itself; only the surfaces created for
        // the table are released here.
        if (c.surface != surface) SDL_FreeSurface(c.surface);
    }
    // rmdir removes only an empty folder, so the file, rewritten by each case, has to go first.
    remove(path.c_str());
    rmdir(folder);
}

}  // namespace
