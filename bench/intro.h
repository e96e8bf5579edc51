// The intro screen shown before each test: its name in large letters, its description
// scrolling across tinted horizontal bands.
#pragma once

#include "platform/pixel.h"

// Blocks until the intro of the given test (0 .. 6) has run its length or a key was pressed.
void runIntro(int test, Pixel* framebuffer);

// Frames of a test's intro: 2 x the description's length + 112.
int introLength(int test);

// Every row one colour from two moving waves; each shift (1 or 2) darkens its channel.
void drawIntroBackground(int frame, int redShift, int greenShift, int blueShift, Pixel* framebuffer);

// The title at (8, 8), double size, and the description at x = 384 - 4 x frame.
void drawIntroText(int test, int frame, Pixel* framebuffer);
