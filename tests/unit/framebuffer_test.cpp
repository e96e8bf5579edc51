// Frames reach the surface unchanged whatever pixel format SDL hands out.
#include <cstring>

#include "sdl_test_support.h"

namespace {

TEST_F(SdlTest, PlainRgb565SurfaceIsDrawnDirectly) {
    ASSERT_EQ(surface->format->BitsPerPixel, 16);
    EXPECT_TRUE(framebufferIsDirect());
    EXPECT_EQ((void*)currentFramebuffer(), surface->pixels);
}

// Whether this SDL keeps a 1.2 surface's lock count in its 'locked' field: the classic library
// does; sdl12-compat locks the SDL 2 surface underneath and leaves the field at 0.
bool sdlCountsLocks() {
    SDL_Surface* probe = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (!probe) return false;
    probe->flags |= SDL_ASYNCBLIT;
    bool counts = SDL_LockSurface(probe) == 0 && probe->locked == 1;
    SDL_UnlockSurface(probe);
    SDL_FreeSurface(probe);
    return counts;
}

// An RGB565 surface that SDL says must be locked (as an asynchronously blitted one on a 16-bit
// X display) is still drawn directly: locked while frames are drawn, unlocked around the flip,
// and unlocked for good when another surface takes its place.
TEST_F(SdlTest, Rgb565SurfaceThatMustBeLockedIsDrawnDirectlyWhileLocked) {
    SDL_Surface* locked = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16, 0xF800,
                                               0x07E0, 0x001F, 0);
    ASSERT_NE(locked, nullptr);
    locked->flags |= SDL_ASYNCBLIT;
    ASSERT_TRUE(SDL_MUSTLOCK(locked));
    const bool counted = sdlCountsLocks();  // else the lock count cannot be seen
    attachFramebuffer(locked);
    EXPECT_TRUE(framebufferIsDirect());
    EXPECT_EQ((void*)currentFramebuffer(), locked->pixels);
    if (counted) {
        EXPECT_EQ(locked->locked, 1u);
    }
    currentFramebuffer()[5] = 0x1234;
    presentFrame();
    if (counted) {
        EXPECT_EQ(locked->locked, 1u) << "locked again for the next frame";
    }
    EXPECT_EQ((void*)currentFramebuffer(), locked->pixels);
    EXPECT_EQ(((Pixel*)locked->pixels)[5], 0x1234);

    SDL_Surface* plain = openTestVideo(16);
    ASSERT_NE(plain, nullptr);
    if (counted) {
        EXPECT_EQ(locked->locked, 0u);
    }
    EXPECT_EQ((void*)currentFramebuffer(), plain->pixels);
    SDL_FreeSurface(locked);
}

Uint32 readPixel32(SDL_Surface* s, int x, int y) {
    return *(Uint32*)((Uint8*)s->pixels + y * s->pitch + x * 4);
}

TEST_F(SdlTest, OtherSurfaceFormatsGetConvertedFrames) {
    SDL_Surface* wide = openTestVideo(32);
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(wide->format->BitsPerPixel, 32);
    EXPECT_FALSE(framebufferIsDirect());

    Pixel* fb = currentFramebuffer();
    memset(fb, 0, SCREEN_PIXELS * sizeof(Pixel));
    fb[0] = 0xF800;                                       // red
    fb[1] = 0x07E0;                                       // green
    fb[SCREEN_WIDTH] = 0x001F;                            // blue, second row
    fb[SCREEN_PIXELS - 1] = 0xFFFF;                       // white, last pixel
    presentFrame();

    // Each pixel as SDL's own conversion makes it of that colour in the surface's format. The
    // classic library widens the channels as the project splits RGB565 everywhere (R5 << 3,
    // G6 << 2, B5 << 3); sdl12-compat's SDL 2 also fills the low bits and the unused byte.
    auto converted = [&](Pixel p) {
        SDL_Surface* one = SDL_CreateRGBSurfaceFrom(&p, 1, 1, 16, 2, 0xF800, 0x07E0, 0x001F, 0);
        SDL_Surface* out = one ? SDL_ConvertSurface(one, wide->format, SDL_SWSURFACE) : nullptr;
        Uint32 value = out ? readPixel32(out, 0, 0) : 0;
        SDL_FreeSurface(out);
        SDL_FreeSurface(one);
        return value;
    };
    // sdl12-compat reports 1.2.50 and later; the classic library's last release is 1.2.15.
    const bool classic = SDL_Linked_Version()->patch < 50;
    auto expected = [&](Pixel p) {
        if (classic) {
            EXPECT_EQ(converted(p), SDL_MapRGB(wide->format, rgb565Red8(p), rgb565Green8(p), rgb565Blue8(p)));
        }
        return converted(p);
    };
    EXPECT_NE(expected(0xF800), expected(0x07E0));
    EXPECT_NE(expected(0x001F), expected(0xFFFF));
    ASSERT_EQ(SDL_LockSurface(wide), 0);
    EXPECT_EQ(readPixel32(wide, 0, 0), expected(0xF800));
    EXPECT_EQ(readPixel32(wide, 1, 0), expected(0x07E0));
    EXPECT_EQ(readPixel32(wide, 0, 1), expected(0x001F));
    EXPECT_EQ(readPixel32(wide, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1), expected(0xFFFF));
    EXPECT_EQ(readPixel32(wide, 2, 0), expected(0x0000));
    SDL_UnlockSurface(wide);
}

}  // namespace
