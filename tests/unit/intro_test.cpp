// The intro screen: background bands, title and description, its length, skipping by key.
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/intro.h"
#include "bench/schedule.h"
#include "sdl_test_support.h"
#include "text/font.h"

namespace {

class IntroTest : public SdlTest {
protected:
    void SetUp() override {
        SdlTest::SetUp();
        buildGlyphMasks();
        setupTestTable();
    }
    Pixel at(int x, int y) const { return screen[y * SCREEN_WIDTH + x]; }
    std::vector<Pixel> screen = std::vector<Pixel>(SCREEN_PIXELS, 0xAAAA);
};

// Row colour from the band formula, worked in double precision.
Pixel bandColour(int t, int r, int rs, int gs, int bs) {
    double a = (r + t) / 15.0, b = (r - 0.75 * t) / 63.0;
    int g = (int)(16 + 15 * std::sin(a) * std::cos(b));
    return (Pixel)(((g >> rs) << 11) | (((2 * g) >> gs) << 5) | (g >> bs));
}

TEST_F(IntroTest, BackgroundRowsAreOneColourEach) {
    // t = 0, r = 0: g = 16, so each tint is 16 and 32 shifted by 1 or 2.
    drawIntroBackground(0, 1, 1, 1, screen.data());
    EXPECT_EQ(at(0, 0), 0x4208);  // red 8, green 16, blue 8
    drawIntroBackground(0, 2, 1, 2, screen.data());
    EXPECT_EQ(at(SCREEN_WIDTH - 1, 0), (4 << 11) | (16 << 5) | 4);

    struct Case { int t, rs, gs, bs; };
    for (Case c : {Case{0, 1, 1, 1}, Case{7, 2, 1, 2}, Case{123, 1, 2, 1}, Case{473, 2, 2, 2}}) {
        drawIntroBackground(c.t, c.rs, c.gs, c.bs, screen.data());
        for (int r : {0, 1, 15, 77, SCREEN_HEIGHT / 2, SCREEN_HEIGHT - 1}) {
            Pixel expected = bandColour(c.t, r, c.rs, c.gs, c.bs);
            for (int x = 0; x < SCREEN_WIDTH; x++)
                ASSERT_EQ(at(x, r), expected) << "t " << c.t << " row " << r << " x " << x;
        }
    }
}

TEST_F(IntroTest, LengthFollowsTheDescription) {
    const int expected[TEST_COUNT] = {280, 272, 188, 244, 340, 474, 342};
    for (int t = 0; t < TEST_COUNT; t++) EXPECT_EQ(introLength(t), expected[t]) << t;
}

TEST_F(IntroTest, TitleAndDescriptionPositionPerFrame) {
    for (int test : {0, 5})
        for (int frame : {0, 18, 50, introLength(test) - 1}) {
            std::vector<Pixel> expected(SCREEN_PIXELS, 0x2104);
            drawText(8, 8, 16, 1, testTable[test].name, expected.data());
            drawText(384 - 4 * frame, SCREEN_HEIGHT - 80, 256, 0, testTable[test].description, expected.data());
            std::fill(screen.begin(), screen.end(), 0x2104);
            drawIntroText(test, frame, screen.data());
            ASSERT_EQ(screen, expected) << "test " << test << " frame " << frame;
        }
}

TEST_F(IntroTest, DescriptionHasScrolledOffByTheLastFrame) {
    std::vector<Pixel> titleOnly(SCREEN_PIXELS, 0);
    drawText(8, 8, 16, 1, testTable[6].name, titleOnly.data());
    std::fill(screen.begin(), screen.end(), 0);
    drawIntroText(6, introLength(6) - 1, screen.data());
    EXPECT_EQ(screen, titleOnly);
}

#if defined(BENCH_PROFILE_HANDHELD)
TEST_F(IntroTest, HandheldDescriptionEntersAtFrame18) {
    // x = 384 - 4 i reaches SCREEN_WIDTH - 8 = 312 at i = 18.
    std::fill(screen.begin(), screen.end(), 0);
    drawIntroText(0, 17, screen.data());
    for (int x = 0; x < SCREEN_WIDTH; x++)
        for (int y = SCREEN_HEIGHT - 80; y < SCREEN_HEIGHT - 72; y++) ASSERT_EQ(at(x, y), 0);
    drawIntroText(0, 18, screen.data());
    EXPECT_EQ(at(312 + 2, SCREEN_HEIGHT - 80 + 4), 0xFFFF);  // 'A': row 4 is 0x63
}
#endif

// True if the screen shows intro frame i of the test, in one of the eight tints.
bool isIntroFrame(const std::vector<Pixel>& shown, int test, int i) {
    for (int tint = 0; tint < 8; tint++) {
        std::vector<Pixel> expected(SCREEN_PIXELS);
        drawIntroBackground(i, 1 + (tint & 1), 1 + ((tint >> 1) & 1), 1 + (tint >> 2), expected.data());
        drawIntroText(test, i, expected.data());
        if (expected == shown) return true;
    }
    return false;
}

TEST_F(IntroTest, AKeyPressEndsTheIntroAfterTheCurrentFrame) {
    pushKeyDown(SDLK_x);
    runIntro(3, currentFramebuffer());
    EXPECT_EQ(RunState, STATE_INTRO);
    EXPECT_EQ(skipRequested, 1);
    std::vector<Pixel> shown(currentFramebuffer(), currentFramebuffer() + SCREEN_PIXELS);
    EXPECT_TRUE(isIntroFrame(shown, 3, 0)) << "the screen should hold intro frame 0";
}

TEST_F(IntroTest, EscapeAlsoSkipsAndAnEarlierSkipDoesNotCarryOver) {
    pushKeyDown(SDLK_ESCAPE);
    runIntro(2, currentFramebuffer());
    EXPECT_EQ(skipRequested, 1);
    EXPECT_EQ(RunState, STATE_INTRO) << "Escape during an intro does not ask for results";

    // skipRequested is still 1 from the last intro: the next one clears it and runs its
    // whole length, ending on its last frame.
    runIntro(2, currentFramebuffer());
    std::vector<Pixel> shown(currentFramebuffer(), currentFramebuffer() + SCREEN_PIXELS);
    EXPECT_TRUE(isIntroFrame(shown, 2, introLength(2) - 1));
    EXPECT_EQ(skipRequested, 0);
}

}  // namespace
