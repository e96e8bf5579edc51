// The floating-point set-up of every frame of the schedule: the values that reach the integer
// drawing code (rotozoomer angle, zoom and texture steps, radial blur centre, bunny rotation
// terms, intro background levels), hashed over every frame a test draws and compared with the
// values recorded on x86-64. A build whose libm or floating-point arithmetic differs in a way
// that changes any of them, on any frame, fails here, before a single picture is compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/intro.h"
#include "bench/schedule.h"
#include "effects/radial_blur.h"
#include "effects/rotozoom.h"
#include "geometry/mesh.h"
#include "geometry/transform.h"
#include "profile/profile.h"

namespace {

struct Hash {
    uint64_t h = 1469598103934665603ull;
    void add(uint32_t v) {
        for (int i = 0; i < 4; i++) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 1099511628211ull;
    }
    void add(int32_t v) { add((uint32_t)v); }
    void add(float v) { add(std::bit_cast<uint32_t>(v)); }
};

struct Range {
    int32_t first, end;
};

Range testFrames(int test) {
    setupTestTable();
    return {testTable[test].startFrame, testTable[test].startFrame + testTable[test].frameBudget};
}

// The texture steps renderRotozoom walks by at an angle and a zoom.
void addRotozoomSteps(Hash& hash, float angle, float zoom) {
    const RotozoomSteps steps = rotozoomSteps(angle, zoom);
    hash.add(steps.du);
    hash.add(steps.dv);
}

#if defined(BENCH_PROFILE_HANDHELD)
constexpr uint64_t ROTOZOOMER_HASH = 0xa9918a4bd4acdcfbull;
constexpr uint64_t ROTOZOOMER_NEAR_HASH = 0x67721b3d8e7ebbafull;
constexpr uint64_t ROTOZOOMER_FAR_HASH = 0xf3320a72bd01c0a4ull;
constexpr uint64_t RADIAL_BLUR_HASH = 0x9147123e470bb9cdull;
constexpr uint64_t BUNNY_HASH = 0x36538a739af916ddull;
constexpr uint64_t INTRO_HASH = 0x968099d9f78c0ab6ull;
#else
constexpr uint64_t ROTOZOOMER_HASH = 0x482934a3715fea07ull;
constexpr uint64_t ROTOZOOMER_NEAR_HASH = 0xf082214bc1e59f1aull;
constexpr uint64_t ROTOZOOMER_FAR_HASH = 0xbe248d4e7cfecd7cull;
constexpr uint64_t RADIAL_BLUR_HASH = 0x2cfbfdb371218fa1ull;
constexpr uint64_t BUNNY_HASH = 0x13e5c71b94d7cc43ull;
constexpr uint64_t INTRO_HASH = 0x112b45935832d4aeull;
#endif

}  // namespace

TEST(FloatSetup, RotozoomerAngleZoomAndStepsOfEveryFrame) {
    const Range r = testFrames(2);
    Hash hash;
    for (int32_t f = r.first; f < r.end; f++) {
        const float angle = rotozoomerAngle(f), zoom = rotozoomerZoom(f);
        hash.add(angle);
        hash.add(zoom);
        addRotozoomSteps(hash, angle, zoom);
    }
    EXPECT_EQ(hash.h, ROTOZOOMER_HASH) << std::hex << hash.h;
}

TEST(FloatSetup, RotozoomerNearAndFarAngleAndStepsOfEveryFrame) {
    const float zooms[2] = {0.05f, 8.0f};
    const uint64_t expected[2] = {ROTOZOOMER_NEAR_HASH, ROTOZOOMER_FAR_HASH};
    for (int i = 0; i < 2; i++) {
        const Range r = testFrames(3 + i);
        Hash hash;
        for (int32_t f = r.first; f < r.end; f++) {
            const float angle = rotozoomerAngle(f);
            hash.add(angle);
            addRotozoomSteps(hash, angle, zooms[i]);
        }
        EXPECT_EQ(hash.h, expected[i]) << "test " << 3 + i << ": " << std::hex << hash.h;
    }
}

TEST(FloatSetup, RadialBlurCentreOfEveryFrame) {
    const Range r = testFrames(5);
    Hash hash;
    for (int32_t f = r.first; f < r.end; f++) {
        int cx = -1, cy = -1;
        radialBlurCentre(f, &cx, &cy);
        hash.add((int32_t)cx);
        hash.add((int32_t)cy);
    }
    EXPECT_EQ(hash.h, RADIAL_BLUR_HASH) << std::hex << hash.h;
}

TEST(FloatSetup, BunnyRotationOfEveryFrame) {
    const Range r = testFrames(6);
    Hash hash;
    Mesh mesh;
    memset(&mesh, 0, sizeof mesh);
    // The pose renderBunny sets: the fixed upside-down angle about x, the frame's about y.
    mesh.angleX = std::bit_cast<float>(0x40490E9Du);
    for (int32_t f = r.first; f < r.end; f++) {
        mesh.angleY = (float)(-(double)f * 0.125);
        const Rotation rotation = buildRotation(mesh);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) hash.add(rotation.m[i][j]);
    }
    EXPECT_EQ(hash.h, BUNNY_HASH) << std::hex << hash.h;
}

// With every shift 1, a row's colour holds its level g whole in the green field.
TEST(FloatSetup, IntroBackgroundLevelsOfEveryIntroFrame) {
    setupTestTable();
    std::vector<Pixel> frame(SCREEN_PIXELS);
    int longest = 0;
    for (int test = 0; test < TEST_COUNT; test++) longest = std::max(longest, introLength(test));
    Hash hash;
    for (int t = 0; t < longest; t++) {
        drawIntroBackground(t, 1, 1, 1, frame.data());
        for (int y = 0; y < SCREEN_HEIGHT; y++) hash.add((uint32_t)frame[y * SCREEN_WIDTH]);
    }
    EXPECT_EQ(hash.h, INTRO_HASH) << std::hex << hash.h;
}

// The desktop's extended-precision quotients, rounded to double, are the correctly rounded
// double quotients: for integers n and d (here 478 and 227), n / d is either exactly halfway
// between two doubles or at least 1 / (2d) of a double's unit in the last place away from
// such a point; for d below 2048 that is outside the half unit (1 / 4096 of it) of any format
// of 64 or more significant bits, so rounding first to such a format and then to double cannot
// differ from rounding to double once. (On x86-64 this is the x87 80-bit quotient; it holds for every 32-bit n.)
TEST(FloatSetup, ExtendedQuotientsRoundToTheDoubleQuotient) {
    for (int32_t n = -(1 << 21); n <= (1 << 21); n++) {
        const volatile long double wide = n;
        ASSERT_EQ((double)(wide / 478.0L), (double)n / 478.0) << n;
        const volatile long double wideFloat = (float)n;
        ASSERT_EQ((double)(wideFloat / 227.0L), (double)(float)n / 227.0) << n;
    }
}
