// The fill test and the plasma: colours, tables and phases worked out from their formulas here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "effects/fill.h"
#include "effects/plasma.h"
#include "effects_test_support.h"

TEST(Fill, GreyStepsEveryEightFramesAndFallsBackEvery256) {
    const struct {
        int32_t frame;
        Pixel colour;
    } cases[] = {{0, 0x0000},   {7, 0x0000},   {8, 0x0841},   {15, 0x0841}, {16, 0x1082}, {248, 0xFFDF},
                 {251, 0xFFDF}, {255, 0xFFDF}, {256, 0x0000}, {264, 0x0841}, {12345, (Pixel)((12345 & 255) / 8 * 0x0841)}};
    for (const auto& c : cases) {
        std::vector<Pixel> frame = garbageFrame(c.frame);
        renderFill(c.frame, frame.data());
        for (int i = 0; i < SCREEN_PIXELS; i++) ASSERT_EQ(frame[i], c.colour) << "frame " << c.frame << " pixel " << i;
    }
    // Level 31: red 31, green 62, blue 31.
    EXPECT_EQ(0xFFDF, (31 << 11) | (62 << 5) | 31);
}

TEST(Fill, WritesExactlyTheFrameFromAnyStartAlignment) {
    // The frame placed 0 .. 8 pixels into a larger buffer: every start a 16-byte boundary can
    // fall on, with the pixels around the frame left as they were.
    const Pixel sentinel = 0xA5A5;
    for (int shift = 0; shift <= 8; shift++)
        for (int32_t frame : {0, 100, 255, -1}) {
            alignas(16) static Pixel buffer[SCREEN_PIXELS + 32];
            std::fill(buffer, buffer + SCREEN_PIXELS + 32, sentinel);
            renderFill(frame, buffer + 8 + shift);
            const Pixel colour = (Pixel)((((uint32_t)frame & 255) >> 3) * 0x0841);
            for (int i = 0; i < SCREEN_PIXELS + 32; i++) {
                const bool inside = i >= 8 + shift && i < 8 + shift + SCREEN_PIXELS;
                ASSERT_EQ(buffer[i], inside ? colour : sentinel) << "shift " << shift << " frame " << frame << " index " << i;
            }
        }
}

class Plasma : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initPlasma(); }
};

// The palette as its four ramps describe it, with i the position in the ramp.
static Pixel rampColour(int entry) {
    const int i = entry & 63, h = i / 2, q = i / 4;
    int red = 0, green = 0, blue = 0;
    switch (entry / 64) {
    case 0: red = h, green = h, blue = 0; break;
    case 1: red = 31 - q, green = 32 + h, blue = h; break;
    case 2: red = 16 - q, green = 63 - h, blue = 31; break;
    default: red = 0, green = 31 - h, blue = 31 - h; break;
    }
    return (Pixel)(red * 2048 + green * 32 + blue);
}

TEST_F(Plasma, PaletteIsFourRampsFormingAClosedLoop) {
    EXPECT_EQ(plasmaPalette[0], 0x0000);
    EXPECT_EQ(plasmaPalette[63], 0xFBE0);
    EXPECT_EQ(plasmaPalette[64], 0xFC00);
    EXPECT_EQ(plasmaPalette[128], 0x87FF);
    EXPECT_EQ(plasmaPalette[192], 0x03FF);
    EXPECT_EQ(plasmaPalette[80], 0xDD08);  // ramp 1, i = 16: red 27, green 40, blue 8
    for (int entry = 0; entry < 256; entry++) {
        EXPECT_EQ(plasmaPalette[entry], rampColour(entry)) << "entry " << entry;
        // Each field moves by at most one step to the next entry, and 255 leads back to 0.
        const Pixel a = plasmaPalette[entry], b = plasmaPalette[(entry + 1) & 255];
        EXPECT_LE(abs((a >> 11) - (b >> 11)), 1) << "entry " << entry;
        EXPECT_LE(abs(((a >> 5) & 63) - ((b >> 5) & 63)), 1) << "entry " << entry;
        EXPECT_LE(abs((a & 31) - (b & 31)), 1) << "entry " << entry;
    }
}

// The whole frame written out plainly for the given phases, from the sines and the ramps.
static std::vector<Pixel> expectedPlasma(int rowPhase, int diagonalPhase) {
    std::vector<Pixel> frame(SCREEN_PIXELS);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            const int column = (int)(96 + 96 * sin(x / 60.0));
            const int row = (int)(112 + 112 * sin((y + rowPhase) / 80.0));
            const int diagonal = (int)(128 + 128 * sin((x + y + diagonalPhase) / 140.0));
            frame[y * SCREEN_WIDTH + x] = rampColour((column + row + diagonal) & 255);
        }
    return frame;
}

TEST_F(Plasma, PhasesWrapAtTheirPeriods) {
    // rowPhase = frame up to 503, else frame mod 503; diagonalPhase = 3 frame up to 880, else
    // 3 frame mod 880. Worked out by hand.
    const struct {
        int32_t frame;
        int rowPhase, diagonalPhase;
    } cases[] = {{0, 0, 0},       {1, 1, 3},       {293, 293, 879},  {294, 294, 2},
                 {503, 503, 629}, {504, 1, 632},   {1006, 0, 378},   {12345, 273, 75},
                 {2147483647, 2147483647 % 503, (int)(6442450941LL % 880)}};
    for (const auto& c : cases) {
        std::vector<Pixel> frame = garbageFrame(c.frame);
        renderPlasma(c.frame, frame.data());
        EXPECT_EQ(frame, expectedPlasma(c.rowPhase, c.diagonalPhase)) << "frame " << c.frame;
    }
}

TEST_F(Plasma, FirstPixelOfFrameZeroIsEntry80) {
    std::vector<Pixel> frame = garbageFrame();
    renderPlasma(0, frame.data());
    EXPECT_EQ(frame[0], plasmaPalette[80]);
}

TEST_F(Plasma, NegativeFramesStayInsideTheTables) {
    // Never passed by the scheduler; such a frame still draws from inside the tables
    // (phases taken modulo their periods, made non-negative).
    std::vector<Pixel> frame = garbageFrame();
    renderPlasma(-1, frame.data());
    EXPECT_EQ(frame, expectedPlasma(502, 877));
    renderPlasma(INT32_MIN, frame.data());
    EXPECT_EQ(frame, expectedPlasma((int)(((int64_t)INT32_MIN % 503 + 503) % 503),
                                    (int)((3 * (int64_t)INT32_MIN % 880 + 880) % 880)));
}

// The plasma as one plain loop over the 32-bit waves and the 256-entry palette.
static std::vector<Pixel> plainPlasma(int32_t frame) {
    const int32_t rowPhase = plasmaRowPhase(frame), diagonalPhase = plasmaDiagonalPhase(frame);
    std::vector<Pixel> out(SCREEN_PIXELS);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            out[y * SCREEN_WIDTH + x] = plasmaPalette[(plasmaColumnWave[x] + plasmaRowWave[y + rowPhase] +
                                                       plasmaDiagonalWave[x + y + diagonalPhase]) & 255];
    return out;
}

TEST_F(Plasma, MatchesThePlainLoopAtEveryPhase) {
    // Frames 0 .. 880 reach every row phase (0 .. 503) and every diagonal phase (0 .. 880);
    // then frames past the periods, the extremes and negative frames.
    std::vector<int32_t> frames;
    for (int32_t f = 0; f <= 880; f++) frames.push_back(f);
    for (int32_t f : {2640, 12345, 99999, 2147483647, -1, -2, -503, -881, -12345, INT32_MIN}) frames.push_back(f);
    for (int32_t f : frames) {
        std::vector<Pixel> frame = garbageFrame(f);
        renderPlasma(f, frame.data());
        ASSERT_EQ(frame, plainPlasma(f)) << "frame " << f;
    }
}
