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

// The overlay updates when 1000 ms have passed on the real clock. A check that it does not
// update needs the steps between setting the stamp and drawing to take less than that, which
// a stalled machine cannot promise: such steps run again until one pass took less.
template <typename Steps>
void withinOneSecond(Steps steps) {
    uint32_t start;
    do {
        start = SDL_GetTicks();
        steps(start);
    } while ((uint32_t)(SDL_GetTicks() - start) >= 1000);
}

TEST_F(FpsOverlayTest, ShowsAPlainFrameCountUpdatedOncePerSecond) {
    withinOneSecond([&](uint32_t now) {
        fpsLastTick = now;
        fpsLastFrame = 100;
        fpsShown = 0;
        frameCount = 350;
        std::fill(screen.begin(), screen.end(), 0);
        drawFpsOverlay(screen.data());
    });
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
    EXPECT_STREQ(textBuffer, "FPS = 1250") << "the text goes through the shared buffer";

    // Right after an update the value stays as it is (unless a second has passed since, when
    // the only right value is the next count).
    frameCount = 1400;
    std::fill(screen.begin(), screen.end(), 0);
    drawFpsOverlay(screen.data());
    if ((uint32_t)(SDL_GetTicks() - before) < 1000) {
        EXPECT_EQ(fpsShown, 1250);
        EXPECT_EQ(screen, showing("FPS = 1250"));
    } else {
        EXPECT_EQ(fpsShown, 50);
        EXPECT_EQ(screen, showing("FPS = 50"));
    }
}

// A clock that gives the readings it is set to, one per call.
uint32_t clockReadings[2];
int clockCalls = 0;
uint32_t scriptedClock() { return clockReadings[clockCalls++ < 1 ? 0 : 1]; }

// The interval is the unsigned 32-bit difference of the first reading and the stamp, so it
// stays right when the millisecond counter wraps between the two; an update stores the
// second reading.
TEST_F(FpsOverlayTest, IntervalIsTheUnsignedDifferenceAcrossTheClockWrapping) {
    const struct {
        uint32_t lastTick, first, second;
        bool updates;
    } cases[] = {
        {0xFFFFFFB4u, 1024, 1025, true},               // 1100 ms across the wrap
        {0xFFFFFC18u, 0, 3, true},                     // exactly 1000 ms: the counter reads 0
        {0xFFFFFC19u, 0, 3, false},                    // 999 ms
        {0xFFFFFE0Cu, 400, 401, false},                // 900 ms across the wrap
        {0xFFFFFFB4u, 0xFFFFFFF0u, 0xFFFFFFF1u, false},  // 60 ms, just before it: stamp + 1000 wraps
        {0x7FFFFE00u, 0x800001E8u, 0x800001E9u, true},   // 1000 ms across the sign bit
        {0x7FFFFE00u, 0x800001E7u, 0x800001E8u, false},  // 999 ms across the sign bit
        {2000, 1000, 1001, true},                      // behind the stamp: almost a whole wrap later
    };
    for (const auto& c : cases) {
        clockReadings[0] = c.first;
        clockReadings[1] = c.second;
        clockCalls = 0;
        fpsLastTick = c.lastTick;
        fpsLastFrame = 100;
        fpsShown = 7;
        frameCount = 177;
        std::fill(screen.begin(), screen.end(), 0);
        drawFpsOverlayWithClock(scriptedClock, screen.data());
        EXPECT_EQ(clockCalls, c.updates ? 2 : 1) << std::hex << c.lastTick << " " << c.first;
        EXPECT_EQ(fpsLastTick, c.updates ? c.second : c.lastTick) << std::hex << c.lastTick << " " << c.first;
        EXPECT_EQ(fpsShown, c.updates ? 77 : 7) << std::hex << c.lastTick << " " << c.first;
        EXPECT_EQ(fpsLastFrame, c.updates ? 177 : 100) << std::hex << c.lastTick << " " << c.first;
        EXPECT_EQ(screen, showing(c.updates ? "FPS = 77" : "FPS = 7")) << std::hex << c.lastTick << " " << c.first;
    }
}

// Whatever the overlay shows must be exactly what drawText gives over the frame's own pixels,
// for every length the count can have (a shorter count after a longer one leaves no ink).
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
        std::vector<Pixel> drawn;
        withinOneSecond([&](uint32_t now) {
            drawn = picture;
            fpsLastTick = now;
            fpsShown = c.shown;
            drawFpsOverlay(drawn.data());
        });
        EXPECT_EQ(drawn, expected) << c.text;
    }
}

TEST_F(FpsOverlayTest, DrawsWithTheGlyphsAsTheyAreNow) {
    withinOneSecond([&](uint32_t now) {
        fpsLastTick = now;
        fpsShown = 42;
        std::fill(screen.begin(), screen.end(), 0);
        std::fill(std::begin(glyphMasks), std::end(glyphMasks), 0);  // as if never built
        drawFpsOverlay(screen.data());
    });
    EXPECT_EQ(screen, std::vector<Pixel>(SCREEN_PIXELS, 0));
    withinOneSecond([&](uint32_t now) {
        fpsLastTick = now;
        buildGlyphMasks();
        std::fill(screen.begin(), screen.end(), 0);
        drawFpsOverlay(screen.data());
    });
    EXPECT_EQ(screen, showing("FPS = 42"));
}

}  // namespace
