// The rotozoomer: texel addressing in its closed form, written out here in 64-bit integers
// with floor division, against the 32-bit wrapping walker.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/rotozoom.h"
#include "effects_test_support.h"

class Rotozoom : public TemporaryDirectoryTest {
protected:
    void load(int width, int height) {
        writeFile("draculf.bin", textureFileBytes(testTexture(width, height)));
        LoadFailure failure{};
        ASSERT_TRUE(loadPaletteTexture(failure)) << failure.message;
    }
};

static int floorMod128(int64_t fixed) {
    const int64_t texel = fixed >= 0 ? fixed / 65536 : -((-fixed + 65535) / 65536);
    return (int)(((texel % 128) + 128) % 128);
}

// cos and sin of the angle over 57.29716057904549 (180 / 3.14151693, not 180 / pi), times the
// zoom and 65536, truncated toward zero: at 90 degrees the turn falls a little short of a
// quarter, so du is 2 rather than 0 and dv 65535 rather than 65536.
TEST(RotozoomSteps, FollowTheDivisorTheZoomAndTruncateTowardZero) {
    const struct {
        float angle, zoom;
        int32_t du, dv;
    } cases[] = {
        {0.0f, 1.0f, 65536, 0},     {0.0f, 0.05f, 3276, 0},     {0.0f, 8.0f, 524288, 0},
        {90.0f, 1.0f, 2, 65535},    {-90.0f, 1.0f, 2, -65535},  {180.0f, 1.0f, -65535, 4},
        {45.0f, 1.0f, 46341, 46340}, {280.0f, 1.51f, 17172, -97457},
    };
    for (const auto& c : cases) {
        const RotozoomSteps steps = rotozoomSteps(c.angle, c.zoom);
        EXPECT_EQ(steps.du, c.du) << "angle " << c.angle << " zoom " << c.zoom;
        EXPECT_EQ(steps.dv, c.dv) << "angle " << c.angle << " zoom " << c.zoom;
    }
}

TEST_F(Rotozoom, AngleZeroZoomOneShowsTheTextureFromColumn51Row21) {
    load(128, 128);
    std::vector<Pixel> frame = garbageFrame();
    renderRotozoom(0.0f, 1.0f, frame.data());
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            ASSERT_EQ(frame[y * SCREEN_WIDTH + x], testPaletteColour(testIndex((51 + x) & 127, (21 + y) & 127)))
                << "x " << x << " y " << y;
}

TEST_F(Rotozoom, QuarterPictureIsTiledWithBlackGaps) {
    load(64, 64);
    std::vector<Pixel> frame = garbageFrame();
    renderRotozoom(0.0f, 1.0f, frame.data());
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            const int column = (51 + x) & 127, row = (21 + y) & 127;
            const Pixel expected = column < 64 && row < 64 ? testPaletteColour(testIndex(column, row)) : 0;
            ASSERT_EQ(frame[y * SCREEN_WIDTH + x], expected) << "x " << x << " y " << y;
        }
}

TEST_F(Rotozoom, EveryAngleAndZoomFollowsTheClosedForm) {
    load(128, 128);
    // Pixel (x, y) shows column bits 16 .. 22 of 0x320000 - (y + 1) dv + (x + 1) du and row
    // bits 16 .. 22 of 0x140000 + (y + 1) du + (x + 1) dv, with du, dv the 16.16 steps.
    const struct {
        float angle, zoom;
        bool negativeU, negativeV;  // whether the view crosses the texture origin that way
    } cases[] = {
        {0.0f, 8.0f, false, false},   {0.0f, 0.05f, false, false}, {90.0f, 1.0f, true, false},
        {180.0f, 1.0f, true, true},   {-90.0f, 1.0f, false, true}, {-135.5f, 0.37f, true, true},
        {279.9f, 1.51f, false, true},  {33.3f, 8.0f, true, false},  {-280.0f, 0.01f, false, false},
    };
    for (const auto& c : cases) {
        const double radians = c.angle / 57.29716057904549;
        const int64_t du = (int32_t)(cos(radians) * c.zoom * 65536.0);
        const int64_t dv = (int32_t)(sin(radians) * c.zoom * 65536.0);
        std::vector<Pixel> frame = garbageFrame();
        renderRotozoom(c.angle, c.zoom, frame.data());
        bool sawNegativeU = false, sawNegativeV = false;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                const int64_t u = 0x320000 - (y + 1) * dv + (x + 1) * du;
                const int64_t v = 0x140000 + (y + 1) * du + (x + 1) * dv;
                sawNegativeU |= u < 0;
                sawNegativeV |= v < 0;
                ASSERT_EQ(frame[y * SCREEN_WIDTH + x], testPaletteColour(testIndex(floorMod128(u), floorMod128(v))))
                    << "angle " << c.angle << " zoom " << c.zoom << ": x " << x << " y " << y;
            }
        EXPECT_EQ(sawNegativeU, c.negativeU) << "angle " << c.angle << " zoom " << c.zoom;
        EXPECT_EQ(sawNegativeV, c.negativeV) << "angle " << c.angle << " zoom " << c.zoom;
    }
}

TEST_F(Rotozoom, ZoomsStepTheExpectedNumberOfTexels) {
    load(128, 128);
    std::vector<Pixel> frame = garbageFrame();
    // Zoom 8: neighbouring pixels are 8 texels apart (top row: columns 58, 66, 74, ...).
    renderRotozoom(0.0f, 8.0f, frame.data());
    for (int x = 0; x < 40; x++) ASSERT_EQ(frame[x], testPaletteColour(testIndex((50 + 8 * (x + 1)) & 127, 28)));
    // Zoom 0.05 (du = 3276, 65536 / 3276 = 20.005): twenty pixels a texel, pixel x at
    // column 50 + (x + 1) 3276 / 65536.
    renderRotozoom(0.0f, 0.05f, frame.data());
    for (int x = 0; x < 20; x++) ASSERT_EQ(frame[x], testPaletteColour(testIndex(50, 20))) << x;
    for (int x = 20; x < 40; x++) ASSERT_EQ(frame[x], testPaletteColour(testIndex(51, 20))) << x;
    for (int x = 40; x < 60; x++) ASSERT_EQ(frame[x], testPaletteColour(testIndex(52, 20))) << x;
}

// Angle and zoom of the three tests as they are described, per profile.
static float describedAngle(int32_t f) {
#if defined(BENCH_PROFILE_HANDHELD)
    return (float)(280.0 * sin((float)f / 478.0f));
#else
    return (float)(280.0 * sin((double)((long double)f / 478.0L)));
#endif
}

static float describedZoom(int32_t f) {
#if defined(BENCH_PROFILE_HANDHELD)
    return (float)(0.7599999904632568 + 0.75 * sin((float)f / 227.0f));
#else
    return (float)(0.7599999904632568 + 0.75 * sin((double)((long double)(float)f / 227.0L)));
#endif
}

TEST_F(Rotozoom, TheThreeTestsTurnAndZoomByTheFrame) {
    load(128, 128);
    for (int32_t f : {0, 1, 750, 6000, 8017, 12345, 19999, 33333}) {
        std::vector<Pixel> frame = garbageFrame(), expected = garbageFrame(2);
        renderRotozoomer(f, frame.data());
        renderRotozoom(describedAngle(f), describedZoom(f), expected.data());
        EXPECT_EQ(frame, expected) << "Rotozoomer, frame " << f;
        renderRotozoomerNear(f, frame.data());
        renderRotozoom(describedAngle(f), 0.05f, expected.data());
        EXPECT_EQ(frame, expected) << "Rotozoomer Near, frame " << f;
        renderRotozoomerFar(f, frame.data());
        renderRotozoom(describedAngle(f), 8.0f, expected.data());
        EXPECT_EQ(frame, expected) << "Rotozoomer Far, frame " << f;
    }
    // The swings: the angle stays within +-280 degrees, the zoom within 0.01 .. 1.51.
    for (int32_t f = 0; f < 20000; f += 7) {
        EXPECT_LE(fabsf(rotozoomerAngle(f)), 280.0f);
        EXPECT_GE(rotozoomerZoom(f), 0.0099f);
        EXPECT_LE(rotozoomerZoom(f), 1.5101f);
    }
}

// The walk as one plain loop: the row's walkers, then per pixel a step and a texel.
static void plainRow(uint32_t u, uint32_t v, uint32_t du, uint32_t dv, int count, Pixel* out) {
    for (int x = 0; x < count; x++) {
        u += du;
        v += dv;
        out[x] = paletteTexture[((v >> 16) & 127) * 128 + ((u >> 16) & 127)];
    }
}

static std::vector<Pixel> plainFrame(float angleDegrees, float zoom) {
    const double radians = angleDegrees / 57.29716057904549;
    const uint32_t du = (uint32_t)(int32_t)(cos(radians) * zoom * 65536.0);
    const uint32_t dv = (uint32_t)(int32_t)(sin(radians) * zoom * 65536.0);
    std::vector<Pixel> frame(SCREEN_PIXELS);
    uint32_t rowU = 0x320000, rowV = 0x140000;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        rowU -= dv;
        rowV += du;
        plainRow(rowU, rowV, du, dv, SCREEN_WIDTH, frame.data() + y * SCREEN_WIDTH);
    }
    return frame;
}

TEST_F(Rotozoom, TheThreeTestsMatchThePlainWalkOverManyFrames) {
    load(128, 128);
    std::vector<int32_t> frames;
    for (int32_t f = 0; f < 3000; f += 37) frames.push_back(f);
    for (int32_t f : {1500, 4480, 12345, 33333, 99999, 2147483647, -1, -4321, INT32_MIN}) frames.push_back(f);
    for (int32_t f : frames) {
        std::vector<Pixel> frame = garbageFrame(f);
        renderRotozoomer(f, frame.data());
        ASSERT_EQ(frame, plainFrame(rotozoomerAngle(f), rotozoomerZoom(f))) << "Rotozoomer, frame " << f;
        renderRotozoomerNear(f, frame.data());
        ASSERT_EQ(frame, plainFrame(rotozoomerAngle(f), 0.05f)) << "Rotozoomer Near, frame " << f;
        renderRotozoomerFar(f, frame.data());
        ASSERT_EQ(frame, plainFrame(rotozoomerAngle(f), 8.0f)) << "Rotozoomer Far, frame " << f;
    }
}
