// The radial blur against a plain reference written here from the geometric description of
// its samples (ceil / floor of distances over 2^s, no offset tables), walking the quadrants
// outward in the described order.
#include <gtest/gtest.h>

#include "effects/radial_blur.h"
#include "effects/radial_blur_picture.h"
#include "effects_test_support.h"

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;

// The centre at frames worked out separately (float quotients on the handheld, double on
// the desktop): the screen centre, and the extremes the swing reaches.
struct CentreCase {
    int32_t frame;
    int cx, cy;
};
#if defined(BENCH_PROFILE_HANDHELD)
constexpr CentreCase CENTRES[] = {{0, 160, 120},  {251, 1, 239},   {12101, 1, 230}, {34, 319, 224},
                                  {147, 177, 1},  {47, 302, 239},  {12345, 232, 191}};
#else
constexpr CentreCase CENTRES[] = {{0, 320, 240},  {251, 161, 359}, {12101, 161, 350}, {34, 479, 344},
                                  {147, 337, 121}, {47, 462, 359}, {12345, 392, 311}};
#endif

static std::vector<Pixel> referenceBlur(const Pixel* picture, int cx, int cy) {
    std::vector<int> red(SCREEN_PIXELS), green(SCREEN_PIXELS), blue(SCREEN_PIXELS);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const Pixel p = picture[(H - 1 - y) * 256 + (x % 256)];
            red[y * W + x] = (p >> 11) << 3;
            green[y * W + x] = ((p >> 5) & 63) << 2;
            blue[y * W + x] = (p & 31) << 3;
        }
    std::vector<Pixel> frame(SCREEN_PIXELS);
    // Up-left, up-right, down-right, down-left: the direction away from the centre, and
    // whether the rows of the samples round down (the anti-diagonal quadrants).
    const struct {
        int dy, dx;
        bool rowsRoundDown;
    } quadrants[] = {{-1, -1, false}, {-1, +1, true}, {+1, +1, false}, {+1, -1, true}};
    for (const auto& q : quadrants) {
        const int rows = q.dy < 0 ? cy : H - cy, columns = q.dx < 0 ? cx : W - cx;
        for (int k = 0; k < rows; k++)
            for (int j = 0; j < columns; j++) {
                const int y = q.dy < 0 ? cy - 1 - k : cy + k, x = q.dx < 0 ? cx - 1 - j : cx + j;
                const int i = y * W + x, p = k / 4, r = j / 4;
                int samples[4] = {i, 0, 0, 0};
                for (int s = 1; s <= 3; s++) {
                    const int towardRows = q.rowsRoundDown ? p / (1 << s) : (p + (1 << s) - 1) / (1 << s);
                    const int towardColumns = (r + (1 << s) - 1) / (1 << s);
                    samples[s] = (y - q.dy * towardRows) * W + (x - q.dx * towardColumns);
                }
                int sumRed = 0, sumGreen = 0, sumBlue = 0;
                for (int n : samples) sumRed += red[n], sumGreen += green[n], sumBlue += blue[n];
                red[i] = sumRed / 4, green[i] = sumGreen / 4, blue[i] = sumBlue / 4;
                frame[i] = (Pixel)((red[i] >> 3) << 11 | (green[i] >> 2) << 5 | (blue[i] >> 3));
            }
    }
    return frame;
}

class RadialBlur : public ::testing::Test {
protected:
    void SetUp() override { initRadialBlur(); }
};

TEST_F(RadialBlur, CentreWandersOverTheScreen) {
    for (const CentreCase& c : CENTRES) {
        int cx = -1, cy = -1;
        radialBlurCentre(c.frame, &cx, &cy);
        EXPECT_EQ(cx, c.cx) << "frame " << c.frame;
        EXPECT_EQ(cy, c.cy) << "frame " << c.frame;
    }
}

TEST_F(RadialBlur, FramesMatchThePlainReferenceAndWriteEveryPixel) {
    for (const CentreCase& c : CENTRES) {
        std::vector<Pixel> frame = garbageFrame(c.frame);
        renderRadialBlur(c.frame, frame.data());
        const std::vector<Pixel> expected = referenceBlur(radialBlurPicture, c.cx, c.cy);
        int wrong = 0;
        for (int i = 0; i < SCREEN_PIXELS; i++) wrong += frame[i] != expected[i];
        EXPECT_EQ(wrong, 0) << "frame " << c.frame << ", centre (" << c.cx << ", " << c.cy << ")";
    }
}

TEST_F(RadialBlur, ReferenceHoldsForAnAsymmetricPictureToo) {
    // Channels that differ from one another and from pixel to pixel catch swapped planes and
    // misplaced samples that a smooth picture could hide.
    std::vector<Pixel> picture(256 * RADIAL_BLUR_PICTURE_ROWS);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = (Pixel)((i * 2654435761u) >> 7);
    initRadialBlurFromPicture(picture.data());
    for (const CentreCase& c : {CENTRES[0], CENTRES[1], CENTRES[3], CENTRES[4]}) {
        std::vector<Pixel> frame = garbageFrame(c.frame);
        renderRadialBlur(c.frame, frame.data());
        EXPECT_TRUE(frame == referenceBlur(picture.data(), c.cx, c.cy)) << "frame " << c.frame;
    }
}

TEST_F(RadialBlur, FlatPictureStaysFlat) {
    for (Pixel colour : {(Pixel)0x0000, (Pixel)0xFFFF, (Pixel)0x8410, (Pixel)0xF81F, (Pixel)0x07E0, (Pixel)0x1234}) {
        const std::vector<Pixel> picture(256 * RADIAL_BLUR_PICTURE_ROWS, colour);
        initRadialBlurFromPicture(picture.data());
        for (const CentreCase& c : CENTRES) {
            std::vector<Pixel> frame = garbageFrame(c.frame);
            renderRadialBlur(c.frame, frame.data());
            ASSERT_EQ(frame, std::vector<Pixel>(SCREEN_PIXELS, colour)) << "colour " << colour << " frame " << c.frame;
        }
    }
}

TEST_F(RadialBlur, PixelsNearTheCentreKeepTheirPictureColour) {
    for (const CentreCase& c : CENTRES) {
        std::vector<Pixel> frame = garbageFrame(c.frame);
        renderRadialBlur(c.frame, frame.data());
        for (int y = c.cy - 4; y < c.cy + 4; y++)
            for (int x = c.cx - 4; x < c.cx + 4; x++) {
                if (x < 0 || x >= W || y < 0 || y >= H) continue;
                EXPECT_EQ(frame[y * W + x], radialBlurPicture[(H - 1 - y) * 256 + (x % 256)])
                    << "frame " << c.frame << " x " << x << " y " << y;
            }
    }
}

TEST_F(RadialBlur, OffsetTablesHoldRoundedDistances) {
    // Entry (k, j) of level s: a = -(k >> 2) (main) or +(k >> 2) (anti), b = -(j >> 2), and
    // (a >> s) W + (b >> s) with shifts rounding toward minus infinity. Worked out by hand.
    const struct {
        int k, j;
        int main1, main2, main3, anti1, anti2, anti3;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {3, 3, 0, 0, 0, 0, 0, 0},                                            // both below 4: the pixel itself
        {4, 0, -W, -W, -W, 0, 0, 0},                                         // p = 1
        {0, 4, -1, -1, -1, -1, -1, -1},                                      // q = 1
        {9, 5, -W - 1, -W - 1, -W - 1, W - 1, -1, -1},                       // p = 2, q = 1
        {20, 0, -3 * W, -2 * W, -W, 2 * W, W, 0},                            // p = 5
        {32, 33, -4 * W - 4, -2 * W - 2, -W - 1, 4 * W - 4, 2 * W - 2, W - 1},  // p = 8, q = 8
        {239, 319, -30 * W - 40, -15 * W - 20, -8 * W - 10, 29 * W - 40, 14 * W - 20, 7 * W - 10},
    };
    for (const auto& c : cases) {
        const int m = c.k * W + c.j;
        EXPECT_EQ(mainDiagonalOffsets[0][m], c.main1) << c.k << ", " << c.j;
        EXPECT_EQ(mainDiagonalOffsets[1][m], c.main2) << c.k << ", " << c.j;
        EXPECT_EQ(mainDiagonalOffsets[2][m], c.main3) << c.k << ", " << c.j;
        EXPECT_EQ(antiDiagonalOffsets[0][m], c.anti1) << c.k << ", " << c.j;
        EXPECT_EQ(antiDiagonalOffsets[1][m], c.anti2) << c.k << ", " << c.j;
        EXPECT_EQ(antiDiagonalOffsets[2][m], c.anti3) << c.k << ", " << c.j;
    }
}

TEST_F(RadialBlur, SourcePlanesHoldThePictureUprightAndRepeatingAcross) {
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 3) {
            const Pixel p = radialBlurPicture[(H - 1 - y) * 256 + (x % 256)];
            ASSERT_EQ(sourcePlanes[0][y * W + x], (p >> 11) << 3);
            ASSERT_EQ(sourcePlanes[1][y * W + x], ((p >> 5) & 63) << 2);
            ASSERT_EQ(sourcePlanes[2][y * W + x], (p & 31) << 3);
        }
}

// The built-in picture: its look was judged by eye; what is checked here is that it is the
// right way up (bright sky or frames high, dark ground low) and a checksum as a guard.
static int rowBrightness(int storedRow) {
    int sum = 0;
    for (int x = 0; x < 256; x++) {
        const Pixel p = radialBlurPicture[storedRow * 256 + x];
        sum += (p >> 11) + ((p >> 5) & 63) / 2 + (p & 31);
    }
    return sum;
}

TEST(RadialBlurPicture, IsStoredBottomRowFirst) {
    static_assert(sizeof(radialBlurPicture) == 256 * RADIAL_BLUR_PICTURE_ROWS * sizeof(Pixel));
    std::vector<Pixel> all(radialBlurPicture, radialBlurPicture + 256 * RADIAL_BLUR_PICTURE_ROWS);
#if defined(BENCH_PROFILE_HANDHELD)
    // The mountain ridge in the bottom rows is darker than the glowing sky above it.
    EXPECT_LT(rowBrightness(5) * 3, rowBrightness(95));
    EXPECT_EQ(frameChecksum32(all), 0x260B0ACBu);
#else
    // A grid of 64 x 50 cells from the top: the dark gap between rectangles in the top row,
    // the middle of a rectangle 25 rows down, and the same again two cells lower.
    EXPECT_LT(rowBrightness(RADIAL_BLUR_PICTURE_ROWS - 1) * 4, rowBrightness(RADIAL_BLUR_PICTURE_ROWS - 25));
    EXPECT_EQ(rowBrightness(RADIAL_BLUR_PICTURE_ROWS - 1), rowBrightness(RADIAL_BLUR_PICTURE_ROWS - 101));
    EXPECT_EQ(frameChecksum32(all), 0xCD154B3Du);
#endif
}

TEST_F(RadialBlur, MatchesThePlainReferenceFrameAfterFrame) {
    // Consecutive frames, each following another with a different centre, so that a pixel
    // read before it was blurred in its own frame (left over from the frame before) shows.
    std::vector<Pixel> picture(256 * RADIAL_BLUR_PICTURE_ROWS);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = (Pixel)((i * 2654435761u) >> 7);
    initRadialBlurFromPicture(picture.data());
    std::vector<int32_t> frames;
    for (int32_t f = 0; f < 150; f++) frames.push_back(f);
    for (const CentreCase& c : CENTRES) frames.push_back(c.frame);
    for (int32_t f : frames) {
        int cx, cy;
        radialBlurCentre(f, &cx, &cy);
        std::vector<Pixel> frame = garbageFrame(f);
        renderRadialBlur(f, frame.data());
        ASSERT_TRUE(frame == referenceBlur(picture.data(), cx, cy)) << "frame " << f << ", centre (" << cx << ", " << cy << ")";
    }
}
