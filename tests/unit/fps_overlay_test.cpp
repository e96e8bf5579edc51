// The FPS counter: a plain frame count, updated at most once per 1000 ms.
#include <vector>

#include "bench/fps_overlay.h"
#include "sdl_test_support.h"
#include "text/font.h"

namespace {

class FpsOverlayTest : public SdlTest {
protected:
    void SetUp() override {
        SdlTest::SetUp();
        buildGlyphMasks();
    }
    // What drawFpsOverlay must leave on a black screen when it shows 'text'.
    static std::vector<Pixel> showing(const char* text) {
        std::vector<Pixel> expected(SCREEN_PIXELS, 0);
        drawText(8, 8, 16, 0, text, expected.data());
        return expected;
    }
    std::vector<Pixel> screen = std::vector<Pixel>(SCREEN_PIXELS, 0);
};

TEST_F(FpsOverlayTest, ShowsAPlainFrameCountUpdatedOncePerSecond) {
    fpsLastTick = SDL_GetTicks();
    fpsLastFrame = 100;
    fpsShown = 0;
    frameCount = 350;
    drawFpsOverlay(screen.data());
    EXPECT_EQ(fpsShown, 0) << "no update within 1000 ms";
    EXPECT_EQ(fpsLastFrame, 100);
    EXPECT_EQ(screen, showing("FPS = 0"));

    // A second has passed: the count since the last update, not divided by anything.
    uint32_t before = SDL_GetTicks();
    fpsLastTick = before - 1000;
    frameCount = 1350;
    std::fill(screen.begin(), screen.end(), 0);
    drawFpsOverlay(screen.data());
    EXPECT_EQ(fpsShown, 1250);
    EXPECT_EQ(fpsLastFrame, 1350);
    EXPECT_GE(fpsLastTick, before);
    EXPECT_EQ(screen, showing("FPS = 1250"));

    // Right after an update the value stays as it is.
    frameCount = 1400;
    std::fill(screen.begin(), screen.end(), 0);
    drawFpsOverlay(screen.data());
    EXPECT_EQ(fpsShown, 1250);
    EXPECT_EQ(screen, showing("FPS = 1250"));
}

TEST_F(FpsOverlayTest, UnsignedIntervalSurvivesTheClockWrapping) {
    // Last update just before the counter wrapped, now just after: 1100 ms have passed.
    fpsLastTick = SDL_GetTicks() - 1100;  // wraps below 0 early in the process: same arithmetic
    fpsLastFrame = 0;
    frameCount = 77;
    drawFpsOverlay(screen.data());
    EXPECT_EQ(fpsShown, 77);
}

// The overlay keeps its drawn text between frames; whatever it shows must be exactly what
// drawText gives over the frame's own pixels, for every length the count can have.
TEST_F(FpsOverlayTest, MatchesDrawTextOverAnyPicture) {
    const struct {
        int32_t shown;
        const char* text;
    } cases[] = {
        {0, "FPS = 0"},
        {1250, "FPS = 1250"},
        {7, "FPS = 7"},  // shorter than the one before: no ink of "1250" may remain
        {-2147483647 - 1, "FPS = -2147483648"},  // 17 characters: cut at 16
        {2147483647, "FPS = 2147483647"},
    };
    for (const auto& c : cases) {
        std::vector<Pixel> picture(SCREEN_PIXELS);
        for (int i = 0; i < SCREEN_PIXELS; i++) picture[i] = (Pixel)(i * 2654435761u >> 13);
        std::vector<Pixel> expected = picture;
        drawText(8, 8, 16, 0, c.text, expected.data());
        fpsLastTick = SDL_GetTicks();
        fpsShown = c.shown;
        drawFpsOverlay(picture.data());
        EXPECT_EQ(picture, expected) << c.text;
    }
}

TEST_F(FpsOverlayTest, DrawsWithTheGlyphsAsTheyAreNow) {
    fpsLastTick = SDL_GetTicks();
    fpsShown = 42;
    std::fill(std::begin(glyphMasks), std::end(glyphMasks), 0);
    glyphMasksGeneration++;  // as if the masks had never been built
    drawFpsOverlay(screen.data());
    EXPECT_EQ(screen, std::vector<Pixel>(SCREEN_PIXELS, 0));
    buildGlyphMasks();
    drawFpsOverlay(screen.data());
    EXPECT_EQ(screen, showing("FPS = 42"));
}

}  // namespace
