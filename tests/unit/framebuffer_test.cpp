// Frames reach the surface unchanged whatever pixel format SDL hands out.
#include <cstring>

#include "sdl_test_support.h"

namespace {

TEST_F(SdlTest, PlainRgb565SurfaceIsDrawnDirectly) {
    ASSERT_EQ(surface->format->BitsPerPixel, 16);
    EXPECT_TRUE(framebufferIsDirect());
    EXPECT_EQ((void*)currentFramebuffer(), surface->pixels);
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
    attachFramebuffer(locked);
    EXPECT_TRUE(framebufferIsDirect());
    EXPECT_EQ((void*)currentFramebuffer(), locked->pixels);
    EXPECT_EQ(locked->locked, 1u);
    currentFramebuffer()[5] = 0x1234;
    presentFrame();
    EXPECT_EQ(locked->locked, 1u) << "locked again for the next frame";
    EXPECT_EQ((void*)currentFramebuffer(), locked->pixels);
    EXPECT_EQ(((Pixel*)locked->pixels)[5], 0x1234);

    SDL_Surface* plain = openTestVideo(16);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(locked->locked, 0u);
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

    // Channels widen as the project splits RGB565 everywhere: R5 << 3, G6 << 2, B5 << 3.
    auto expected = [&](Pixel p) {
        return SDL_MapRGB(wide->format, rgb565Red8(p), rgb565Green8(p), rgb565Blue8(p));
    };
    ASSERT_EQ(SDL_LockSurface(wide), 0);
    EXPECT_EQ(readPixel32(wide, 0, 0), expected(0xF800));
    EXPECT_EQ(readPixel32(wide, 1, 0), expected(0x07E0));
    EXPECT_EQ(readPixel32(wide, 0, 1), expected(0x001F));
    EXPECT_EQ(readPixel32(wide, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1), expected(0xFFFF));
    EXPECT_EQ(readPixel32(wide, 2, 0), SDL_MapRGB(wide->format, 0, 0, 0));
    SDL_UnlockSurface(wide);
}

}  // namespace
