// The built-in 8 x 8 font and text drawing, single size (8 x 8 cells) or double (16 x 16).
// Glyph pixels are OR-ed into the Framebuffer; text never has a background.
#pragma once

#include <cstdint>

#include "platform/pixel.h"

constexpr int FONT_GLYPH_COUNT = 59;
constexpr int FONT_FIRST_CODE = 32;

extern const uint8_t fontBitmap[FONT_GLYPH_COUNT * 8];

// One byte per glyph pixel, 255 for ink and 0 elsewhere: index glyph * 64 + row * 8 + column.
extern uint8_t glyphMasks[FONT_GLYPH_COUNT * 64];

// The one buffer every screen formats or copies its text into just before drawText.
constexpr int TEXT_BUFFER_SIZE = 256;
extern char textBuffer[TEXT_BUFFER_SIZE];

// Expand the 1-bit font into glyphMasks. Once, before any text is drawn.
void buildGlyphMasks();

// Draw at most maxChars characters of text (stopping at NUL) with the first cell's top-left
// pixel at (x, y). Lower case draws as upper case; codes without a glyph take their cell.
void drawText(int x, int y, int maxChars, int doubleSize, const char* text, Pixel* framebuffer);

// One glyph (0 .. 58) with its top-left pixel at (x, y): ink ORs 0xFFFF.
void drawGlyph(int x, int y, int glyph, Pixel* framebuffer);

// One glyph at double size, each glyph pixel a 2 x 2 block: ink ORs 0x00FF.
void drawGlyphDouble(int x, int y, int glyph, Pixel* framebuffer);
