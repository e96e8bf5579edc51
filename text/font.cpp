#include "text/font.h"

// Placeholder until the font lands.
void buildGlyphMasks() {}
