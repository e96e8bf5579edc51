#include "platform/fixed_point.h"
#include "profile/profile.h"
#include "text/font.h"

uint8_t glyphMasks[FONT_GLYPH_COUNT * 64];
char textBuffer[TEXT_BUFFER_SIZE];

// Screen rows that text may touch.
constexpr int TEXT_TOP_ROW = 1;
constexpr int TEXT_BOTTOM_ROW = SCREEN_HEIGHT - 2;

void buildGlyphMasks() {
    for (int g = 0; g < FONT_GLYPH_COUNT; g++)
        for (int r = 0; r < 8; r++)
            for (int j = 0; j < 8; j++)
                glyphMasks[g * 64 + r * 8 + j] = (fontBitmap[g * 8 + r] >> (7 - j)) & 1 ? 255 : 0;
}

void drawGlyph(int x, int y, int glyph, Pixel* framebuffer) {
    // Unsigned compare: a negative x never draws, so glyphs are clipped whole at both sides.
    if ((unsigned)x > (unsigned)(SCREEN_WIDTH - 8)) return;
    const uint8_t* mask = &glyphMasks[glyph * 64];
    for (int i = 0; i < 8; i++, mask += 8) {
        int64_t row = (int64_t)y + i;
        if (row < TEXT_TOP_ROW || row > TEXT_BOTTOM_ROW) continue;
        Pixel* out = &framebuffer[row * SCREEN_WIDTH + x];
        for (int j = 0; j < 8; j++) out[j] |= (Pixel)(mask[j] * 257);
    }
}

void drawGlyphDouble(int x, int y, int glyph, Pixel* framebuffer) {
    if ((unsigned)x > (unsigned)(SCREEN_WIDTH - 8)) return;
    // A glyph at x > SCREEN_WIDTH - 16 passes the test above but is 16 pixels wide: the
    // columns past the right edge are dropped rather than wrapping onto the next row.
    int columns = SCREEN_WIDTH - x < 16 ? SCREEN_WIDTH - x : 16;
    for (int i = 0; i < 16; i++) {
        int64_t row = (int64_t)y + i;
        if (row < TEXT_TOP_ROW || row > TEXT_BOTTOM_ROW) continue;
        const uint8_t* mask = &glyphMasks[glyph * 64 + (i >> 1) * 8];
        Pixel* out = &framebuffer[row * SCREEN_WIDTH + x];
        // The mask byte itself, unwidened: ink ORs 0x00FF.
        for (int c = 0; c < columns; c++) out[c] |= mask[c >> 1];
    }
}

void drawText(int x, int y, int maxChars, int doubleSize, const char* text, Pixel* framebuffer) {
    const int advance = doubleSize ? 16 : 8;
    int32_t pen = x;
    for (int count = 0; count < maxChars; count++) {
        unsigned code = (unsigned char)*text++;
        if (code >= 'a' && code <= 'z') code -= 32;
        if (code >= (unsigned)FONT_FIRST_CODE && code <= 'Z') {
            int glyph = (int)code - FONT_FIRST_CODE;
            if (doubleSize)
                drawGlyphDouble(pen, y, glyph, framebuffer);
            else
                drawGlyph(pen, y, glyph, framebuffer);
        } else if (code == 0) {
            return;
        }
        // The end test follows the character, so the first one is always processed.
        pen = wrapAdd(pen, advance);
        if (pen >= SCREEN_WIDTH - advance) return;
    }
}
