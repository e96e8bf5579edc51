// The triangle fillers, pixel by pixel, on faces set up directly in the working arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "geometry/transform.h"
#include "mesh_test_support.h"
#include "profile/profile.h"
#include "raster/fillers.h"
#include "raster/reciprocal.h"
#include "raster/render_mesh.h"
#include "raster/tables.h"

namespace {

constexpr int W = SCREEN_WIDTH, H = SCREEN_HEIGHT;
constexpr Pixel COLOUR = 0xA5C3;

// A palette whose entry i is 0x1000 + i, so a pixel names the index that chose it.
std::array<Pixel, 256> indexPalette() {
    std::array<Pixel, 256> p;
    for (int i = 0; i < 256; i++) p[i] = (Pixel)(0x1000 + i);
    return p;
}

// A 256 x 256 texture whose texel is its own index (row x 256 + column).
std::vector<Pixel> indexTexture() {
    std::vector<Pixel> t(65536);
    for (int i = 0; i < 65536; i++) t[i] = (Pixel)i;
    return t;
}

struct TestCorner {
    int32_t x, y;
    int32_t value = 0;  // shade, or s and t, for the interpolating fillers
    int32_t z = 0;
    int32_t t = 0;
};

class Fillers : public ::testing::Test {
protected:
    void SetUp() override {
        initReciprocalTable();
        frame = blankFrame();
        std::fill(std::begin(depthBuffer), std::end(depthBuffer), 0xFFFFFFFFu);
        savedGuardBand = guardBand;
    }
    void TearDown() override { guardBand = savedGuardBand; }

    // Corners 0, 1, 2 (or 3, 4, 5 ...) in the working arrays; returns a face over them.
    Face face(std::array<TestCorner, 3> corners, int32_t first = 0) {
        Face f{};
        int32_t* words[3] = {&f.v0, &f.v1, &f.v2};
        int32_t* ss[3] = {&f.s0, &f.s1, &f.s2};
        int32_t* ts[3] = {&f.t0, &f.t1, &f.t2};
        for (int i = 0; i < 3; i++) {
            int32_t v = first + i;
            const TestCorner& c = corners[i];
            screenVertices[v] = {c.x, c.y, (uint16_t)c.value};
            transformedVertices[v].z = c.z;
            vertexTexCoords[v] = {c.value, c.t};
            *words[i] = v;
            *ss[i] = c.value;
            *ts[i] = c.t;
        }
        return f;
    }

    // The x of every pixel of screen row y that is not 0.
    std::vector<int> rowPixels(int y) const {
        std::vector<int> xs;
        for (int x = 0; x < W; x++)
            if (frame[y * W + x] != 0) xs.push_back(x);
        return xs;
    }
    static std::vector<int> run(int from, int to) {  // from .. to inclusive
        std::vector<int> xs;
        for (int x = from; x <= to; x++) xs.push_back(x);
        return xs;
    }
    Pixel at(int x, int y) const { return frame[y * W + x]; }
    int pixelsSet() const { return (int)std::count_if(frame.begin(), frame.end(), [](Pixel p) { return p != 0; }); }

    std::vector<Pixel> frame;
    int32_t savedGuardBand = 8;
};

TEST_F(Fillers, TriangleCoversRowsBelowItsCornersInEveryCornerOrder) {
    std::array<TestCorner, 3> corners = {{{10, 10}, {20, 10}, {10, 20}}};
    std::array<int, 3> order = {0, 1, 2};
    do {
        frame = blankFrame();
        fillFlat(face({corners[order[0]], corners[order[1]], corners[order[2]]}), frame.data(), COLOUR);
        // Screen row 11 (triangle row 10) is x = 10 .. 19; each row below is one shorter.
        for (int y = 0; y < H; y++) {
            std::vector<int> expected = y >= 11 && y <= 20 ? run(10, 19 - (y - 11)) : std::vector<int>{};
            EXPECT_EQ(rowPixels(y), expected) << "row " << y << " order " << order[0] << order[1] << order[2];
        }
        EXPECT_EQ(at(10, 11), COLOUR);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(Fillers, FlatBottomTriangleIsTheSameWhicheverBottomCornerComesFirst) {
    // Apex (15, 10), bottom corners (10, 20) and (20, 20). The edges step by
    // (+-5 x 256 x 6553) >> 16: +127 to the right, -128 to the left (rounded down), so on
    // triangle row 10 + n the span runs from (3840 - 128n) >> 8 to before (3840 + 127n) >> 8.
    std::vector<std::vector<int>> expected(H);
    for (int n = 0; n < 10; n++) {
        int left = (3840 - 128 * n) >> 8, right = (3840 + 127 * n) >> 8;
        if (left < right) expected[11 + n] = run(left, right - 1);
    }
    ASSERT_TRUE(expected[11].empty());  // the apex row is less than a pixel wide
    ASSERT_EQ(expected[12], run(14, 14));
    ASSERT_EQ(expected[20], run(10, 18));
    std::array<std::array<TestCorner, 3>, 3> orders = {{
        {{{15, 10}, {10, 20}, {20, 20}}},
        {{{15, 10}, {20, 20}, {10, 20}}},
        {{{20, 20}, {10, 20}, {15, 10}}},
    }};
    for (auto& corners : orders) {
        frame = blankFrame();
        fillFlat(face(corners), frame.data(), COLOUR);
        for (int y = 0; y < H; y++) EXPECT_EQ(rowPixels(y), expected[y]) << "row " << y;
    }
}

TEST_F(Fillers, SpansLessThanAPixelWideDrawNothing) {
    // The right edge moves 25/256 of a pixel a row: both ends floor to x = 10 on every row.
    fillFlat(face({{{10, 10}, {10, 20}, {11, 20}}}), frame.data(), COLOUR);
    fillFlat(face({{{30, 5}, {40, 5}, {50, 5}}}), frame.data(), COLOUR);  // all on one row
    EXPECT_EQ(pixelsSet(), 0);
}

TEST_F(Fillers, GouraudShadesAreInterpolatedBetweenTheWalkers) {
    auto palette = indexPalette();
    // Worked by hand. Corners (0,0) g 0, (4,0) g 64, (0,4) g 0. Triangle row 0 spans
    // g 0 .. 16384 over 4 pixels: step 4096, indices 16 32 48 64. Row 1: short walker at
    // g 12288, width 3, step (12288 x 21845) >> 16 = 4095: 15 31 47. Rows 2, 3: step 4096.
    fillGouraud(face({{{0, 0, 0}, {4, 0, 64}, {0, 4, 0}}}), frame.data(), palette.data());
    std::vector<std::vector<int>> indices = {{16, 32, 48, 64}, {15, 31, 47}, {16, 32}, {16}};
    for (int row = 0; row < 4; row++) {
        ASSERT_EQ(rowPixels(row + 1), run(0, (int)indices[row].size() - 1)) << row;
        for (size_t x = 0; x < indices[row].size(); x++)
            EXPECT_EQ(at((int)x, row + 1), 0x1000 + indices[row][x]) << "row " << row << " x " << x;
    }
    EXPECT_EQ(pixelsSet(), 10);
}

TEST_F(Fillers, GouraudIndexBelowZeroReadsEntryZero) {
    auto palette = indexPalette();
    // Span from g 64 down to g 0 over 3 pixels: step (-16384 x 21845) >> 16 = -5462, so
    // 10922 -> 42, 5460 -> 21, -2 -> -1, read as 0.
    fillGouraud(face({{{0, 0, 64}, {3, 0, 0}, {0, 3, 64}}}), frame.data(), palette.data());
    EXPECT_EQ(at(0, 1), 0x1000 + 42);
    EXPECT_EQ(at(1, 1), 0x1000 + 21);
    EXPECT_EQ(at(2, 1), 0x1000 + 0);
    // The same through the depth-buffered filler.
    frame = blankFrame();
    fillGouraudDepth(face({{{0, 0, 64, 5}, {3, 0, 0, 5}, {0, 3, 64, 5}}}), frame.data(), palette.data());
    EXPECT_EQ(at(2, 1), 0x1000 + 0);
    EXPECT_EQ(depthBuffer[1 * W + 2], 5u);
}

TEST_F(Fillers, EnvironmentMappingTowardColumnZeroReadsColumnZero) {
    auto texture = indexTexture();
    // s from 64 down to 0 over 3 pixels (as above: columns 42, 21, -1 -> 0), t 10 throughout.
    Face f = face({{{0, 0, 64, 7, 10}, {3, 0, 0, 7, 10}, {0, 3, 64, 7, 10}}});
    fillEnvMapped(f, frame.data(), 0, texture.data());
    EXPECT_EQ(at(0, 1), 10 * 256 + 42);
    EXPECT_EQ(at(1, 1), 10 * 256 + 21);
    EXPECT_EQ(at(2, 1), 10 * 256 + 0);
    frame = blankFrame();
    fillEnvMappedDepth(f, frame.data(), 0, texture.data());
    EXPECT_EQ(at(2, 1), 10 * 256 + 0);
}

TEST_F(Fillers, TextureShiftSelectsTheTextureWidth) {
    auto texture = indexTexture();
    // Constant s 130, t 70 on every corner: the steps are 0 and every pixel reads one texel.
    struct Case {
        int32_t shift;
        int expected;
    } cases[] = {
        {0, 70 * 256 + 130},
        {2, (70 >> 2) * 64 + (130 >> 2)},  // 64 x 64
        {1, (70 >> 1) * 128 + (130 >> 1)},
        {8, 0},
    };
    for (const Case& c : cases) {
        Face f = face({{{5, 5, 130, 1, 70}, {9, 5, 130, 1, 70}, {5, 9, 130, 1, 70}}});
        for (int variant = 0; variant < 4; variant++) {
            frame = blankFrame(0xDEAD);
            std::fill(std::begin(depthBuffer), std::end(depthBuffer), 0xFFFFFFFFu);
            if (variant == 0) fillEnvMapped(f, frame.data(), c.shift, texture.data());
            if (variant == 1) fillEnvMappedDepth(f, frame.data(), c.shift, texture.data());
            if (variant == 2) fillTextured(f, frame.data(), c.shift, texture.data());
            if (variant == 3) fillTexturedDepth(f, frame.data(), c.shift, texture.data());
            EXPECT_EQ(at(5, 6), c.expected) << "shift " << c.shift << " variant " << variant;
            EXPECT_EQ(at(6, 7), c.expected) << "shift " << c.shift << " variant " << variant;
        }
    }
}

TEST_F(Fillers, TexturedFillersTakeCoordinatesFromTheFaceWords) {
    auto texture = indexTexture();
    // Screen corners as in the Gouraud case; the face's s words 0, 64, 0 and t words 3, 3, 3.
    Face f = face({{{0, 0, 0, 0, 3}, {4, 0, 0, 0, 3}, {0, 4, 0, 0, 3}}});
    f.s1 = 64;
    for (int32_t v = 0; v < 3; v++) vertexTexCoords[v] = {200, 200};  // not read
    fillTextured(f, frame.data(), 0, texture.data());
    std::vector<int> columns = {16, 32, 48, 64};
    for (int x = 0; x < 4; x++) EXPECT_EQ(at(x, 1), 3 * 256 + columns[x]) << x;
    EXPECT_EQ(at(2, 2), 3 * 256 + 47);
}

TEST_F(Fillers, VisiblePartOfAClippedTriangleIsAsIfUnclipped) {
    // The same triangle 40 pixels further right is fully on the screen; shifting changes no
    // step, so its pixels at x + 40 are what the clipped one must show at x.
    auto palette = indexPalette();
    auto texture = indexTexture();
    std::array<TestCorner, 3> left = {{{-17, 3, 200, 900, 11}, {12, 5, 0, 40, 250}, {-3, 30, 90, 7000, 128}}};
    std::array<TestCorner, 3> right = left;
    for (auto& c : right) c.x += 40;
    for (int filler = 0; filler < 3; filler++) {
        std::vector<Pixel> clipped = blankFrame(), whole = blankFrame();
        std::vector<uint32_t> clippedDepth;
        for (int pass = 0; pass < 2; pass++) {
            std::fill(std::begin(depthBuffer), std::end(depthBuffer), 0xFFFFFFFFu);
            Pixel* target = pass == 0 ? clipped.data() : whole.data();
            Face f = face(pass == 0 ? left : right);
            if (filler == 0) fillGouraud(f, target, palette.data());
            if (filler == 1) fillEnvMappedDepth(f, target, 0, texture.data());
            if (filler == 2) fillFlatDepth(f, target, COLOUR);
            if (pass == 0) clippedDepth.assign(std::begin(depthBuffer), std::end(depthBuffer));
        }
        int visible = 0;
        for (int y = 0; y < 40; y++) {
            for (int x = 0; x < 40; x++) {
                EXPECT_EQ(clipped[y * W + x], whole[y * W + x + 40]) << filler << " at " << x << "," << y;
                if (filler > 0) {
                    EXPECT_EQ(clippedDepth[y * W + x], depthBuffer[y * W + x + 40]) << x << "," << y;
                }
                if (clipped[y * W + x]) visible++;
            }
            // Nothing wrapped onto the end of the row above.
            for (int x = 40; x < W; x++) EXPECT_EQ(clipped[y * W + x], 0) << x << "," << y;
        }
        EXPECT_GT(visible, 100);
        int cut = 0;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++) cut += whole[y * W + x] != 0;
        EXPECT_GT(cut, 50);  // some of it really was off the screen
    }
}

TEST_F(Fillers, RowsAtTheTopAndBottomOfTheScreen) {
    // Bottom corner on the last row: triangle rows H-3, H-2 land on H-2, H-1. The short edge
    // steps (-4 x 256 x 32768) >> 16 = -512, so the second span is x = 0 .. 1.
    fillFlat(face({{{0, H - 3}, {4, H - 3}, {0, H - 1}}}), frame.data(), COLOUR);
    EXPECT_EQ(rowPixels(H - 2), run(0, 3));
    EXPECT_EQ(rowPixels(H - 1), run(0, 1));
    EXPECT_EQ(pixelsSet(), 6);
    // Bottom corner one below the screen: triangle row H-1 would land outside.
    frame = blankFrame();
    fillFlatDepth(face({{{0, H - 2, 0, 1}, {4, H - 2, 0, 1}, {0, H, 0, 1}}}), frame.data(), COLOUR);
    EXPECT_EQ(rowPixels(H - 1), run(0, 3));
    EXPECT_EQ(pixelsSet(), 4);
    // Top corner on row -1: triangle row -1 lands on screen row 0.
    frame = blankFrame();
    fillFlat(face({{{0, -1}, {4, -1}, {0, 1}}}), frame.data(), COLOUR);
    EXPECT_EQ(rowPixels(0), run(0, 3));
    EXPECT_EQ(rowPixels(1), run(0, 1));
    EXPECT_EQ(pixelsSet(), 6);
    // Spans past the right edge stop at it and never wrap onto the next row.
    frame = blankFrame();
    fillFlat(face({{{W - 3, 50}, {W + 20, 50}, {W - 3, 52}}}), frame.data(), COLOUR);
    EXPECT_EQ(rowPixels(51), run(W - 3, W - 1));
    EXPECT_EQ(rowPixels(52), run(W - 3, W - 1));
    EXPECT_EQ(pixelsSet(), 6);
}

TEST_F(Fillers, TrianglesSharingEdgesMeetWithoutGapsOrOverlap) {
    // A square split on its diagonal covers the square exactly: rows 11 .. 20, x 0 .. 9.
    std::vector<int> writes(SCREEN_PIXELS, 0);
    auto count = [&](std::array<TestCorner, 3> corners) {
        frame = blankFrame();
        fillFlat(face(corners), frame.data(), COLOUR);
        for (int i = 0; i < SCREEN_PIXELS; i++) writes[i] += frame[i] != 0;
    };
    count({{{0, 10}, {10, 10}, {10, 20}}});
    count({{{0, 10}, {10, 20}, {0, 20}}});
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) EXPECT_EQ(writes[y * W + x], (y >= 11 && y <= 20 && x < 10) ? 1 : 0) << x << "," << y;

    // A fan of uneven slopes around (60, 50): every pixel written at most once, and each row
    // of the union one unbroken run.
    std::fill(writes.begin(), writes.end(), 0);
    std::vector<TestCorner> rim = {{97, 41}, {83, 83}, {41, 90}, {23, 66}, {19, 27}, {52, 11}, {88, 14}};
    for (size_t i = 0; i < rim.size(); i++) count({{{60, 50}, rim[i], rim[(i + 1) % rim.size()]}});
    int first = -1, last = -1;
    for (int y = 0; y < H; y++) {
        std::vector<int> xs;
        for (int x = 0; x < W; x++) {
            EXPECT_LE(writes[y * W + x], 1) << x << "," << y;
            if (writes[y * W + x]) xs.push_back(x);
        }
        if (xs.empty()) continue;
        if (first < 0) first = y;
        last = y;
        EXPECT_EQ((int)xs.size(), xs.back() - xs.front() + 1) << "gap in row " << y;
    }
    // Triangle rows 11 .. 89, on screen rows 12 .. 90; the apex row (11) has both walkers
    // at x 52 and is empty.
    EXPECT_EQ(first, 13);
    EXPECT_EQ(last, 90);
}

TEST_F(Fillers, DepthTestKeepsTheFirstOfEqualDepthsAndTakesNearer) {
    std::array<TestCorner, 3> corners = {{{0, 0, 0, 1000}, {8, 0, 0, 1000}, {0, 8, 0, 1000}}};
    fillFlatDepth(face(corners), frame.data(), 0x1111);
    fillFlatDepth(face(corners), frame.data(), 0x2222);  // equal depth: the first stays
    EXPECT_EQ(at(1, 2), 0x1111);
    for (auto& c : corners) c.z = 1001;
    fillFlatDepth(face(corners), frame.data(), 0x3333);  // farther: stays
    EXPECT_EQ(at(1, 2), 0x1111);
    for (auto& c : corners) c.z = -5;
    fillFlatDepth(face(corners), frame.data(), 0x4444);  // negative z reads as huge unsigned
    EXPECT_EQ(at(1, 2), 0x1111);
    for (auto& c : corners) c.z = 999;
    fillFlatDepth(face(corners), frame.data(), 0x5555);  // nearer: replaces
    EXPECT_EQ(at(1, 2), 0x5555);
    EXPECT_EQ(depthBuffer[2 * W + 1], 999u);
    EXPECT_EQ(depthBuffer[2 * W + 20], 0xFFFFFFFFu);  // untouched outside the face
}

TEST_F(Fillers, DepthIsInterpolatedAsAPlainInteger) {
    // z 0 at the left, 3000 at the right of a 3-pixel span: step (3000 x 21845) >> 16 = 999.
    fillFlatDepth(face({{{0, 0, 0, 0}, {3, 0, 0, 3000}, {0, 3, 0, 0}}}), frame.data(), COLOUR);
    EXPECT_EQ(depthBuffer[1 * W + 0], 999u);
    EXPECT_EQ(depthBuffer[1 * W + 1], 1998u);
    EXPECT_EQ(depthBuffer[1 * W + 2], 2997u);
}

TEST_F(Fillers, DepthDifferencesBeyond32BitProductsStillStepRight) {
    // dz 2^30 over one row: (2^30 x 65536) needs 64 bits; the step is 2^30 itself.
    const int32_t far = 1 << 30;
    fillFlatDepth(face({{{0, 0, 0, 0}, {1, 0, 0, far}, {0, 1, 0, 0}}}), frame.data(), COLOUR);
    EXPECT_EQ(depthBuffer[1 * W + 0], (uint32_t)far);
}

TEST_F(Fillers, SteepEdgesStepRightBeyond32BitProducts) {
    // The long edge (0,0) -> (300,2) moves 150 pixels a row: (300 x 256 x 32768) exceeds
    // 32 bits, while the step itself, 38400, does not. Row 0 is empty; on row 1 the long
    // walker is at x 150 and the short one restarts at (5, 1): x = 5 .. 149 on screen row 2.
    fillFlat(face({{{0, 0}, {5, 1}, {300, 2}}}), frame.data(), COLOUR);
    std::vector<int> expected = run(5, std::min(149, W - 1));
    EXPECT_EQ(rowPixels(2), expected);
    EXPECT_EQ(pixelsSet(), (int)expected.size());
}

TEST_F(Fillers, PrimitivesBeyondTheReciprocalTableAreNotDrawn) {
    // A triangle taller than 2047 rows.
    fillFlat(face({{{0, -1000}, {10, 0}, {0, 1048}}}), frame.data(), COLOUR);
    EXPECT_EQ(pixelsSet(), 0);
    // 2047 rows is still drawn.
    fillFlat(face({{{0, -1000}, {10, 0}, {0, 1047}}}), frame.data(), COLOUR);
    EXPECT_GT(pixelsSet(), 0);
    // Spans wider than 2047 pixels are skipped, narrower ones of the same face drawn.
    frame = blankFrame();
    fillFlat(face({{{-2100, 0}, {10, 0}, {10, 100}}}), frame.data(), COLOUR);
    EXPECT_TRUE(rowPixels(1).empty());
    EXPECT_EQ(rowPixels(100), run(0, 9));
}

TEST_F(Fillers, SeparateFillersApplyTheGuardBand) {
    auto texture = indexTexture();
    // A face that covers the top-left of the screen with every corner outside it.
    for (int32_t corner : {-8, -9}) {
        Face f = face({{{corner, corner, 5, 10, 5}, {W + 100, -50, 5, 10, 5}, {-50, H + 100, 5, 10, 5}}});
        for (int filler = 0; filler < 3; filler++) {
            frame = blankFrame();
            std::fill(std::begin(depthBuffer), std::end(depthBuffer), 0xFFFFFFFFu);
            if (filler == 0) fillEnvMappedDepth(f, frame.data(), 0, texture.data());
            if (filler == 1) fillTextured(f, frame.data(), 0, texture.data());
            if (filler == 2) fillTexturedDepth(f, frame.data(), 0, texture.data());
            if (corner == -8) {
                EXPECT_EQ(at(0, 0), 5 * 256 + 5) << filler;  // (-8, -8) is on the band's edge
            } else {
                EXPECT_EQ(pixelsSet(), 0) << filler;
            }
        }
    }
    // A wider band takes the same face.
    guardBand = 9;
    frame = blankFrame();
    fillTextured(face({{{-9, -9, 5, 10, 5}, {W + 100, -50, 5, 10, 5}, {-50, H + 100, 5, 10, 5}}}), frame.data(), 0,
                 texture.data());
    EXPECT_GT(pixelsSet(), 0);
}

TEST_F(Fillers, OutOfRangeCornerValuesStayInsideTheTables) {
    // Shades and texture words outside 0 .. 255 are held to it, so no read leaves the tables.
    auto palette = indexPalette();
    std::vector<Pixel> texture(64 * 64, 0x0101);
    Face f = face({{{0, 0, 300, 0, -40}, {20, 0, 300, 0, 999}, {0, 20, 300, 0, 7}}});
    screenVertices[0].shade = 65535;
    fillGouraud(f, frame.data(), palette.data());
    EXPECT_EQ(at(0, 1), 0x1000 + 255);
    f.s0 = -100000, f.t1 = 1 << 30;
    fillTextured(f, frame.data(), 2, texture.data());
    EXPECT_EQ(at(0, 1), 0x0101);
    // A shift outside 0 .. 8 draws nothing.
    frame = blankFrame();
    fillTextured(f, frame.data(), 9, texture.data());
    fillEnvMapped(f, frame.data(), -1, texture.data());
    EXPECT_EQ(pixelsSet(), 0);
}

}  // namespace
