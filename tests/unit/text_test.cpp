// Text drawing checked pixel by pixel against glyph rows copied from the font table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "profile/profile.h"
#include "text/font.h"

namespace {

// A few glyphs as the font table gives them: rows top first, most significant bit leftmost.
const std::map<char, std::vector<uint8_t>> GLYPH_ROWS = {
    {'A', {0x0E, 0x1B, 0x33, 0x3F, 0x63, 0x41, 0x41, 0x00}},
    {'B', {0x1C, 0x12, 0x39, 0x26, 0x41, 0x41, 0x3E, 0x00}},
    {'Z', {0x1F, 0x02, 0x04, 0x04, 0x08, 0x18, 0x3E, 0x00}},
    {'0', {0x0E, 0x11, 0x23, 0x4D, 0x71, 0x42, 0x3C, 0x00}},
    {'$', {0x06, 0x19, 0x7C, 0x20, 0xF8, 0x22, 0x1C, 0x00}},
    {'!', {0x04, 0x0C, 0x08, 0x18, 0x10, 0x00, 0x20, 0x00}},
};

class TextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildGlyphMasks(); }
    void SetUp() override { screen.assign(SCREEN_PIXELS, BACKGROUND); }
    Pixel& at(int x, int y) { return screen[y * SCREEN_WIDTH + x]; }

    // Checks one single-size cell at (x, y); rows outside 'visibleRows' must be untouched.
    void expectGlyph(char c, int x, int y, int firstRow = 0, int lastRow = 7) {
        const std::vector<uint8_t>& rows = GLYPH_ROWS.at(c);
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++) {
                bool ink = (rows[i] >> (7 - j)) & 1;
                bool visible = i >= firstRow && i <= lastRow;
                Pixel expected = ink && visible ? (Pixel)(BACKGROUND | 0xFFFF) : BACKGROUND;
                ASSERT_EQ(at(x + j, y + i), expected) << c << " row " << i << " column " << j;
            }
    }
    static int inkBits(char c) {
        int n = 0;
        for (uint8_t row : GLYPH_ROWS.at(c)) n += __builtin_popcount(row);
        return n;
    }
    int changedPixels() {
        int n = 0;
        for (Pixel p : screen) n += p != BACKGROUND;
        return n;
    }
    // A background with some bits set shows that glyphs are OR-ed, not stored.
    static constexpr Pixel BACKGROUND = 0x1234;
    std::vector<Pixel> screen;
};

TEST_F(TextTest, SingleSizeGlyphsMatchTheFontAndAdvanceEightPixels) {
    drawText(16, 20, 16, 0, "AB$0!Z", screen.data());
    const char* expected = "AB$0!Z";
    for (int k = 0; k < 6; k++) expectGlyph(expected[k], 16 + 8 * k, 20);
}

TEST_F(TextTest, LowerCaseDrawsAsUpperCase) {
    drawText(30, 30, 16, 0, "abz", screen.data());
    std::vector<Pixel> lower = screen;
    SetUp();
    drawText(30, 30, 16, 0, "ABZ", screen.data());
    EXPECT_EQ(lower, screen);
    expectGlyph('A', 30, 30);
}

TEST_F(TextTest, CodesWithoutAGlyphTakeTheirCellAndDrawNothing) {
    // '[' (91), '`' (96), '{' (123), 200 and 1 have no glyph; '<', '>' and '@' have empty ones.
    drawText(0, 40, 16, 0, "[`{\xC8\x01<>@A", screen.data());
    expectGlyph('A', 8 * 8, 40);
    EXPECT_EQ(changedPixels(), inkBits('A'));  // the ink of 'A' only
}

TEST_F(TextTest, StopsAtNulAndAfterMaxChars) {
    const char text[] = {'A', 0, 'B', 'B'};
    drawText(8, 8, 4, 0, text, screen.data());
    expectGlyph('A', 8, 8);
    EXPECT_EQ(changedPixels(), inkBits('A'));

    SetUp();
    drawText(8, 8, 2, 0, "ABZ", screen.data());  // need not be terminated within maxChars
    expectGlyph('B', 16, 8);
    EXPECT_EQ(at(24 + 3, 8), BACKGROUND);
}

TEST_F(TextTest, MaxCharsZeroOrLessReadsNothing) {
    // A text that cannot be read at all: any read would crash the test.
    drawText(8, 8, 0, 0, nullptr, screen.data());
    drawText(8, 8, -5, 1, nullptr, screen.data());
    EXPECT_EQ(changedPixels(), 0);
}

TEST_F(TextTest, NegativeXSkipsWholeGlyphsButCountsThem) {
    // Cells at -12 and -4 are skipped whole; 'Z' lands at 4. maxChars 3 counts the skipped ones.
    drawText(-12, 50, 3, 0, "ABZ!", screen.data());
    expectGlyph('Z', 4, 50);
    EXPECT_EQ(at(12 + 5, 50 + 1), BACKGROUND);  // no '!' after the count ran out
    for (int y = 50; y < 58; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(at(x, y), BACKGROUND);
}

TEST_F(TextTest, FirstGlyphIsDrawnAtTheRightEdgeAndTheStringEndsThere) {
    drawText(SCREEN_WIDTH - 8, 60, 16, 0, "AB", screen.data());
    expectGlyph('A', SCREEN_WIDTH - 8, 60);
    EXPECT_EQ(changedPixels(), inkBits('A'));

    // One pixel further and the glyph would cross the edge: nothing is drawn.
    SetUp();
    drawText(SCREEN_WIDTH - 7, 60, 16, 0, "AB", screen.data());
    EXPECT_EQ(changedPixels(), 0);

    // A long string stops before any glyph would pass the last column.
    SetUp();
    drawText(SCREEN_WIDTH - 40, 70, 16, 0, "ZZZZZZZZ", screen.data());
    for (int k = 0; k < 4; k++) expectGlyph('Z', SCREEN_WIDTH - 40 + 8 * k, 70);
    EXPECT_EQ(at(SCREEN_WIDTH - 8 + 3, 70), BACKGROUND);
}

TEST_F(TextTest, TopAndBottomRowsAreClipped) {
    // Rows 0 and SCREEN_HEIGHT - 1 are never touched.
    drawText(8, 0, 16, 0, "A", screen.data());
    expectGlyph('A', 8, 0, 1, 7);
    drawText(24, SCREEN_HEIGHT - 8, 16, 0, "B", screen.data());
    expectGlyph('B', 24, SCREEN_HEIGHT - 8, 0, 6);

    SetUp();
    drawText(8, -8, 16, 0, "AAAA", screen.data());
    drawText(8, SCREEN_HEIGHT, 16, 0, "AAAA", screen.data());
    EXPECT_EQ(changedPixels(), 0);
}

TEST_F(TextTest, DrawingTwiceEqualsDrawingOnce) {
    drawText(5, 5, 32, 0, "ZAB0$", screen.data());
    drawText(40, 100, 16, 1, "AB", screen.data());
    std::vector<Pixel> once = screen;
    drawText(5, 5, 32, 0, "ZAB0$", screen.data());
    drawText(40, 100, 16, 1, "AB", screen.data());
    EXPECT_EQ(screen, once);
}

TEST_F(TextTest, DoubleSizeDrawsTwoByTwoBlocksOfLowByteInk) {
    drawText(20, 30, 16, 1, "AZ", screen.data());
    for (int k = 0; k < 2; k++) {
        const std::vector<uint8_t>& rows = GLYPH_ROWS.at("AZ"[k]);
        for (int i = 0; i < 16; i++)
            for (int j = 0; j < 16; j++) {
                bool ink = (rows[i / 2] >> (7 - j / 2)) & 1;
                ASSERT_EQ(at(20 + 16 * k + j, 30 + i), ink ? (Pixel)(BACKGROUND | 0x00FF) : BACKGROUND)
                    << k << " " << i << " " << j;
            }
    }
}

TEST_F(TextTest, DoubleSizeGlyphNearTheRightEdgeDropsColumnsPastIt) {
    // x = SCREEN_WIDTH - 8 passes the glyph test; only its first 8 columns are on the screen.
    drawText(SCREEN_WIDTH - 8, 100, 1, 1, "A", screen.data());
    const std::vector<uint8_t>& rows = GLYPH_ROWS.at('A');
    for (int i = 0; i < 16; i++) {
        for (int j = 0; j < 8; j++) {
            bool ink = (rows[i / 2] >> (7 - j / 2)) & 1;
            EXPECT_EQ(at(SCREEN_WIDTH - 8 + j, 100 + i), ink ? (Pixel)(BACKGROUND | 0x00FF) : BACKGROUND);
        }
        for (int j = 0; j < 8; j++) EXPECT_EQ(at(j, 101 + i), BACKGROUND) << "wrapped onto the next row";
    }
}

TEST(FontTable, MasksExpandTheBitmap) {
    buildGlyphMasks();
    EXPECT_EQ(glyphMasks[('A' - 32) * 64 + 0 * 8 + 4], 255);  // 0x0E: columns 4, 5, 6
    EXPECT_EQ(glyphMasks[('A' - 32) * 64 + 0 * 8 + 3], 0);
    EXPECT_EQ(glyphMasks[('$' - 32) * 64 + 4 * 8 + 0], 255);  // 0xF8: the one glyph with ink in column 0
    for (char empty : {' ', '<', '>', '@'})
        for (int k = 0; k < 64; k++) ASSERT_EQ(glyphMasks[(empty - 32) * 64 + k], 0) << empty;
}

}  // namespace
